// Status records: derived values and JSON coding.
#include "proto/status.hpp"

#include "records.hpp"
#include "status_wires.hpp"
#include "unicode/unicode.hpp"

namespace Proto {

namespace {
// Unicode space separators and the tab; line breaks are kept on purpose.
bool strippable(char32_t c) { return c == U'\t' || unicode::is_space_separator(c); }
}  // namespace

std::string_view wireName(Reason value) { return wires::reason[static_cast<int>(value)]; }
std::string_view wireName(CollisionKind value) { return wires::collision[static_cast<int>(value)]; }
std::string_view wireName(WarningKind value) { return wires::warning[static_cast<int>(value)]; }
std::string_view wireName(DnsHeld value) { return wires::dnsHeld[static_cast<int>(value)]; }

std::string TunnelState::title() const {
  std::string stripped;
  if (auto scalars = unicode::decode(label)) {
    std::size_t begin = 0, end = scalars->size();
    while (begin < end && strippable((*scalars)[begin])) ++begin;
    while (end > begin && strippable((*scalars)[end - 1])) --end;
    stripped = unicode::encode(std::u32string_view(*scalars).substr(begin, end - begin));
  } else {
    // Not UTF-8: strip only what is certain, ASCII space and tab.
    std::size_t begin = label.find_first_not_of(" \t");
    if (begin != std::string::npos) stripped = label.substr(begin, label.find_last_not_of(" \t") - begin + 1);
  }
  return stripped.empty() ? name : stripped;
}

bool TunnelState::wanted() const { return desiredUp || reason == Reason::awaitingConfig; }

bool TunnelState::raising() const {
  return wanted() && (actuallyUp || reason == Reason::awaitingConfig) && !lastHandshakeAgeSecs &&
         reason != Reason::termEnded;
}

namespace coding {
using N = Need;

bool read(Reader& r, const json::Value& v, Reason& out) { return r.enumeration(v, out, "Reason", wires::reason); }
bool read(Reader& r, const json::Value& v, CollisionKind& out) {
  return r.enumeration(v, out, "CollisionKind", wires::collision);
}
bool read(Reader& r, const json::Value& v, WarningKind& out) {
  return r.enumeration(v, out, "WarningKind", wires::warning);
}
bool read(Reader& r, const json::Value& v, DnsHeld& out) { return r.enumeration(v, out, "DnsHeld", wires::dnsHeld); }

bool read(Reader& r, const json::Value& v, DnsOverride& out) {
  static const std::vector<std::string_view> cases = {"tunnel", "system"};
  if (!r.tool()) {
    if (v.kind == json::Kind::string) {
      if (v.text == "system") {
        out = DnsOverride::system();
        return true;
      }
      return r.fail("unknown DnsOverride: " + v.text);
    }
    if (v.kind != json::Kind::object) return r.wrongType(v, "", "text or an object");
    const json::Value* tunnel = nullptr;
    for (const auto& member : v.members) {
      if (member.key != "tunnel") continue;
      if (tunnel) return r.duplicate("tunnel");
      tunnel = &member.value;
    }
    if (!tunnel || tunnel->isNull()) return r.fail("unknown DnsOverride");
    r.push("tunnel");
    std::string name;
    bool ok = r.text(*tunnel, name);
    r.pop();
    if (!ok) return false;
    out = DnsOverride::ofTunnel(std::move(name));
    return true;
  }
  if (v.kind == json::Kind::string) {
    if (v.text == "system") {
      out = DnsOverride::system();
      return true;
    }
    if (v.text == "tunnel") return r.fail("invalid type: unit variant, expected newtype variant");
    return r.fail(Reader::unknownVariant(v.text, cases));
  }
  if (v.kind != json::Kind::object) return r.wrongType(v, "enum DnsOverride", "");
  if (v.members.size() != 1) return r.invalidValue(v, "map with a single key", "");
  const auto& member = v.members.front();
  if (member.key == "system") {
    const auto& content = member.value;
    if (content.isNull() || (content.kind == json::Kind::object && content.members.empty())) {
      out = DnsOverride::system();
      return true;
    }
    return r.wrongType(content, "unit variant", "");
  }
  if (member.key == "tunnel") {
    std::string name;
    if (!r.text(member.value, name)) return false;
    out = DnsOverride::ofTunnel(std::move(name));
    return true;
  }
  return r.fail(Reader::unknownVariant(member.key, cases));
}

bool read(Reader& r, const json::Value& v, Collision& out) {
  return r.record(v, "Collision",
                  {{"range", N::required, [&](auto& x) { return r.text(x, out.range); }},
                   {"against", N::required, [&](auto& x) { return r.text(x, out.against); }},
                   {"kind", N::required, [&](auto& x) { return read(r, x, out.kind); }}});
}

bool read(Reader& r, const json::Value& v, Warning& out) {
  return r.record(v, "Warning",
                  {{"kind", N::required, [&](auto& x) { return read(r, x, out.kind); }},
                   {"other", N::optional, [&](auto& x) { return r.text(x, out.other.emplace()); }},
                   {"figure", N::optional, [&](auto& x) { return r.u32(x, out.figure.emplace()); }},
                   {"instead", N::optional, [&](auto& x) { return r.u32(x, out.instead.emplace()); }}});
}

bool read(Reader& r, const json::Value& v, Sample& out) {
  return r.record(v, "Sample",
                  {{"at", N::required, [&](auto& x) { return r.u64(x, out.at); }},
                   {"rx_bytes", N::required, [&](auto& x) { return r.u64(x, out.rxBytes); }},
                   {"tx_bytes", N::required, [&](auto& x) { return r.u64(x, out.txBytes); }}});
}

bool read(Reader& r, const json::Value& v, TunnelState& out) {
  return r.record(
      v, "TunnelState",
      {{"name", N::required, [&](auto& x) { return r.text(x, out.name); }},
       {"slot", N::defaulted, [&](auto& x) { return r.u32(x, out.slot); }},
       {"label", N::defaulted, [&](auto& x) { return r.text(x, out.label); }},
       {"desired_up", N::required, [&](auto& x) { return r.flag(x, out.desiredUp); }},
       {"actually_up", N::required, [&](auto& x) { return r.flag(x, out.actuallyUp); }},
       {"reason", N::required, [&](auto& x) { return read(r, x, out.reason); }},
       {"policy_up", N::defaulted, [&](auto& x) { return r.flag(x, out.policyUp); }},
       {"auto_on", N::defaulted, [&](auto& x) { return r.flag(x, out.autoOn); }},
       {"allowed_ips", N::defaulted, [&](auto& x) { return r.texts(x, out.allowedIps); }},
       {"default_route", N::defaulted, [&](auto& x) { return r.flag(x, out.defaultRoute); }},
       {"default_route_held_by", N::optional, [&](auto& x) { return r.text(x, out.defaultRouteHeldBy.emplace()); }},
       {"collisions", N::defaulted, [&](auto& x) { return readList(r, x, out.collisions); }},
       {"warnings", N::defaulted, [&](auto& x) { return readList(r, x, out.warnings); }},
       {"dns_overridden_by", N::optional, [&](auto& x) { return readInto(r, x, out.dnsOverriddenBy); }},
       {"dns_held", N::optional, [&](auto& x) { return readInto(r, x, out.dnsHeld); }},
       {"pre_up_failed", N::optional, [&](auto& x) { return r.text(x, out.preUpFailed.emplace()); }},
       {"last_handshake_age_secs", N::presentNullable,
        [&](auto& x) { return r.u64(x, out.lastHandshakeAgeSecs.emplace()); }},
       {"latency_ms", N::optional, [&](auto& x) { return r.u32(x, out.latencyMs.emplace()); }},
       {"loss_permil", N::optional, [&](auto& x) { return r.u16(x, out.lossPermil.emplace()); }},
       {"rx_bytes", N::required, [&](auto& x) { return r.u64(x, out.rxBytes); }},
       {"tx_bytes", N::required, [&](auto& x) { return r.u64(x, out.txBytes); }},
       {"up_since", N::optional, [&](auto& x) { return r.u64(x, out.upSince.emplace()); }},
       {"issued", N::optional, [&](auto& x) { return readInto(r, x, out.issued); }}});
}

bool read(Reader& r, const json::Value& v, State& out) {
  return r.record(v, "State",
                  {{"updated_at", N::required, [&](auto& x) { return r.u64(x, out.updatedAt); }},
                   {"daemon_version", N::required, [&](auto& x) { return r.text(x, out.daemonVersion); }},
                   {"network", N::presentNullable, [&](auto& x) { return readInto(r, x, out.network); }},
                   {"ssid", N::optional, [&](auto& x) { return r.text(x, out.ssid.emplace()); }},
                   {"cpu_ms", N::optional, [&](auto& x) { return r.u64(x, out.cpuMs.emplace()); }},
                   {"tunnels", N::required, [&](auto& x) { return readList(r, x, out.tunnels); }}});
}

void write(Writer& w, Reason v) { w.text(wireName(v)); }
void write(Writer& w, CollisionKind v) { w.text(wireName(v)); }
void write(Writer& w, WarningKind v) { w.text(wireName(v)); }
void write(Writer& w, DnsHeld v) { w.text(wireName(v)); }

void write(Writer& w, const DnsOverride& v) {
  if (v.isSystem()) {
    w.text("system");
    return;
  }
  w.beginObject();
  w.key("tunnel"), w.text(*v.tunnel);
  w.endObject();
}

void write(Writer& w, const Collision& v) {
  w.beginObject();
  w.key("range"), w.text(v.range);
  w.key("against"), w.text(v.against);
  w.key("kind"), write(w, v.kind);
  w.endObject();
}

void write(Writer& w, const Warning& v) {
  w.beginObject();
  w.key("kind"), write(w, v.kind);
  w.key("other"), w.optionalText(v.other);
  w.key("figure"), w.optionalNumber(v.figure);
  w.key("instead"), w.optionalNumber(v.instead);
  w.endObject();
}

void write(Writer& w, const Sample& v) {
  w.beginObject();
  w.key("at"), w.number(v.at);
  w.key("rx_bytes"), w.number(v.rxBytes);
  w.key("tx_bytes"), w.number(v.txBytes);
  w.endObject();
}

void write(Writer& w, const TunnelState& v) {
  w.beginObject();
  w.key("name"), w.text(v.name);
  w.key("slot"), w.number(v.slot);
  w.key("label"), w.text(v.label);
  w.key("desired_up"), w.flag(v.desiredUp);
  w.key("actually_up"), w.flag(v.actuallyUp);
  w.key("reason"), write(w, v.reason);
  w.key("policy_up"), w.flag(v.policyUp);
  w.key("auto_on"), w.flag(v.autoOn);
  w.key("allowed_ips"), w.texts(v.allowedIps);
  w.key("default_route"), w.flag(v.defaultRoute);
  w.key("default_route_held_by"), w.optionalText(v.defaultRouteHeldBy);
  w.key("collisions"), writeList(w, v.collisions);
  w.key("warnings"), writeList(w, v.warnings);
  w.key("dns_overridden_by"), w.optional(v.dnsOverriddenBy, [](Writer& wr, const DnsOverride& x) { write(wr, x); });
  w.key("dns_held"), w.optional(v.dnsHeld, [](Writer& wr, DnsHeld x) { write(wr, x); });
  w.key("pre_up_failed"), w.optionalText(v.preUpFailed);
  w.key("last_handshake_age_secs"), w.optionalNumber(v.lastHandshakeAgeSecs);
  w.key("latency_ms"), w.optionalNumber(v.latencyMs);
  w.key("loss_permil"), w.optionalNumber(v.lossPermil);
  w.key("rx_bytes"), w.number(v.rxBytes);
  w.key("tx_bytes"), w.number(v.txBytes);
  w.key("up_since"), w.optionalNumber(v.upSince);
  w.key("issued"), w.optional(v.issued, [](Writer& wr, const Issued& x) { write(wr, x); });
  w.endObject();
}

void writeMembers(Writer& w, const State& v) {
  w.key("updated_at"), w.number(v.updatedAt);
  w.key("daemon_version"), w.text(v.daemonVersion);
  w.key("network"), w.optional(v.network, [](Writer& wr, const NetworkFingerprint& x) { write(wr, x); });
  w.key("ssid"), w.optionalText(v.ssid);
  w.key("cpu_ms"), w.optionalNumber(v.cpuMs);
  w.key("tunnels"), writeList(w, v.tunnels);
}

void write(Writer& w, const State& v) {
  w.beginObject();
  writeMembers(w, v);
  w.endObject();
}

}  // namespace coding

PROTO_PUBLIC_CODING(Reason)
PROTO_PUBLIC_CODING(CollisionKind)
PROTO_PUBLIC_CODING(WarningKind)
PROTO_PUBLIC_CODING(DnsHeld)
PROTO_PUBLIC_CODING(DnsOverride)
PROTO_PUBLIC_CODING(Collision)
PROTO_PUBLIC_CODING(Warning)
PROTO_PUBLIC_CODING(Sample)
PROTO_PUBLIC_CODING(TunnelState)
PROTO_PUBLIC_CODING(State)
PROTO_PUBLIC_ENCODE(Reason)
PROTO_PUBLIC_ENCODE(CollisionKind)
PROTO_PUBLIC_ENCODE(WarningKind)
PROTO_PUBLIC_ENCODE(DnsHeld)
PROTO_PUBLIC_ENCODE(const DnsOverride&)
PROTO_PUBLIC_ENCODE(const Collision&)
PROTO_PUBLIC_ENCODE(const Warning&)
PROTO_PUBLIC_ENCODE(const Sample&)
PROTO_PUBLIC_ENCODE(const TunnelState&)
PROTO_PUBLIC_ENCODE(const State&)

const TunnelState* tunnelNamed(const std::vector<TunnelState>& tunnels, std::string_view name) {
  for (const TunnelState& tunnel : tunnels) {
    if (tunnel.name == name) return &tunnel;
  }
  return nullptr;
}

}  // namespace Proto
