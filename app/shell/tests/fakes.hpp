#pragma once
// Fakes for the delegate's parts: a daemon whose facts the test sets, a
// scripted job side, windows that record what was asked of them, and
// notices that count.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "settings-update/tests/fake_jobs.hpp"
#include "shell/app_delegate.hpp"

namespace shelltest {

struct FakeDesk final : DaemonDesk {
  struct Shared {
    bool started = false;
    std::optional<Proto::State> state;
    std::optional<DaemonTrouble> trouble;
    std::optional<DaemonTrouble> faltering;
    std::vector<std::string> wifi;
    // While set, asks for the known networks wait in `wifiDone`; else they
    // are answered with `wifi` at once.
    bool holdWifi = false;
    int wifiAsks = 0;
    std::vector<std::function<void(std::vector<std::string>)>> wifiDone;
    std::vector<std::vector<Proto::Place>> remembered;
    std::vector<std::function<void(Words)>> rememberDone;
    int cliAsks = 0;
    std::vector<std::function<void(Words)>> cliDone;
    int standDowns = 0;
    std::vector<std::function<void()>> standDownDone;
    std::vector<std::function<void()>> observers;
  };
  explicit FakeDesk(Shared& shared) : s(shared) {}
  void start() override { s.started = true; }
  const std::optional<Proto::State>& state() const override { return s.state; }
  const std::optional<DaemonTrouble>& trouble() const override { return s.trouble; }
  const std::optional<DaemonTrouble>& faltering() const override { return s.faltering; }
  std::vector<Proto::TunnelState> tunnels() const override { return s.state ? s.state->tunnels : std::vector<Proto::TunnelState>{}; }
  void knownWifi(std::function<void(std::vector<std::string>)> done) override {
    ++s.wifiAsks;
    if (s.holdWifi) return s.wifiDone.push_back(std::move(done));
    done(s.wifi);
  }
  void rememberNetworks(std::vector<Proto::Place> places, std::function<void(Words)> done) override {
    s.remembered.push_back(std::move(places));
    s.rememberDone.push_back(std::move(done));
  }
  void installCli(std::function<void(Words)> done) override {
    ++s.cliAsks;
    s.cliDone.push_back(std::move(done));
  }
  void standDown(std::function<void()> done) override {
    ++s.standDowns;
    s.standDownDone.push_back(std::move(done));
  }
  std::size_t observe(std::function<void()> observer) override {
    s.observers.push_back(std::move(observer));
    return s.observers.size() - 1;
  }
  void unobserve(std::size_t) override {}
  Shared& s;
};

using servicestest::FakeJobs;


struct FakeWindows final : Windows {
  Main mainState = Main::none;
  bool made = false;
  bool settingsVisible = false;
  Policy current = Policy::regular;
  bool stillness = false;
  int activations = 0;
  int fronts = 0;
  int settingsMakes = 0;
  int settingsFronts = 0;
  int settingsCloses = 0;
  int pipes = 0;
  int policySets = 0;
  int terminations = 0;
  bool sheet = false;
  int sheetEnds = 0;
  void activate() override { ++activations; }
  Main main() override { return mainState; }
  void frontMain() override { ++fronts; }
  bool settingsMade() override { return made; }
  bool settingsUp() override { return settingsVisible; }
  void makeSettings() override {
    made = true;
    ++settingsMakes;
  }
  void frontSettings() override {
    settingsVisible = true;
    ++settingsFronts;
  }
  void closeSettings() override {
    settingsVisible = false;
    ++settingsCloses;
  }
  Policy policy() override { return current; }
  void setPolicy(Policy policy) override {
    current = policy;
    ++policySets;
  }
  bool reduceMotion() override { return stillness; }
  void newPipes() override { ++pipes; }
  bool sheetUp() override { return sheet; }
  void endSheets() override {
    sheet = false;
    ++sheetEnds;
  }
  void terminate() override { ++terminations; }
};

struct FakeNotify final : Notify {
  struct Shared {
    bool nudgePosts = false;
    int nudges = 0;
    std::vector<std::optional<std::string>> updates;
    int renewals = 0;
    int dns = 0;
    int asks = 0;
  };
  explicit FakeNotify(Shared& shared) : s(shared) {}
  void announceUpdate(const std::optional<std::string>& version) override { s.updates.push_back(version); }
  bool nudgeSetup() override {
    ++s.nudges;
    return s.nudgePosts;
  }
  void announceRenewals(const Proto::State&) override { ++s.renewals; }
  void announceDns(const Proto::State&) override { ++s.dns; }
  void ask() override { ++s.asks; }
  Shared& s;
};

// Records offers; a file whose path is in `refusals` is refused with the
// words given there.
struct FakeOffers final : Offers {
  std::map<std::string, std::string> refusals;
  std::vector<std::string> files;
  std::vector<ImportLink> links;
  std::optional<std::string> offerFile(const std::string& path) override {
    if (auto found = refusals.find(path); found != refusals.end()) return found->second;
    files.push_back(path);
    return std::nullopt;
  }
  void offerLink(ImportLink link) override { links.push_back(std::move(link)); }
};

// Records every alert and answers each with `answer`.
struct FakeAlerts final : Alerts {
  int answer = -1;
  std::vector<Alert> shown;
  int run(const Alert& alert) override {
    shown.push_back(alert);
    return answer;
  }
};

struct FakeMenuBar final : MenuBarItem {
  explicit FakeMenuBar(int& refreshes) : refreshes(refreshes) {}
  void refresh() override { ++refreshes; }
  int& refreshes;
};

}  // namespace shelltest
