#pragma once
// The control-plane model: purchased-tunnel sync, issue and holds.
//
// STAND-IN: nothing reaches the control plane yet; `answer` only counts.

#include <optional>
#include <string>
#include <vector>

#include "account/keys.hpp"
#include "proto/status.hpp"

class Plane {
 public:
  explicit Plane(Keys& keys) : keys_(keys) {}
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;

  // Starts fetching configs for purchased tunnels that await one. Returns at
  // once; called every second.
  void answer(const std::vector<Proto::TunnelState>& tunnels);
  // How often `answer` was called.
  int answered = 0;

  // The newest app version the control plane last named.
  std::optional<std::string> newest;

 private:
  Keys& keys_;
};
