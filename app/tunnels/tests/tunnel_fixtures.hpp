#pragma once
// Small builders of status-report tunnels and of the networks a policy
// names, for the tunnels core's tests.

#include <optional>
#include <string>

#include "proto/policy.hpp"
#include "proto/status.hpp"

namespace fixtures {

// An own tunnel, off, titled by its name unless a label is given.
inline Proto::TunnelState own(std::string name, std::string label = {}) {
  Proto::TunnelState tunnel;
  tunnel.name = std::move(name);
  tunnel.label = std::move(label);
  return tunnel;
}

// A purchased tunnel in Amsterdam.
inline Proto::TunnelState purchased(std::string name, std::string label = {}) {
  Proto::TunnelState tunnel = own(std::move(name), std::move(label));
  tunnel.issued = Proto::Issued{};
  tunnel.issued->id = "id-" + tunnel.name;
  tunnel.issued->region = "nl-ams";
  tunnel.issued->regionLabel = "Amsterdam";
  tunnel.defaultRoute = true;
  return tunnel;
}

inline Proto::TunnelState up(Proto::TunnelState tunnel) {
  tunnel.desiredUp = true;
  tunnel.actuallyUp = true;
  return tunnel;
}

// Sends everything through the tunnel.
inline Proto::TunnelState fullRoute(Proto::TunnelState tunnel) {
  tunnel.defaultRoute = true;
  tunnel.allowedIps = {"0.0.0.0/0"};
  return tunnel;
}

inline Proto::TunnelState colliding(Proto::TunnelState tunnel, Proto::CollisionKind kind, std::string against,
                                    std::string range = "10.0.0.2/32") {
  tunnel.collisions.push_back(Proto::Collision{std::move(range), std::move(against), kind});
  return tunnel;
}

// A label of a million letters (a daemon keeps whatever label it is
// given), and what every view shows of it: its first 127 letters and "…".
inline std::string millionLetters() { return std::string(1'000'000, 'm'); }
inline std::string shownMillion() { return std::string(127, 'm') + "\u2026"; }

// A Wi-Fi network by its name, and its gateway's hardware address when given.
inline Proto::Place wifi(std::string ssid, std::optional<std::string> mac = std::nullopt) {
  if (!mac) return Proto::Place(std::move(ssid), std::nullopt);
  return Proto::Place(std::move(ssid), Proto::NetworkFingerprint{std::move(*mac), std::nullopt, std::nullopt});
}

// A wired network by its gateway's hardware address.
inline Proto::Place wired(std::string mac) {
  return Proto::Place(std::nullopt, Proto::NetworkFingerprint{std::move(mac), std::nullopt, std::nullopt});
}

}  // namespace fixtures
