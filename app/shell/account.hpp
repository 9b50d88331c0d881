#pragma once
// What the shell uses of the account layer: the keychain store `Keys` and
// the control-plane model `Plane`.
//
// STAND-IN for `Plane`: the step that builds purchased tunnels replaces it
// (and moves it beside `Keys`, once the settings it reads live below the
// shell); until then nothing reaches the control plane.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "account/keys.hpp"
#include "account/privacy_state.hpp"
#include "proto/status.hpp"
#include "shell/defaults.hpp"

// The outcome of the last purchased-tunnel sync.
struct Synced {
  enum class Kind { arrived, failed, syncing, nothingNew };
  Kind kind = Kind::nothingNew;
  int count = 0;  // tunnels that arrived

  static Synced arrived(int count) { return {Kind::arrived, count}; }
  // The words shown for the outcome.
  std::string words() const;
  bool arrivedAny() const { return kind == Kind::arrived; }
  bool operator==(const Synced&) const = default;
};

class Plane {
 public:
  // Purchased tunnels a sync brought and that were not yet switched on or
  // removed, by lower-cased issued id.
  static constexpr const char* freshKey = "syncedNotYetOn";
  // The privacy of every purchased tunnel, one object by issued id.
  static constexpr const char* privacyKey = "tunnelPrivacy";

  // Reads `fresh` and the privacy store from `defaults` once.
  Plane(Keys& keys, Defaults& defaults);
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

  // The sync outcome on show.
  const std::optional<Synced>& synced() const { return synced_; }
  // Starts a sync of every account's purchased tunnels. STAND-IN: with no
  // account there is nothing to sync; only counts the calls.
  void sync();
  int syncs = 0;

  const std::set<std::string>& fresh() const { return fresh_; }
  // The tunnel with this issued id is no longer new; written back when it was.
  void seen(const std::string& id);
  // The privacy kept for an issued id (any case), else the fresh state.
  PrivacyState privacy(const std::string& id) const;
  // Keeps the state and writes the whole store back; checks nothing (the
  // caller asks the state's refusal first).
  void keepPrivacy(const std::string& id, const PrivacyState& state);

  // Observers are told after `synced`, `fresh` or a privacy changes.
  std::size_t observe(std::function<void()> observer);
  void unobserve(std::size_t token);

 private:
  void tell();

  Keys& keys_;
  Defaults& defaults_;
  std::optional<Synced> synced_;
  std::set<std::string> fresh_;
  PrivacyStore privacy_;
  std::map<std::size_t, std::function<void()>> observers_;
  std::size_t nextObserver_ = 0;
};
