/*
 * Turns protocol values into the tool's wording and edits tunnel exception lists. It gives fixed
 * texts for reasons, forces and DNS states, and one-line descriptions of networks and places, with
 * outside text passed through visible. addException uses matches to find the first existing entry
 * and absorb to fill that entry's missing fields; if nothing matches it appends. A place with
 * neither a network nor a non-blank name is dropped.
 */
#include "words.hpp"

#include <chrono>

#include "text.hpp"
#include "unicode/unicode.hpp"

namespace cli {

namespace {

constexpr std::string_view separator = " \u00B7 ";

// Invalid UTF-8 is never blank, so it is kept as a name; an empty text is blank.
bool blank(std::string_view text) {
  auto scalars = unicode::decode(text);
  if (!scalars) return false;
  for (char32_t scalar : *scalars)
    if (!unicode::is_white_space(scalar)) return false;
  return true;
}

}  // namespace

std::uint64_t nowSecs() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before the epoch reads as 0 instead of wrapping.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::string_view display(Proto::Reason reason) {
  using R = Proto::Reason;
  switch (reason) {
    case R::auto_: return "auto-on";
    case R::excepted: return "auto-on exception";
    case R::byHand: return "by hand";
    case R::override: return "manual override";
    case R::stoodDown: return "stood down";
    case R::termEnded: return "term ended";
    case R::awaitingConfig: return "waiting on a config";
    case R::defaultRouteHeld: return "default route held";
  }
  // A value outside the listed enumerators gives an empty text.
  return {};
}

std::string_view display(Proto::Force force) { return force == Proto::Force::on ? "up" : "down"; }

std::string says(const Proto::DnsOverride& value, std::string_view who) {
  if (value.isSystem()) return visible(who) + "'s DNS is not in effect; this Mac is using DNS set outside Bramblecot";
  return visible(*value.tunnel) + "'s DNS is in effect instead of " + visible(who) + "'s";
}

std::string says(Proto::DnsHeld value, std::string_view who) {
  std::string name = visible(who);
  switch (value) {
    case Proto::DnsHeld::handshake: return name + "'s DNS waits for its first handshake";
    case Proto::DnsHeld::unanswering: return name + "'s DNS servers aren't answering, so this Mac is using its own";
    case Proto::DnsHeld::failing:
      return name + "'s DNS servers answer but can't resolve names, so this Mac is using its own";
  }
  return {};
}

std::string describe(const Proto::NetworkFingerprint& network) {
  std::string out = visible(network.gatewayMac);
  if (network.gatewayIp) out += "  via " + visible(*network.gatewayIp);
  if (network.subnet) out += "  on " + visible(*network.subnet);
  return out;
}

std::string describe(const Proto::Place& place) {
  // Without a network, the name alone is shown, even an empty one.
  if (!place.network) return place.ssid ? visible(*place.ssid) : std::string("nothing recorded");
  const auto& network = *place.network;
  std::string text = visible(network.gatewayMac);
  // Gateway IP and subnet appear only together, joined to the MAC by the middle dot.
  if (network.gatewayIp && network.subnet)
    text += std::string(separator) + visible(*network.gatewayIp) + " on " + visible(*network.subnet);
  if (place.ssid) return visible(*place.ssid) + std::string(separator) + text;
  return text;
}

Proto::TunnelPolicy get(const Proto::Policies& policies, std::string_view tunnel) {
  auto found = policies.policies.find(std::string(tunnel));
  // A missing tunnel gets a value-initialized policy, and the map is not written to.
  if (found == policies.policies.end()) return Proto::TunnelPolicy{};
  return found->second;
}

void absorb(Proto::Place& place, Proto::Place other) {
  if (!place.ssid) place.ssid = std::move(other.ssid);
  if (!place.network) place.network = std::move(other.network);
}

bool matches(const Proto::Place& entry, const Proto::Place& place) {
  if (place.network) {
    // A place with a network matches an entry with the same name or the same gateway MAC; the
    // other fingerprint fields are ignored. A name-only place matches by name alone, byte for
    // byte.
    if (place.ssid && entry.ssid && *place.ssid == *entry.ssid) return true;
    return entry.network && entry.network->gatewayMac == place.network->gatewayMac;
  }
  return place.ssid && entry.ssid && *entry.ssid == *place.ssid;
}

void addException(Proto::TunnelPolicy& policy, Proto::Place place) {
  // The place is kept only if it has a network or a name with something other than white space.
  if (!place.network && (!place.ssid || blank(*place.ssid))) return;
  for (auto& entry : policy.except) {
    // Only the first matching entry absorbs the place; later matches stay as they are.
    if (matches(entry, place)) {
      absorb(entry, std::move(place));
      return;
    }
  }
  policy.except.push_back(std::move(place));
}

}  // namespace cli
