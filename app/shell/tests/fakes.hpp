#pragma once
// Fakes for the delegate's parts (the daemon's is the link's DaemonFake): a
// scripted job side, windows that record what was asked of them, and
// notices that count.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "daemon_fake.hpp"
#include "settings-update/tests/fake_jobs.hpp"
#include "shell/app_delegate.hpp"

namespace shelltest {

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
  int sheetLooks = 0;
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
  bool sheetUp() override {
    ++sheetLooks;
    return sheet;
  }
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
  void announceRenewals(const Proto::State&, const TunnelSights&) override { ++s.renewals; }
  void announceDns(const Proto::State&, const TunnelSights&) override { ++s.dns; }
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

// Records every alert and answers each with `answer`, after `meanwhile`:
// what the app's loop does while a real alert waits.
struct FakeAlerts final : Alerts {
  int answer = -1;
  std::vector<Alert> shown;
  std::function<void()> meanwhile;
  int run(const Alert& alert) override {
    shown.push_back(alert);
    if (meanwhile) meanwhile();
    return answer;
  }
};

struct FakeMenuBar final : MenuBarItem {
  explicit FakeMenuBar(int& refreshes) : refreshes(refreshes) {}
  void refresh() override { ++refreshes; }
  int& refreshes;
};

}  // namespace shelltest
