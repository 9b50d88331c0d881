/*
 * Forwards each TunnelDaemon call unchanged to the Daemon model it was built on, moving the names,
 * texts, policy and callbacks along, so every answer comes back however that model delivers it.
 */
#include "account/tunnel_daemon.hpp"

#include <utility>

#include "link/daemon.hpp"

const std::optional<Proto::State>& DaemonTunnels::state() const { return daemon_.state(); }

void DaemonTunnels::addTunnel(std::string name, std::string config, std::optional<std::string> remote,
                              std::function<void(Refusal)> done) {
  daemon_.addTunnel(std::move(name), std::move(config), std::move(remote), std::move(done));
}

void DaemonTunnels::setPolicy(std::string tunnel, Proto::TunnelPolicy policy, std::function<void(Refusal)> done) {
  daemon_.setPolicy(std::move(tunnel), std::move(policy), std::move(done));
}

void DaemonTunnels::material(std::function<void(std::optional<Material>)> done) {
  daemon_.material(std::move(done));
}
