#pragma once
// What the shell uses of the account layer: the keychain store `Keys` and
// the control-plane model `Plane`.
//
// STAND-IN: the shell's minimal version. The step that builds accounts, the
// keychain and purchased tunnels replaces both classes behind these names;
// until then no account is ever held and nothing reaches the control plane.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "proto/status.hpp"

class Keys {
 public:
  Keys() = default;
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;

  // The ids of the accounts held, sorted; empty when none is held.
  const std::vector<std::string>& accounts() const { return accounts_; }
  // Observers are told after `accounts` changes.
  std::size_t observe(std::function<void()> observer);
  void unobserve(std::size_t token);

  // For tests and the later store: replaces the held accounts.
  void hold(std::vector<std::string> accounts);

 private:
  std::vector<std::string> accounts_;
  std::map<std::size_t, std::function<void()>> observers_;
  std::size_t nextObserver_ = 0;
};

class Plane {
 public:
  explicit Plane(Keys& keys) : keys_(keys) {}
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;

  // Starts fetching configs for purchased tunnels that await one. Returns at
  // once; called every second. STAND-IN: with no account held there is
  // nothing to do.
  void answer(const std::vector<Proto::TunnelState>& tunnels);
  // How often `answer` was called.
  int answered = 0;

  // The newest app version the control plane last named.
  std::optional<std::string> newest;

 private:
  Keys& keys_;
};
