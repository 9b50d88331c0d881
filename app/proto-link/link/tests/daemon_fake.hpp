#pragma once
// The one stand-in for the daemon: the test (or a gallery picture) sets what
// it reports, and it records every request, holding each completion until
// the test gives the answer; none is ever given by itself. Switch and
// removal overlays show at once, as the model's do. Known Wi-Fi networks
// are answered at once unless held.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "link/daemon_face.hpp"

class DaemonFake final : public DaemonFace {
 public:
  struct Forced {
    std::string tunnel;
    std::optional<Proto::Force> force;
    bool operator==(const Forced&) const = default;
  };
  struct Labelled {
    std::string tunnel;
    std::optional<std::string> label;
    bool operator==(const Labelled&) const = default;
  };
  struct Written {
    std::string tunnel;
    std::string text;
    bool operator==(const Written&) const = default;
  };
  struct Added {
    std::string name;
    std::string config;
    std::optional<std::string> remote;
    bool operator==(const Added&) const = default;
  };

  // What it reports.
  std::optional<Proto::State> report;
  std::optional<Trouble> troubleNow;
  std::optional<Trouble> falteringNow;
  std::vector<Proto::TunnelState> shownBefore;
  std::map<std::string, std::vector<Proto::Sample>> samples;
  // Bump it after changing `samples`, as the model does on each reading.
  std::uint64_t samplesGeneration = 0;
  // How many times the tunnel list was asked for: each asking builds it.
  mutable std::size_t listings = 0;
  std::vector<std::string> wifi;
  // While set, asks for the known networks wait in `wifiDone`.
  bool holdWifi = false;
  // What knownWifiMayHaveChanged answers.
  bool wifiMayHaveChanged = true;

  // What it was asked, and the completions the test answers.
  bool started = false;
  std::vector<std::pair<std::string, bool>> expected;
  std::vector<Forced> forced;
  std::deque<Done<bool>> forceDone;
  std::vector<std::string> removals;
  std::deque<Done<Words>> removeDone;
  std::vector<std::vector<std::string>> historyAsks;
  std::deque<std::function<void()>> historyDone;
  std::vector<Labelled> labels;
  std::deque<Done<Words>> labelDone;
  std::vector<std::pair<std::string, Proto::TunnelPolicy>> policiesSet;
  std::deque<Done<Words>> policyDone;
  std::vector<Written> configsWritten;
  std::deque<Done<Words>> writeDone;
  // "NAME this" or "NAME far", in order.
  std::vector<std::string> configsRead;
  std::deque<Done<std::expected<std::string, Refused>>> configDone;
  std::vector<Written> hooksWritten;
  std::deque<Done<Words>> hooksWriteDone;
  std::vector<std::string> hooksRead;
  std::deque<Done<std::expected<std::string, Refused>>> hooksDone;
  std::deque<Done<std::optional<Proto::Policies>>> policiesDone;
  std::deque<Done<std::vector<Proto::Place>>> networksDone;
  std::vector<Added> added;
  std::deque<Done<Words>> addDone;
  std::vector<Proto::Issued> kept;
  std::deque<Done<Words>> keepDone;
  std::vector<std::pair<std::string, Proto::Issued>> installed;
  std::deque<Done<Installed>> installDone;
  std::deque<Done<std::optional<Material>>> materialDone;
  std::vector<std::vector<Proto::Place>> remembered;
  std::deque<Done<Words>> rememberDone;
  int wifiAsks = 0;
  std::deque<Done<std::vector<std::string>>> wifiDone;
  // "install" or "remove", in order.
  std::vector<std::string> cliAsked;
  std::deque<Done<Words>> cliDone;
  int standDowns = 0;
  std::deque<std::function<void()>> standDownDone;

  // Tells the watchers that `field` changed.
  void changed(Field field = Field::state) { tell(field); }
  // How many watches are held.
  std::size_t watchers() const { return watchCount(); }
  // Nothing sent to the daemon yet.
  bool untouched() const { return expected.empty() && forced.empty() && removals.empty(); }
  // Forgets the switches and removals asked, and their overlays, so a table
  // of cases can start each one untouched.
  void startOver() {
    expected.clear();
    forced.clear();
    forceDone.clear();
    removals.clear();
    removeDone.clear();
    switched_.clear();
    removing_.clear();
  }

  // Runs the oldest completion of `queue` with `value`.
  template <class Queue, class... Value>
  static void answer(Queue& queue, Value... value) {
    auto done = std::move(queue.front());
    queue.pop_front();
    if (done) done(std::move(value)...);
  }

  void start() override { started = true; }
  const std::optional<Proto::State>& state() const override { return report; }
  const std::optional<Trouble>& trouble() const override { return troubleNow; }
  const std::optional<Trouble>& faltering() const override { return falteringNow; }
  const std::vector<Proto::TunnelState>& lastShown() const override { return shownBefore; }
  const std::map<std::string, std::vector<Proto::Sample>>& histories() const override { return samples; }
  std::uint64_t historiesGeneration() const override { return samplesGeneration; }
  // Built on every call (tests set `report` directly), into one vector the
  // reference stays valid in until the next call.
  const std::vector<Proto::TunnelState>& tunnels() const override {
    ++listings;
    return build(built_);
  }
  // Found anew on every call, as the list is.
  const TunnelSights& sights() const override {
    std::vector<Proto::TunnelState> shown;
    sights_ = TunnelSights::of(build(shown));
    return sights_;
  }
  const TunnelSights& reportedSights() const override {
    reportedSights_ = report ? TunnelSights::of(report->tunnels) : TunnelSights{};
    return reportedSights_;
  }

