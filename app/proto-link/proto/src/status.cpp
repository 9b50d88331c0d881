// Status records: derived values and JSON coding.
#include "proto/status.hpp"

#include "members.hpp"
#include "status_wires.hpp"
#include "unicode/unicode.hpp"

namespace Proto {

namespace {

// Unicode space separators and the tab; line breaks are kept on purpose.
bool strippable(char32_t c) { return c == U'\t' || unicode::is_space_separator(c); }

// `label` without the strippable characters at either end, read from each
// end only as far as they go; bytes that are not UTF-8 are never stripped.
std::string_view stripped(std::string_view label) {
  // Forward walk: each step decodes one scalar, and a length of 0 (bytes that are not UTF-8) or a
  // kept character stops it. Example: "\t VPN" drops the tab and the space and begins at "V".
  std::size_t begin = 0;
  while (begin < label.size()) {
    char32_t scalar = 0;
    const std::size_t length = unicode::sequence_at(label, begin, &scalar);
    if (length == 0 || !strippable(scalar)) break;
    begin += length;
  }
  // Backward walk, stopping at begin so it never re-reads what the forward walk stripped. An
  // all-space label ends with begin equal to end and yields an empty view.
  std::size_t end = label.size();
  while (end > begin) {
    // The last scalar starts at most 4 bytes back, after its continuation bytes.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(label[start]) & 0xC0) == 0x80) --start;
    char32_t scalar = 0;
    // The decoded length must reach exactly end, so a stray continuation byte or a cut-off
    // sequence stops stripping. Example: a trailing U+3000 (E3 80 80) steps back over two
    // continuation bytes to E3, decodes 3 bytes, is a space separator, and is removed.
    if (unicode::sequence_at(label, start, &scalar) != end - start || !strippable(scalar)) break;
    end = start;
  }
  return label.substr(begin, end - begin);
}

}  // namespace

// These index the tables in status_wires.hpp by enum value, so each table must follow its enum's
// declaration order; the readers below use the same tables.
std::string_view wireName(Reason value) { return wires::reason[static_cast<int>(value)]; }
std::string_view wireName(CollisionKind value) { return wires::collision[static_cast<int>(value)]; }
std::string_view wireName(WarningKind value) { return wires::warning[static_cast<int>(value)]; }
std::string_view wireName(DnsHeld value) { return wires::dnsHeld[static_cast<int>(value)]; }

// Both limits, in characters and in bytes, go to unicode::shortened, which does the cutting.
std::string shownName(std::string_view name) { return unicode::shortened(name, nameChars, nameBytes); }

namespace {

// Cuts a text longer than keptBytes back to the last character start at or before that bound.
// Example: if a two-byte character sits at keptBytes-1 and keptBytes, text[keptBytes] is a
// continuation byte, end steps back once, and keptBytes-1 bytes remain with that character dropped
// whole.
void keepStart(std::string& text) {
  if (text.size() <= keptBytes) return;
  // Back to the start of the character the bound falls in; a byte that is
  // not UTF-8 (no reader takes one) ends the walk back as a start would.
  std::size_t end = keptBytes;
  for (int back = 0; back < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) --end;
  text.resize(end);
  // A record is read into again: what a long text took goes now.
  text.shrink_to_fit();
}

void keepStart(std::optional<std::string>& text) {
  if (text) keepStart(*text);
}

}  // namespace

// Trims only these free texts: the daemon version, the SSID, and each tunnel's label, pre-up
// failure text and issued region label. Tunnel names and every other field are left as read.
void keepShownTexts(State& state) {
  keepStart(state.daemonVersion);
  keepStart(state.ssid);
  for (TunnelState& tunnel : state.tunnels) {
    keepStart(tunnel.label);
    keepStart(tunnel.preUpFailed);
    if (tunnel.issued) keepStart(tunnel.issued->regionLabel);
  }
}

// A label that is empty or only spaces and tabs falls back to the tunnel name. Line breaks are not
// stripped, so a label of "\n" stays as the title.
std::string TunnelState::title() const {
  const std::string_view kept = stripped(label);
  return kept.empty() ? name : std::string(kept);
}

// Makes the same choice as title, then shortens the result for display through shownName.
std::string TunnelState::shownTitle() const {
  const std::string_view kept = stripped(label);
  return shownName(kept.empty() ? std::string_view(name) : kept);
}

// A tunnel awaiting its configuration counts as wanted even when desiredUp is false.
bool TunnelState::wanted() const { return desiredUp || reason == Reason::awaitingConfig; }

// True while a wanted tunnel is up (or awaiting configuration) and no handshake age has been
// reported, unless its term has ended. Example: desiredUp and actuallyUp with no age gives true;
// the first reported age makes it false.
bool TunnelState::raising() const {
  return wanted() && (actuallyUp || reason == Reason::awaitingConfig) && !lastHandshakeAgeSecs &&
         reason != Reason::termEnded;
}

namespace coding {
using N = Need;

namespace {

const Record collisionRecord{"Collision", member("range", N::required, &Collision::range),
                             member("against", N::required, &Collision::against),
                             member("kind", N::required, &Collision::kind)};

const Record warningRecord{
    "Warning", member("kind", N::required, &Warning::kind), member("other", N::optional, &Warning::other),
    member("figure", N::optional, &Warning::figure), member("instead", N::optional, &Warning::instead)};

const Record sampleRecord{"Sample", member("at", N::required, &Sample::at),
                          member("rx_bytes", N::required, &Sample::rxBytes),
                          member("tx_bytes", N::required, &Sample::txBytes)};

// The writer emits every key in this order. Each member's Need, for example presentNullable for
// "last_handshake_age_secs" against optional for "latency_ms", is passed to Reader::record as
// declared.
const Record tunnelStateRecord{
    "TunnelState",
    member("name", N::required, &TunnelState::name),
    member("slot", N::defaulted, &TunnelState::slot),
    member("label", N::defaulted, &TunnelState::label),
    member("desired_up", N::required, &TunnelState::desiredUp),
    member("actually_up", N::required, &TunnelState::actuallyUp),
    member("reason", N::required, &TunnelState::reason),
    member("policy_up", N::defaulted, &TunnelState::policyUp),
    member("auto_on", N::defaulted, &TunnelState::autoOn),
    member("allowed_ips", N::defaulted, &TunnelState::allowedIps),
    member("default_route", N::defaulted, &TunnelState::defaultRoute),
    member("default_route_held_by", N::optional, &TunnelState::defaultRouteHeldBy),
    member("collisions", N::defaulted, &TunnelState::collisions),
    member("warnings", N::defaulted, &TunnelState::warnings),
    member("dns_overridden_by", N::optional, &TunnelState::dnsOverriddenBy),
    member("dns_held", N::optional, &TunnelState::dnsHeld),
    member("pre_up_failed", N::optional, &TunnelState::preUpFailed),
    member("last_handshake_age_secs", N::presentNullable, &TunnelState::lastHandshakeAgeSecs),
    member("latency_ms", N::optional, &TunnelState::latencyMs),
    member("loss_permil", N::optional, &TunnelState::lossPermil),
    member("rx_bytes", N::required, &TunnelState::rxBytes),
    member("tx_bytes", N::required, &TunnelState::txBytes),
    member("up_since", N::optional, &TunnelState::upSince),
    member("issued", N::optional, &TunnelState::issued)};

// writeMembers writes these six keys into an object the caller has opened, so an envelope can add
// its own keys around a State.
const Record stateRecord{"State",
                         member("updated_at", N::required, &State::updatedAt),
                         member("daemon_version", N::required, &State::daemonVersion),
                         member("network", N::presentNullable, &State::network),
                         member("ssid", N::optional, &State::ssid),
                         member("cpu_ms", N::optional, &State::cpuMs),
                         member("tunnels", N::required, &State::tunnels)};

}  // namespace

bool read(Reader& r, const json::Value& v, Reason& out) { return r.enumeration(v, out, "Reason", wires::reason); }
bool read(Reader& r, const json::Value& v, CollisionKind& out) {
  return r.enumeration(v, out, "CollisionKind", wires::collision);
}
bool read(Reader& r, const json::Value& v, WarningKind& out) {
  return r.enumeration(v, out, "WarningKind", wires::warning);
}
bool read(Reader& r, const json::Value& v, DnsHeld& out) { return r.enumeration(v, out, "DnsHeld", wires::dnsHeld); }

// Accepts two wire forms. Outside tool mode: the text "system", or an object whose "tunnel" key
// names a tunnel, with other keys ignored. In tool mode: the bare text "system", or an object with
// exactly one key, either "system" (null or {}) or "tunnel" (text).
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
      // A second "tunnel" key is an error rather than last-one-wins, since the parser keeps
      // duplicate members.
      if (tunnel) return r.duplicate("tunnel");
      tunnel = &member.value;
    }
    if (!tunnel || tunnel->isNull()) return r.fail("unknown DnsOverride");
    // The pop comes before ok is checked, so the path is restored whether or not reading the text
    // fails.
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
    // The tunnel variant needs a name, so a bare "tunnel" is refused with its own message rather
    // than reported as unknown.
    if (v.text == "tunnel") return r.fail("invalid type: unit variant, expected newtype variant");
    return r.fail(Reader::unknownVariant(v.text, cases));
  }
  if (v.kind != json::Kind::object) return r.wrongType(v, "enum DnsOverride", "");
  // {"tunnel":"wg0","system":null} is rejected here, before either key is looked at.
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

