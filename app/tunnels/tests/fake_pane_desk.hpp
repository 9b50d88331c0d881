#pragma once
// A daemon for the pane's unit tests: the test sets its report, and it
// records every call, holding the completions until the test gives the
// answer. Switch and removal overlays show at once, as the model's do.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tunnels/pane_desk.hpp"

namespace panetest {

class FakePaneDesk final : public PaneDesk {
 public:
  struct Forced {
    std::string tunnel;
    std::optional<Proto::Force> force;
    bool operator==(const Forced&) const = default;
  };

  std::optional<Proto::State> report;
  std::optional<DaemonTrouble> troubleNow;
  std::vector<Proto::TunnelState> shownBefore;
  std::map<std::string, std::vector<Proto::Sample>> samples;
  // Bump it after changing `samples`, as the model does on each reading.
  std::uint64_t samplesGeneration = 0;

  std::vector<std::pair<std::string, bool>> expected;
  std::vector<Forced> forced;
  std::vector<std::string> removals;
  std::vector<std::function<void(Words)>> removeDone;
  std::vector<std::vector<std::string>> historyAsks;
  std::vector<std::function<void()>> historyDone;
  std::map<std::size_t, std::function<void()>> watchers;
  std::size_t nextWatcher = 0;

  const std::optional<Proto::State>& state() const override { return report; }
  const std::optional<DaemonTrouble>& trouble() const override { return troubleNow; }
  std::vector<Proto::TunnelState> tunnels() const override {
    std::vector<Proto::TunnelState> out;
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
  const std::vector<Proto::TunnelState>& lastShown() const override { return shownBefore; }
  const std::map<std::string, std::vector<Proto::Sample>>& histories() const override { return samples; }
  std::uint64_t historiesGeneration() const override { return samplesGeneration; }
  void expect(const std::string& tunnel, bool up) override {
    expected.emplace_back(tunnel, up);
    switched_[tunnel] = up;
  }
  void force(std::string tunnel, std::optional<Proto::Force> direction, std::function<void(bool)>) override {
    forced.push_back({std::move(tunnel), direction});
  }
  void removeTunnel(std::string tunnel, std::function<void(Words)> done) override {
    removing_.insert(tunnel);
    removals.push_back(tunnel);
    removeDone.push_back([this, tunnel, done = std::move(done)](Words words) {
      if (words) removing_.erase(tunnel);
      if (done) done(std::move(words));
    });
  }
  void readHistories(std::vector<std::string> tunnels, std::function<void()> done) override {
    historyAsks.push_back(std::move(tunnels));
    historyDone.push_back(std::move(done));
  }
  std::size_t observe(std::function<void()> observer) override {
    watchers.emplace(nextWatcher, std::move(observer));
    return nextWatcher++;
  }
  void unobserve(std::size_t token) override { watchers.erase(token); }
  // Tells the observers that the report or the trouble changed.
  void changed() {
    const auto told = watchers;
    for (const auto& [token, observer] : told) observer();
  }

  // Nothing sent to the daemon yet.
  bool untouched() const { return expected.empty() && forced.empty() && removals.empty(); }

 private:
  std::map<std::string, bool> switched_;
  std::set<std::string> removing_;
};

}  // namespace panetest
