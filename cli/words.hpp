#pragma once
// The tool's words for protocol values, and its own operations on policy
// records. These follow byte-wise rules that differ on purpose from the
// app's (Proto::Place::same, Proto::TunnelPolicy::addException): the tool
// compares texts byte for byte and lets two empty Wi-Fi names match.

#include <cstdint>
#include <string>
#include <string_view>

#include "proto/proto.hpp"

namespace cli {

// Whole seconds since the Unix epoch by the system clock; 0 before 1970.
std::uint64_t nowSecs();

// The WHY column's words for a reason: "auto-on", "by hand", ...
std::string_view display(Proto::Reason reason);
// "up" for on, "down" for off.
std::string_view display(Proto::Force force);

// The DNS notes, for the tunnel named `who`; one line without a line feed.
// These and describe() are text for the terminal: the names and places in
// them are shown with visible().
std::string says(const Proto::DnsOverride& value, std::string_view who);
std::string says(Proto::DnsHeld value, std::string_view who);

// A fingerprint for people: the MAC, then "  via {ip}" and "  on {subnet}"
// for the parts it has.
std::string describe(const Proto::NetworkFingerprint& network);

// An exception place for people: the ssid unchanged (even empty), the
// network as "{mac}" or "{mac} · {ip} on {subnet}" (only with both), both
// joined by " · ", or "nothing recorded".
std::string describe(const Proto::Place& place);

// A copy of the tunnel's policy, or the default (auto_on false, no
// exceptions) when the map has no entry; the name is compared byte for byte.
Proto::TunnelPolicy get(const Proto::Policies& policies, std::string_view tunnel);

// Fills what `place` lacks (a missing ssid, a missing network) from `other`.
void absorb(Proto::Place& place, Proto::Place other);

// True when entry `entry` is the one that `place` merges into.
bool matches(const Proto::Place& entry, const Proto::Place& place);

// Merges `place` into the first matching entry, appends it, or drops a place
// that has no network and an absent or blank ssid.
void addException(Proto::TunnelPolicy& policy, Proto::Place place);

}  // namespace cli