bool read(Reader& r, const json::Value& v, Collision& out) { return collisionRecord.read(r, v, out); }
void write(Writer& w, const Collision& v) { collisionRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, Warning& out) { return warningRecord.read(r, v, out); }
void write(Writer& w, const Warning& v) { warningRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, Sample& out) { return sampleRecord.read(r, v, out); }
void write(Writer& w, const Sample& v) { sampleRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, TunnelState& out) { return tunnelStateRecord.read(r, v, out); }
void write(Writer& w, const TunnelState& v) { tunnelStateRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, State& out) { return stateRecord.read(r, v, out); }
void writeMembers(Writer& w, const State& v) { stateRecord.writeMembers(w, v); }
void write(Writer& w, const State& v) { stateRecord.write(w, v); }

void write(Writer& w, Reason v) { w.text(wireName(v)); }
void write(Writer& w, CollisionKind v) { w.text(wireName(v)); }
void write(Writer& w, WarningKind v) { w.text(wireName(v)); }
void write(Writer& w, DnsHeld v) { w.text(wireName(v)); }

// Always writes a form both readers accept: "system" as text, otherwise the single-key object
// {"tunnel": name}.
void write(Writer& w, const DnsOverride& v) {
  if (v.isSystem()) {
    w.text("system");
    return;
  }
  w.beginObject();
  w.key("tunnel"), w.text(*v.tunnel);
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
  // Matches the name byte for byte (not via sameText), and the first match wins. The returned
  // pointer points into tunnels and stays valid only while that vector is unchanged.
  for (const TunnelState& tunnel : tunnels) {
    if (tunnel.name == name) return &tunnel;
  }
  return nullptr;
}

}  // namespace Proto
