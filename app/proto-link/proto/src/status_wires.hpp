// The wire names of the status report's enumerations, in the order of their
// values: one table for the JSON coding and the fast reader alike.
#pragma once

#include <string_view>

namespace Proto::wires {

inline constexpr std::string_view reason[] = {"auto",       "excepted",   "by_hand",         "override",
                                              "stood_down", "term_ended", "awaiting_config", "default_route_held"};
inline constexpr std::string_view collision[] = {"carries_network", "address_on_network", "address_shared",
                                                 "range_shared",    "identity_shared",    "subnet_shared"};
inline constexpr std::string_view warning[] = {
    "peer_shared", "preshared_shared", "peer_is_self", "identity_shared", "keepalive", "mtu", "dns_shared"};
inline constexpr std::string_view dnsHeld[] = {"handshake", "unanswering", "failing"};

}  // namespace Proto::wires
