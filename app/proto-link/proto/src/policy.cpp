// Policy, network and key records: their operations and JSON coding.
#include "proto/policy.hpp"

#include "members.hpp"
#include "unicode/unicode.hpp"

namespace Proto {

// Byte-equal texts match at once. Otherwise both sides are compared in NFC, so "é" written as one
// code point equals "e" followed by a combining acute accent.
bool sameText(std::string_view a, std::string_view b) {
  if (a == b) return true;
  auto na = unicode::nfc(a);
  auto nb = unicode::nfc(b);
  if (!na || !nb) return false;  // invalid UTF-8 compares by bytes, already unequal
  return *na == *nb;
}

// Prefers a non-empty SSID, then the gateway MAC. An empty SSID counts as none, so a Place with
// ssid "" and a network shows the MAC.
std::string Place::words() const {
  if (ssid && !ssid->empty()) return *ssid;
  if (network) return network->gatewayMac;
  return "an unnamed network";
}

// Two places are the same when both gateway MACs match or, failing that, when both SSIDs exist and
// this one is non-empty. Two empty SSIDs never match, and both comparisons go through sameText.
bool Place::same(const Place& other) const {
  if (network && other.network && sameText(network->gatewayMac, other.network->gatewayMac)) return true;
  return ssid && other.ssid && !ssid->empty() && sameText(*ssid, *other.ssid);
}

// Merges into the first existing exception that is the same place instead of adding a duplicate,
// filling only its blank SSID or missing network; fields already set are never overwritten.
// Example: an entry with ssid "Home", given a place with ssid "Home" and a network with MAC m,
// leaves one entry holding both.
void TunnelPolicy::addException(const Place& place) {
  for (auto& entry : except) {
    if (!entry.same(place)) continue;
    if (!entry.ssid || entry.ssid->empty()) entry.ssid = place.ssid;
    if (!entry.network) entry.network = place.network;
    return;
  }
  except.push_back(place);
}

namespace {
// Kept in Force and Confidence declaration order: wireName indexes these arrays by enum value, and
// the readers hand the same arrays to Reader::enumeration.
constexpr std::string_view forceWires[] = {"on", "off"};
constexpr std::string_view confidenceWires[] = {"strong", "weak"};
}  // namespace

std::string_view wireName(Force value) { return forceWires[static_cast<int>(value)]; }
std::string_view wireName(Confidence value) { return confidenceWires[static_cast<int>(value)]; }

namespace coding {
using N = Need;

namespace {

const Record networkFingerprintRecord{"NetworkFingerprint",
                                      member("gateway_mac", N::required, &NetworkFingerprint::gatewayMac),
                                      member("gateway_ip", N::optional, &NetworkFingerprint::gatewayIp),
                                      member("subnet", N::optional, &NetworkFingerprint::subnet)};

// Both members are declared optional, yet the writer still emits both keys, writing null for
// whichever one the Place lacks.
const Record placeRecord{"Place", member("ssid", N::optional, &Place::ssid),
                         member("network", N::optional, &Place::network)};

const Record tunnelPolicyRecord{"TunnelPolicy", member("auto_on", N::defaulted, &TunnelPolicy::autoOn),
                                member("except", N::defaulted, &TunnelPolicy::except)};

const Record overrideRecord{"Override", member("force", N::required, &Override::force),
                            member("network", N::required, &Override::network)};

// Every member is required on read, and the writer emits them in this order.
const Record materialRecord{"Material",
                            member("local_private", N::required, &Material::localPrivate),
                            member("local_public", N::required, &Material::localPublic),
                            member("remote_private", N::required, &Material::remotePrivate),
                            member("remote_public", N::required, &Material::remotePublic),
                            member("local_address", N::required, &Material::localAddress),
                            member("remote_address", N::required, &Material::remoteAddress),
                            member("remote_port", N::required, &Material::remotePort),
                            member("preshared", N::required, &Material::preshared)};

// Policies and Overrides each wrap their list under one key, so the JSON is an object such as
// {"policies": [...]}, never a bare array.
const Record policiesRecord{"Policies", member("policies", N::defaulted, &Policies::policies)};

const Record overridesRecord{"Overrides", member("overrides", N::defaulted, &Overrides::overrides)};

}  // namespace

bool read(Reader& r, const json::Value& v, NetworkFingerprint& out) { return networkFingerprintRecord.read(r, v, out); }
void write(Writer& w, const NetworkFingerprint& v) { networkFingerprintRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, Place& out) { return placeRecord.read(r, v, out); }
void write(Writer& w, const Place& v) { placeRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, TunnelPolicy& out) { return tunnelPolicyRecord.read(r, v, out); }
void write(Writer& w, const TunnelPolicy& v) { tunnelPolicyRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, Policies& out) { return policiesRecord.read(r, v, out); }
void write(Writer& w, const Policies& v) { policiesRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, Force& out) { return r.enumeration(v, out, "Force", forceWires); }
bool read(Reader& r, const json::Value& v, Confidence& out) {
  return r.enumeration(v, out, "Confidence", confidenceWires);
}

bool read(Reader& r, const json::Value& v, Override& out) { return overrideRecord.read(r, v, out); }
void write(Writer& w, const Override& v) { overrideRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, Overrides& out) { return overridesRecord.read(r, v, out); }
void write(Writer& w, const Overrides& v) { overridesRecord.write(w, v); }

// Reads plain text and wraps it. On a type error, out is left as it was.
bool read(Reader& r, const json::Value& v, Secret& out) {
  std::string text;
  if (!r.text(v, text)) return false;
  out = Secret(std::move(text));
  return true;
}

bool read(Reader& r, const json::Value& v, Material& out) { return materialRecord.read(r, v, out); }
void write(Writer& w, const Material& v) { materialRecord.write(w, v); }

void write(Writer& w, Force v) { w.text(wireName(v)); }
void write(Writer& w, Confidence v) { w.text(wireName(v)); }
// Writes the secret's text unchanged, so any JSON that holds a Secret holds its value verbatim.
void write(Writer& w, const Secret& v) { w.text(v.value()); }

}  // namespace coding

PROTO_PUBLIC_CODING(NetworkFingerprint)
PROTO_PUBLIC_CODING(Place)
PROTO_PUBLIC_CODING(TunnelPolicy)
PROTO_PUBLIC_CODING(Policies)
PROTO_PUBLIC_CODING(Force)
PROTO_PUBLIC_CODING(Confidence)
PROTO_PUBLIC_CODING(Override)
PROTO_PUBLIC_CODING(Overrides)
PROTO_PUBLIC_CODING(Secret)
PROTO_PUBLIC_CODING(Material)
PROTO_PUBLIC_ENCODE(const NetworkFingerprint&)
PROTO_PUBLIC_ENCODE(const Place&)
PROTO_PUBLIC_ENCODE(const TunnelPolicy&)
PROTO_PUBLIC_ENCODE(const Policies&)
PROTO_PUBLIC_ENCODE(Force)
PROTO_PUBLIC_ENCODE(Confidence)
PROTO_PUBLIC_ENCODE(const Override&)
PROTO_PUBLIC_ENCODE(const Overrides&)
PROTO_PUBLIC_ENCODE(const Secret&)
PROTO_PUBLIC_ENCODE(const Material&)

}  // namespace Proto

// Hashes the NFC form, so secrets that differ only in Unicode normalisation hash alike. When nfc
// yields nothing (invalid UTF-8), the raw bytes are hashed instead.
std::size_t std::hash<Proto::Secret>::operator()(const Proto::Secret& secret) const noexcept {
  auto normal = unicode::nfc(secret.value());
  return std::hash<std::string>{}(normal ? *normal : secret.value());
}
