#pragma once
// Records that say when a tunnel comes up by itself and where it must not,
// name a network, give an override's direction, carry whole texts, and hand
// over generated key material.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "proto/failure.hpp"

namespace Proto {

// True when two texts are equal as Unicode strings: texts that differ only in
// normalisation form are equal; case and surrounding spaces count. Texts that
// are not valid UTF-8 compare by bytes.
bool sameText(std::string_view a, std::string_view b);

// A network told apart by its gateway. Wire: {"gateway_mac","gateway_ip","subnet"}.
struct NetworkFingerprint {
  std::string gatewayMac;
  std::optional<std::string> gatewayIp;
  std::optional<std::string> subnet;
  bool operator==(const NetworkFingerprint&) const = default;
};

// An exception place: a Wi-Fi name, a fingerprint, both, or neither.
struct Place {
  std::optional<std::string> ssid;
  std::optional<NetworkFingerprint> network;

  Place() = default;
  Place(std::optional<std::string> ssid, std::optional<NetworkFingerprint> network)
      : ssid(std::move(ssid)), network(std::move(network)) {}

  // The name of the place for people: a non-empty ssid, else the gateway MAC
  // (even when empty), else "an unnamed network".
  std::string words() const;
  // True when both have networks with equal gateway MACs, or else when both
  // have ssids, this one's is non-empty, and the two are equal.
  bool same(const Place& other) const;
  // Member by member: the looser match is same().
  bool operator==(const Place&) const = default;
};

// What a tunnel does by itself. Wire: {"auto_on","except"}.
struct TunnelPolicy {
  bool autoOn = false;
  std::vector<Place> except;

  TunnelPolicy() = default;
  TunnelPolicy(bool autoOn, std::vector<Place> except) : autoOn(autoOn), except(std::move(except)) {}

  // Merges `place` into the first entry that is the same place (filling a
  // missing or empty ssid and a missing network, replacing nothing), or
  // appends it when none is. Never fails; the list never shrinks.
  void addException(const Place& place);
  bool operator==(const TunnelPolicy&) const = default;
};

// Every tunnel's policy, keyed by tunnel name (ordered by bytes).
// Wire: {"policies":{name: policy, ...}}.
struct Policies {
  std::map<std::string, TunnelPolicy> policies;
};

// The direction of a manual override. Wire: "on" / "off".
enum class Force { on, off };
// Wire: "strong" / "weak".
enum class Confidence { strong, weak };

std::string_view wireName(Force value);
std::string_view wireName(Confidence value);

// A forced direction together with a network. Wire: {"force","network"}.
struct Override {
  Force force = Force::on;
  NetworkFingerprint network;

  Override() = default;
  Override(Force force, NetworkFingerprint network) : force(force), network(std::move(network)) {}
};

// Wire: {"overrides":{name: override, ...}}.
struct Overrides {
  std::map<std::string, Override> overrides;
};

// A whole text carried without looking into it (a config, hooks, a key).
// Wire: a bare JSON string. Streams and test printers show "<redacted>"; the
// text itself is reached only through value().
class Secret {
 public:
  static constexpr std::string_view redacted = "<redacted>";

  Secret() = default;
  explicit Secret(std::string value) : value_(std::move(value)) {}

  // The text itself; call sites that use it are the ones that may leak it.
  const std::string& value() const { return value_; }

  // Equal when the texts are equal as Unicode strings (see sameText).
  friend bool operator==(const Secret& a, const Secret& b) { return sameText(a.value_, b.value_); }
  // Writes "<redacted>", never the text.
  friend std::ostream& operator<<(std::ostream& out, const Secret&) { return out << redacted; }

 private:
  std::string value_;
};

// Key material for both ends of a new self-managed tunnel. All eight keys are
// required and not null; `remote_port` is a JSON number 0..65535.
struct Material {
  Secret localPrivate;
  std::string localPublic;
  Secret remotePrivate;
  std::string remotePublic;
  std::string localAddress;
  std::string remoteAddress;
  std::uint16_t remotePort = 0;
  Secret preshared;
};

template <>
Result<NetworkFingerprint> decode<NetworkFingerprint>(std::string_view, Rules);
template <>
Result<Place> decode<Place>(std::string_view, Rules);
template <>
Result<TunnelPolicy> decode<TunnelPolicy>(std::string_view, Rules);
template <>
Result<Policies> decode<Policies>(std::string_view, Rules);
template <>
Result<Force> decode<Force>(std::string_view, Rules);
template <>
Result<Confidence> decode<Confidence>(std::string_view, Rules);
template <>
Result<Override> decode<Override>(std::string_view, Rules);
template <>
Result<Overrides> decode<Overrides>(std::string_view, Rules);
template <>
Result<Secret> decode<Secret>(std::string_view, Rules);
template <>
Result<Material> decode<Material>(std::string_view, Rules);

// Compact JSON of a record, every key written, a missing optional as null.
// Fails only on text that is not valid UTF-8.
Result<std::string> encode(const NetworkFingerprint& value);
Result<std::string> encode(const Place& value);
Result<std::string> encode(const TunnelPolicy& value);
Result<std::string> encode(const Policies& value);
Result<std::string> encode(Force value);
Result<std::string> encode(Confidence value);
Result<std::string> encode(const Override& value);
Result<std::string> encode(const Overrides& value);
Result<std::string> encode(const Secret& value);
Result<std::string> encode(const Material& value);

}  // namespace Proto

// A Secret hashes as its text (in normalisation form C, to agree with ==).
template <>
struct std::hash<Proto::Secret> {
  std::size_t operator()(const Proto::Secret& secret) const noexcept;
};
