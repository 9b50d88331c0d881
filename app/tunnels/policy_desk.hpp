#pragma once
// What the policy entries use of the daemon model, as an interface so that
// unit tests can answer by hand. `DaemonPolicyDesk` is the app's: it passes
// every call to the real `Daemon`.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/daemon.hpp"

class PolicyDesk {
 public:
  // Nothing on success, else the words to show.
  using Words = std::optional<std::string>;
  virtual ~PolicyDesk() = default;

  // No label clears it, so the title falls back to the name.
  virtual void setLabel(std::string tunnel, std::optional<std::string> label, std::function<void(Words)> done) = 0;
  virtual void setPolicy(std::string tunnel, Proto::TunnelPolicy policy, std::function<void(Words)> done) = 0;
  // Nothing when no map came.
  virtual void policies(std::function<void(std::optional<Proto::Policies>)> done) = 0;
  // Empty when none came.
  virtual void networks(std::function<void(std::vector<Proto::Place>)> done) = 0;
  // The text, or the words of why there is none.
  virtual void config(std::string tunnel, bool remote,
                      std::function<void(std::expected<std::string, std::string>)> done) = 0;
  virtual void writeConfig(std::string tunnel, std::string text, bool remote, std::function<void(Words)> done) = 0;
};

class DaemonPolicyDesk final : public PolicyDesk {
 public:
  explicit DaemonPolicyDesk(Daemon& daemon) : daemon_(daemon) {}

  Daemon& daemon() const { return daemon_; }

  void setLabel(std::string tunnel, std::optional<std::string> label, std::function<void(Words)> done) override {
    daemon_.setLabel(std::move(tunnel), std::move(label), std::move(done));
  }
  void setPolicy(std::string tunnel, Proto::TunnelPolicy policy, std::function<void(Words)> done) override {
    daemon_.setPolicy(std::move(tunnel), std::move(policy), std::move(done));
  }
  void policies(std::function<void(std::optional<Proto::Policies>)> done) override {
    daemon_.policies(std::move(done));
  }
  void networks(std::function<void(std::vector<Proto::Place>)> done) override { daemon_.networks(std::move(done)); }
  void config(std::string tunnel, bool remote,
              std::function<void(std::expected<std::string, std::string>)> done) override {
    daemon_.config(std::move(tunnel), remote,
                   [done = std::move(done)](std::expected<std::string, Daemon::Refused> text) {
                     if (!done) return;
                     if (text) {
                       done(std::move(*text));
                     } else {
                       done(std::unexpected(std::move(text.error().words)));
                     }
                   });
  }
  void writeConfig(std::string tunnel, std::string text, bool remote, std::function<void(Words)> done) override {
    daemon_.writeConfig(std::move(tunnel), std::move(text), remote, std::move(done));
  }

 private:
  Daemon& daemon_;
};
