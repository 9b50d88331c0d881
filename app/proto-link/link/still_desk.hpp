#pragma once
// A daemon desk with no daemon behind it: the state it is given and never a
// change, no trouble, and requests that are never answered. The gallery's
// pictures stand on it; tests give it a state or take their requests.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/daemon_desk.hpp"

class StillDesk : public DaemonDesk {
 public:
  std::optional<Proto::State> facts;

  void start() override {}
  const std::optional<Proto::State>& state() const override { return facts; }
  const std::optional<DaemonTrouble>& trouble() const override { return calm_; }
  const std::optional<DaemonTrouble>& faltering() const override { return calm_; }
  std::vector<Proto::TunnelState> tunnels() const override {
    return facts ? facts->tunnels : std::vector<Proto::TunnelState>{};
  }
  void knownWifi(std::function<void(std::vector<std::string>)> done) override { done({}); }
  void rememberNetworks(std::vector<Proto::Place>, std::function<void(Words)>) override {}
  void installCli(std::function<void(Words)>) override {}
  void standDown(std::function<void()>) override {}
  std::size_t observe(std::function<void()>) override { return 0; }
  void unobserve(std::size_t) override {}

 private:
  std::optional<DaemonTrouble> calm_;
};
