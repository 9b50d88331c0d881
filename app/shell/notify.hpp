#pragma once
// What the shell's clock and launch wiring use of notifications: the four
// notices and the three hooks a clicked notice calls.

#include <functional>
#include <optional>
#include <string>

#include "proto/status.hpp"

class Notify {
 public:
  virtual ~Notify() = default;

  // Posts the update notice of `version` once per version; nothing: none.
  virtual void announceUpdate(const std::optional<std::string>& version) = 0;
  // Posts the setup reminder when it is due; true when it has just posted.
  virtual bool nudgeSetup() = 0;
  virtual void announceRenewals(const Proto::State& state) = 0;
  virtual void announceDns(const Proto::State& state) = 0;

  // Set by the delegate at launch.
  std::function<void(std::optional<std::string> tunnel)> openOn;
  std::function<void(std::string tunnel)> renewOn;
  std::function<void()> downloadOn;
};

// STAND-IN until the notifications step: posts nothing, so the setup
// reminder never stands in for the launch window.
class QuietNotify final : public Notify {
 public:
  void announceUpdate(const std::optional<std::string>&) override {}
  bool nudgeSetup() override { return false; }
  void announceRenewals(const Proto::State&) override {}
  void announceDns(const Proto::State&) override {}
};
