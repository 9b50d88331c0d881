#pragma once
// The daemon's status report and the records inside it, and one history sample.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/failure.hpp"
#include "proto/issued.hpp"
#include "proto/policy.hpp"

namespace Proto {

// Why a tunnel's wanted state is what it is. `auto` is a C++ keyword, so its
// case carries a trailing underscore; the wire string is "auto".
enum class Reason {
  auto_,             // "auto"
  excepted,          // "excepted"
  byHand,            // "by_hand"
  override,          // "override"
  stoodDown,         // "stood_down"
  termEnded,         // "term_ended"
  awaitingConfig,    // "awaiting_config"
  defaultRouteHeld,  // "default_route_held"
};

enum class CollisionKind {
  carriesNetwork,    // "carries_network"
  addressOnNetwork,  // "address_on_network"
  addressShared,     // "address_shared"
  rangeShared,       // "range_shared"
  identityShared,    // "identity_shared"
  subnetShared,      // "subnet_shared"
};

enum class WarningKind {
  peerShared,       // "peer_shared"
  presharedShared,  // "preshared_shared"
  peerIsSelf,       // "peer_is_self"
  identityShared,   // "identity_shared"
  keepalive,        // "keepalive"
  mtu,              // "mtu"
  dnsShared,        // "dns_shared"
};

enum class DnsHeld {
  handshake,    // "handshake"
  unanswering,  // "unanswering"
  failing,      // "failing"
};

std::string_view wireName(Reason value);
std::string_view wireName(CollisionKind value);
std::string_view wireName(WarningKind value);
std::string_view wireName(DnsHeld value);

// Whose DNS is in effect instead of a tunnel's: another tunnel's (its name in
// `tunnel`) or the system's (`tunnel` empty). Wire: {"tunnel":"wg1"} or "system".
struct DnsOverride {
  std::optional<std::string> tunnel;

  static DnsOverride system() { return {}; }
  static DnsOverride ofTunnel(std::string name) { return DnsOverride{std::move(name)}; }
  bool isSystem() const { return !tunnel.has_value(); }
  bool operator==(const DnsOverride&) const = default;
};

// Wire: {"range","against","kind"}.
struct Collision {
  std::string range;
  std::string against;
  CollisionKind kind = CollisionKind::carriesNetwork;
  bool operator==(const Collision&) const = default;
};

// Wire: {"kind","other","figure","instead"}.
struct Warning {
  WarningKind kind = WarningKind::peerShared;
  std::optional<std::string> other;
  std::optional<std::uint32_t> figure;
  std::optional<std::uint32_t> instead;
  bool operator==(const Warning&) const = default;
};

// One point of a tunnel's transfer history. Wire: {"at","rx_bytes","tx_bytes"}.
struct Sample {
  std::uint64_t at = 0;
  std::uint64_t rxBytes = 0;
  std::uint64_t txBytes = 0;
};

// One tunnel of the status report (23 fields, wire keys in snake_case).
struct TunnelState {
  std::string name;
  std::uint32_t slot = 0;
  std::string label;
  bool desiredUp = false;
  bool actuallyUp = false;
  Reason reason = Reason::auto_;
  bool policyUp = false;
  bool autoOn = false;
  std::vector<std::string> allowedIps;
  bool defaultRoute = false;
  std::optional<std::string> defaultRouteHeldBy;
  std::vector<Collision> collisions;
  std::vector<Warning> warnings;
  std::optional<DnsOverride> dnsOverriddenBy;
  std::optional<DnsHeld> dnsHeld;
  std::optional<std::string> preUpFailed;
  std::optional<std::uint64_t> lastHandshakeAgeSecs;
  std::optional<std::uint32_t> latencyMs;
  std::optional<std::uint16_t> lossPermil;
  std::uint64_t rxBytes = 0;
  std::uint64_t txBytes = 0;
  std::optional<std::uint64_t> upSince;
  std::optional<Issued> issued;