  void expect(const std::string& tunnel, bool up) override {
    expected.emplace_back(tunnel, up);
    switched_[tunnel] = up;
  }
  void force(std::string tunnel, std::optional<Proto::Force> direction, Done<bool> done) override {
    forced.push_back({std::move(tunnel), direction});
    forceDone.push_back(std::move(done));
  }
  void removeTunnel(std::string tunnel, Done<Words> done) override {
    removing_.insert(tunnel);
    removals.push_back(tunnel);
    removeDone.push_back([this, tunnel, done = std::move(done)](Words words) {
      if (words) removing_.erase(tunnel);
      if (done) done(std::move(words));
    });
  }
  void readHistories(std::vector<std::string> tunnels, std::function<void()> done = {}) override {
    historyAsks.push_back(std::move(tunnels));
    historyDone.push_back(std::move(done));
  }
  void setLabel(std::string tunnel, std::optional<std::string> label, Done<Words> done) override {
    labels.push_back({std::move(tunnel), std::move(label)});
    labelDone.push_back(std::move(done));
  }
  void setPolicy(std::string tunnel, Proto::TunnelPolicy policy, Done<Words> done) override {
    policiesSet.emplace_back(std::move(tunnel), std::move(policy));
    policyDone.push_back(std::move(done));
  }
  void policies(Done<std::optional<Proto::Policies>> done) override { policiesDone.push_back(std::move(done)); }
  void networks(Done<std::vector<Proto::Place>> done) override { networksDone.push_back(std::move(done)); }
  void config(std::string tunnel, bool remote, Done<std::expected<std::string, Refused>> done) override {
    configsRead.push_back(tunnel + (remote ? " far" : " this"));
    configDone.push_back(std::move(done));
  }
  void writeConfig(std::string tunnel, std::string text, bool, Done<Words> done) override {
    configsWritten.push_back({std::move(tunnel), std::move(text)});
    writeDone.push_back(std::move(done));
  }
  void hooks(std::string tunnel, Done<std::expected<std::string, Refused>> done) override {
    hooksRead.push_back(std::move(tunnel));
    hooksDone.push_back(std::move(done));
  }
  void writeHooks(std::string tunnel, std::string text, Done<Words> done) override {
    hooksWritten.push_back({std::move(tunnel), std::move(text)});
    hooksWriteDone.push_back(std::move(done));
  }
  void addTunnel(std::string name, std::string config, std::optional<std::string> remote, Done<Words> done) override {
    added.push_back({std::move(name), std::move(config), std::move(remote)});
    addDone.push_back(std::move(done));
  }
  void keepIssued(Proto::Issued issued, Done<Words> done) override {
    kept.push_back(std::move(issued));
    keepDone.push_back(std::move(done));
  }
  void installIssued(std::string config, Proto::Issued issued, Done<Installed> done) override {
    installed.emplace_back(std::move(config), std::move(issued));
    installDone.push_back(std::move(done));
  }
  void material(Done<std::optional<Material>> done) override { materialDone.push_back(std::move(done)); }
  void rememberNetworks(std::vector<Proto::Place> places, Done<Words> done) override {
    remembered.push_back(std::move(places));
    rememberDone.push_back(std::move(done));
  }
  void knownWifi(Done<std::vector<std::string>> done) override {
    ++wifiAsks;
    if (holdWifi) return wifiDone.push_back(std::move(done));
    if (done) done(wifi);
  }
  bool knownWifiMayHaveChanged() const override { return wifiMayHaveChanged; }
  void installCli(Done<Words> done) override {
    cliAsked.push_back("install");
    cliDone.push_back(std::move(done));
  }
  void removeCli(Done<Words> done) override {
    cliAsked.push_back("remove");
    cliDone.push_back(std::move(done));
  }
  void standDown(std::function<void()> done = {}) override {
    ++standDowns;
    standDownDone.push_back(std::move(done));
  }

 private:
  const std::vector<Proto::TunnelState>& build(std::vector<Proto::TunnelState>& out) const {
    out.clear();
    if (!report) return out;
    for (Proto::TunnelState tunnel : report->tunnels) {
      if (removing_.contains(tunnel.name)) continue;
      if (const auto found = switched_.find(tunnel.name); found != switched_.end()) {
        tunnel.desiredUp = tunnel.actuallyUp = found->second;
        tunnel.reason = Proto::Reason::override;
      }
      out.push_back(std::move(tunnel));
    }
    return out;
  }

  std::map<std::string, bool> switched_;
  std::set<std::string> removing_;
  mutable std::vector<Proto::TunnelState> built_;
  mutable TunnelSights sights_;
  mutable TunnelSights reportedSights_;
};
