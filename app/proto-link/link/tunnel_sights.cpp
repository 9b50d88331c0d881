/*
 * Builds a tunnel list's sights in one pass, keeping each tunnel's list index so the watchers can
 * look back at its record.
 */
#include "link/tunnel_sights.hpp"

TunnelSights TunnelSights::of(const std::vector<Proto::TunnelState>& tunnels) {
  TunnelSights sights;
  sights.switches.reserve(tunnels.size());
  for (std::size_t i = 0; i < tunnels.size(); ++i) {
    const Proto::TunnelState& tunnel = tunnels[i];
    sights.switches.push_back({tunnel.slot, tunnel.actuallyUp, tunnel.desiredUp, tunnel.reason});
    if (tunnel.raising()) sights.raising = true;
    if (tunnel.issued) {
      sights.purchased.push_back(i);
      // Checked only for issued tunnels, so every index in awaiting is also in purchased.
      if (tunnel.reason == Proto::Reason::awaitingConfig) sights.awaiting.push_back(i);
    }
    // A tunnel that is down is never listed, whatever its DNS state.
    if (tunnel.actuallyUp && tunnel.dnsHeld &&
        (*tunnel.dnsHeld == Proto::DnsHeld::unanswering || *tunnel.dnsHeld == Proto::DnsHeld::failing))
      sights.dnsFailing.push_back(i);
  }
  return sights;
}
