#pragma once
// What the tunnel keeper asks of the daemon: the last status report, adding
// a tunnel, setting its policy, and fresh key material. The app's form is
// the Daemon model; unit tests use a fake.

#include <functional>
#include <optional>
#include <string>

#include "link/material.hpp"
#include "proto/envelope.hpp"

class Daemon;

class TunnelDaemon {
 public:
  // A refusal's words to show, or none when the daemon said ok.
  using Refusal = std::optional<std::string>;

  virtual ~TunnelDaemon() = default;
  // The last status report, none before the first.
  virtual const std::optional<Proto::State>& state() const = 0;
  virtual void addTunnel(std::string name, std::string config, std::optional<std::string> remote,
                         std::function<void(Refusal)> done) = 0;
  virtual void setPolicy(std::string tunnel, Proto::TunnelPolicy policy, std::function<void(Refusal)> done) = 0;
  virtual void material(std::function<void(std::optional<Material>)> done) = 0;
};

// The Daemon model behind that face; the model outlives it.
class DaemonTunnels final : public TunnelDaemon {
 public:
  explicit DaemonTunnels(Daemon& daemon) : daemon_(daemon) {}
  const std::optional<Proto::State>& state() const override;
  void addTunnel(std::string name, std::string config, std::optional<std::string> remote,
                 std::function<void(Refusal)> done) override;
  void setPolicy(std::string tunnel, Proto::TunnelPolicy policy, std::function<void(Refusal)> done) override;
  void material(std::function<void(std::optional<Material>)> done) override;

 private:
  Daemon& daemon_;
};