  // The name to show: `label` stripped of Unicode space separators (Zs) and
  // tabs at both ends when anything is left, else `name`. Whole: what acts
  // on the tunnel by its title (a share, a rename's check) takes this.
  std::string title() const;
  // The title as every view shows it: shownName(title()), without reading
  // more of a long label than what shows.
  std::string shownTitle() const;
  // Meant to be up: desiredUp, or the tunnel awaits its config.
  bool wanted() const;
  // Meant to be up, up (or awaiting config), no handshake yet, term not ended.
  bool raising() const;
  // Member by member, the live figures too.
  bool operator==(const TunnelState&) const = default;
};

// The status report. Wire: {"updated_at","daemon_version","network","ssid",
// "cpu_ms","tunnels"}, carried beside "result" in the `status` reply.
struct State {
  std::uint64_t updatedAt = 0;
  std::string daemonVersion;
  std::optional<NetworkFingerprint> network;
  std::optional<std::string> ssid;
  std::optional<std::uint64_t> cpuMs;
  std::vector<TunnelState> tunnels;
};

// The most user-perceived characters of a tunnel's name or title that a
// view shows: the longest name a user can type. A daemon keeps whatever
// label it is given, a million letters too, and laying that out holds the
// window for seconds.
inline constexpr std::size_t nameChars = 128;
// The most bytes of it: 128 bytes a character, far more than any name of
// `nameChars` characters a user types takes, yet little to lay out.
inline constexpr std::size_t nameBytes = nameChars * 128;

// A tunnel's name or title as a view shows it: whole when it has at most
// `nameChars` characters and `nameBytes` bytes, else its start ended in "…"
// (U+2026), within both. Reads no more of a long name
// than that start, so a name of any length costs the same. Only for
// showing: whatever acts on the tunnel goes by its whole name.
std::string shownName(std::string_view name);

// The most bytes the app keeps of a text in a status report that it only
// shows: a label, a failed hook's words, a region's label, the Wi-Fi name,
// the daemon's version. Every view shows at most nameBytes of a name, and
// shownName() reads no more than 4 bytes past those to know that it cuts,
// so what is kept shows as the whole text would. A label of millions of
// letters copied, compared and sorted with every status held the window.
inline constexpr std::size_t keptBytes = nameBytes + 4;

// Cuts each of those texts in `state` to its longest start of at most
// keptBytes bytes that ends between characters. What names a tunnel (its
// name, and the names other records refer to it by) and what the daemon
// and the control plane take back (ids, addresses) stay whole: a cut name
// would name no tunnel.
void keepShownTexts(State& state);

// The tunnel of that name in a report's list, or none.
const TunnelState* tunnelNamed(const std::vector<TunnelState>& tunnels, std::string_view name);

template <>
Result<Reason> decode<Reason>(std::string_view, Rules);
template <>
Result<CollisionKind> decode<CollisionKind>(std::string_view, Rules);
template <>
Result<WarningKind> decode<WarningKind>(std::string_view, Rules);
template <>
Result<DnsHeld> decode<DnsHeld>(std::string_view, Rules);
template <>
Result<DnsOverride> decode<DnsOverride>(std::string_view, Rules);
template <>
Result<Collision> decode<Collision>(std::string_view, Rules);
template <>
Result<Warning> decode<Warning>(std::string_view, Rules);
template <>
Result<Sample> decode<Sample>(std::string_view, Rules);
template <>
Result<TunnelState> decode<TunnelState>(std::string_view, Rules);
template <>
Result<State> decode<State>(std::string_view, Rules);

// Compact JSON, every key written, an absent optional as null; fails only on
// text that is not valid UTF-8.
Result<std::string> encode(Reason value);
Result<std::string> encode(CollisionKind value);
Result<std::string> encode(WarningKind value);
Result<std::string> encode(DnsHeld value);
Result<std::string> encode(const DnsOverride& value);
Result<std::string> encode(const Collision& value);
Result<std::string> encode(const Warning& value);
Result<std::string> encode(const Sample& value);
Result<std::string> encode(const TunnelState& value);
Result<std::string> encode(const State& value);

}  // namespace Proto
