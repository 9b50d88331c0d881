// Policy, network and key records: their operations and JSON coding.
#include "proto/policy.hpp"

#include "records.hpp"
#include "unicode/unicode.hpp"

namespace Proto {

bool sameText(std::string_view a, std::string_view b) {
  if (a == b) return true;
  auto na = unicode::nfc(a);
  auto nb = unicode::nfc(b);
  if (!na || !nb) return false;  // invalid UTF-8 compares by bytes, already unequal
  return *na == *nb;
}

std::string Place::words() const {
  if (ssid && !ssid->empty()) return *ssid;
  if (network) return network->gatewayMac;
  return "an unnamed network";
}

bool Place::same(const Place& other) const {
  if (network && other.network && sameText(network->gatewayMac, other.network->gatewayMac)) return true;
  return ssid && other.ssid && !ssid->empty() && sameText(*ssid, *other.ssid);
}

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
constexpr std::string_view forceWires[] = {"on", "off"};
constexpr std::string_view confidenceWires[] = {"strong", "weak"};
}  // namespace

std::string_view wireName(Force value) { return forceWires[static_cast<int>(value)]; }
std::string_view wireName(Confidence value) { return confidenceWires[static_cast<int>(value)]; }

namespace coding {
using N = Need;

bool read(Reader& r, const json::Value& v, NetworkFingerprint& out) {
  return r.record(v, "NetworkFingerprint",
                  {{"gateway_mac", N::required, [&](auto& x) { return r.text(x, out.gatewayMac); }},
                   {"gateway_ip", N::optional, [&](auto& x) { return r.text(x, out.gatewayIp.emplace()); }},
                   {"subnet", N::optional, [&](auto& x) { return r.text(x, out.subnet.emplace()); }}});
}

bool read(Reader& r, const json::Value& v, Place& out) {
  return r.record(v, "Place",
                  {{"ssid", N::optional, [&](auto& x) { return r.text(x, out.ssid.emplace()); }},
                   {"network", N::optional, [&](auto& x) { return readInto(r, x, out.network); }}});
}

bool read(Reader& r, const json::Value& v, TunnelPolicy& out) {
  return r.record(v, "TunnelPolicy",
                  {{"auto_on", N::defaulted, [&](auto& x) { return r.flag(x, out.autoOn); }},
                   {"except", N::defaulted, [&](auto& x) { return readList(r, x, out.except); }}});
}

bool read(Reader& r, const json::Value& v, Policies& out) {
  return r.record(v, "Policies", {{"policies", N::defaulted, [&](auto& x) {
                                     return r.map(x, out.policies, [&](const json::Value& item, TunnelPolicy& into) {
                                       return read(r, item, into);
                                     });
                                   }}});
}

bool read(Reader& r, const json::Value& v, Force& out) { return r.enumeration(v, out, "Force", forceWires); }
bool read(Reader& r, const json::Value& v, Confidence& out) {
  return r.enumeration(v, out, "Confidence", confidenceWires);
}

bool read(Reader& r, const json::Value& v, Override& out) {
  return r.record(v, "Override",
                  {{"force", N::required, [&](auto& x) { return read(r, x, out.force); }},
                   {"network", N::required, [&](auto& x) { return read(r, x, out.network); }}});
}

bool read(Reader& r, const json::Value& v, Overrides& out) {
  return r.record(v, "Overrides", {{"overrides", N::defaulted, [&](auto& x) {
                                      return r.map(x, out.overrides, [&](const json::Value& item, Override& into) {
                                        return read(r, item, into);
                                      });
                                    }}});
}

bool read(Reader& r, const json::Value& v, Secret& out) {
  std::string text;
  if (!r.text(v, text)) return false;
  out = Secret(std::move(text));
  return true;
}

bool read(Reader& r, const json::Value& v, Material& out) {
  return r.record(v, "Material",
                  {{"local_private", N::required, [&](auto& x) { return read(r, x, out.localPrivate); }},
                   {"local_public", N::required, [&](auto& x) { return r.text(x, out.localPublic); }},
                   {"remote_private", N::required, [&](auto& x) { return read(r, x, out.remotePrivate); }},
                   {"remote_public", N::required, [&](auto& x) { return r.text(x, out.remotePublic); }},
                   {"local_address", N::required, [&](auto& x) { return r.text(x, out.localAddress); }},
                   {"remote_address", N::required, [&](auto& x) { return r.text(x, out.remoteAddress); }},
                   {"remote_port", N::required, [&](auto& x) { return r.u16(x, out.remotePort); }},
                   {"preshared", N::required, [&](auto& x) { return read(r, x, out.preshared); }}});
}

void write(Writer& w, const NetworkFingerprint& v) {
  w.beginObject();
  w.key("gateway_mac"), w.text(v.gatewayMac);
  w.key("gateway_ip"), w.optionalText(v.gatewayIp);
  w.key("subnet"), w.optionalText(v.subnet);
  w.endObject();
}

void write(Writer& w, const Place& v) {
  w.beginObject();
  w.key("ssid"), w.optionalText(v.ssid);
  w.key("network"), w.optional(v.network, [](Writer& wr, const NetworkFingerprint& n) { write(wr, n); });
  w.endObject();
}

void write(Writer& w, const TunnelPolicy& v) {
  w.beginObject();
  w.key("auto_on"), w.flag(v.autoOn);
  w.key("except"), writeList(w, v.except);
  w.endObject();
}

// An object holding one map from tunnel name to record under `key`.
template <class T>
void writeByTunnel(Writer& w, std::string_view key, const std::map<std::string, T>& entries) {
  w.beginObject();
  w.key(key);
  w.beginObject();
  for (const auto& [name, item] : entries) {
    w.key(name);
    write(w, item);
  }
  w.endObject();
  w.endObject();
}

void write(Writer& w, const Policies& v) { writeByTunnel(w, "policies", v.policies); }

void write(Writer& w, Force v) { w.text(wireName(v)); }
void write(Writer& w, Confidence v) { w.text(wireName(v)); }

void write(Writer& w, const Override& v) {
  w.beginObject();
  w.key("force"), write(w, v.force);
  w.key("network"), write(w, v.network);
  w.endObject();
}

void write(Writer& w, const Overrides& v) { writeByTunnel(w, "overrides", v.overrides); }

void write(Writer& w, const Secret& v) { w.text(v.value()); }

void write(Writer& w, const Material& v) {
  w.beginObject();
  w.key("local_private"), write(w, v.localPrivate);
  w.key("local_public"), w.text(v.localPublic);
  w.key("remote_private"), write(w, v.remotePrivate);
  w.key("remote_public"), w.text(v.remotePublic);
  w.key("local_address"), w.text(v.localAddress);
  w.key("remote_address"), w.text(v.remoteAddress);
  w.key("remote_port"), w.number(v.remotePort);
  w.key("preshared"), write(w, v.preshared);
  w.endObject();
}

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

std::size_t std::hash<Proto::Secret>::operator()(const Proto::Secret& secret) const noexcept {
  auto normal = unicode::nfc(secret.value());
  return std::hash<std::string>{}(normal ? *normal : secret.value());
}
