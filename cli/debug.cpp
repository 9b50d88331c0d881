/*
 * Renders a daemon response as one line of debug text, through overloaded render functions that
 * all append to one shared output string. Scalars append their text directly, and enumerations
 * turn their snake_case wire names into capitalised case names. Optionals, vectors and maps wrap
 * whatever render their elements pick. Records go through Fields, which writes the record's name,
 * then each field as key and value, and closes the braces when it is destroyed. ResponseRenderer
 * picks the response's alternative, and debug runs it over the variant and returns the string.
 */
#include "debug.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "text.hpp"

namespace cli {

namespace {

// Scalars and enumerations.
// A rendering only ever ends an error line, so its texts are cut there.
void render(std::string& out, const std::string& text) { out += quoted(text, errorQuoteLimit); }
// Each unsigned width has its own overload, so a field of that type matches exactly; with only the
// uint64_t one, a narrower integer would be ambiguous among the bool, double and uint64_t
// overloads.
void render(std::string& out, bool flag) { out += flag ? "true" : "false"; }
void render(std::string& out, std::uint64_t n) { out += decimal(n); }
void render(std::string& out, std::uint32_t n) { out += decimal(n); }
void render(std::string& out, std::uint16_t n) { out += decimal(n); }
// Declared here so the containers can find it; its body, which needs no record, is below Fields.
void render(std::string& out, double n);
// The secret's contents are never read; whatever it holds, only Proto::Secret::redacted is
// written.
void render(std::string& out, const Proto::Secret&) { out += Proto::Secret::redacted; }

// snake_case wire name to its case name in capitalised words run together.
void renderCase(std::string& out, std::string_view wire) {
  // Starting true capitalises the first letter, and each underscore is dropped and capitalises the
  // letter after it: "address_shared" becomes "AddressShared". Only ASCII lowercase letters
  // change; digits and other bytes pass as they are.
  bool upper = true;
  for (char c : wire) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    upper = false;
  }
}

// Each enumeration goes through its wire name, so the case names follow the wire names exactly.
void render(std::string& out, Proto::Reason v) { renderCase(out, Proto::wireName(v)); }
void render(std::string& out, Proto::CollisionKind v) { renderCase(out, Proto::wireName(v)); }
void render(std::string& out, Proto::WarningKind v) { renderCase(out, Proto::wireName(v)); }
void render(std::string& out, Proto::DnsHeld v) { renderCase(out, Proto::wireName(v)); }
void render(std::string& out, Proto::Sale v) { renderCase(out, Proto::wireName(v)); }

// Records, declared before the containers so that each can hold the others.
void render(std::string& out, const Proto::NetworkFingerprint& v);
void render(std::string& out, const Proto::Place& v);
void render(std::string& out, const Proto::TunnelPolicy& v);
void render(std::string& out, const Proto::Policies& v);
void render(std::string& out, const Proto::Material& v);
void render(std::string& out, const Proto::DnsOverride& v);
void render(std::string& out, const Proto::Collision& v);
void render(std::string& out, const Proto::Warning& v);
void render(std::string& out, const Proto::Sample& v);
void render(std::string& out, const Proto::TunnelState& v);
void render(std::string& out, const Proto::State& v);
void render(std::string& out, const Proto::Renewal& v);
void render(std::string& out, const Proto::Seen& v);
void render(std::string& out, const Proto::Issued& v);
void render(std::string& out, const Proto::Region& v);
void render(std::string& out, const Proto::TermOffer& v);
void render(std::string& out, const Proto::DnsKind& v);
void render(std::string& out, const Proto::Token& v);
void render(std::string& out, const Proto::Wallet& v);
void render(std::string& out, const Proto::Offer& v);

// An empty optional is "None"; a present one is "Some(" around whatever render its value picks,
// which may itself be a record or container.
template <class T>
void render(std::string& out, const std::optional<T>& value) {
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  render(out, *value);
  out += ")";
}

// Elements are separated by ", " and enclosed in brackets; an empty vector gives "[]".
template <class T>
void render(std::string& out, const std::vector<T>& values) {
  out += "[";
  bool first = true;
  for (const auto& value : values) {
    if (!first) out += ", ";
    first = false;
    render(out, value);
  }
  out += "]";
}

// Keys go through the std::string overload, so they come out quoted. Entries follow std::map's
// sorted key order, not the order they were inserted.
template <class T>
void render(std::string& out, const std::map<std::string, T>& entries) {
  out += "{";
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (!first) out += ", ";
    first = false;
    render(out, key);
    out += ": ";
    render(out, value);
  }
  out += "}";
}

// "Name { key: value, ... }"; a record without fields is its name alone.
class Fields {
 public:
  // The name is written at once, so a record whose fields are never added still shows its name.
  Fields(std::string& out, std::string_view name) : out_(out) { out_ += name; }
  // The first field opens " { " and every later one adds ", ". Returning *this lets the calls be
  // chained in one expression.
  template <class T>
  Fields& operator()(std::string_view key, const T& value) {
    out_ += first_ ? " { " : ", ";
    first_ = false;
    out_ += key;
    out_ += ": ";
    render(out_, value);
    return *this;
  }
  // A chained Fields is a temporary, destroyed at the end of its full expression, so " }" lands
  // after the last field. Fields(out, "Place")("ssid", a)("network", b) gives "Place { ssid: …,
  // network: … }".
  ~Fields() {
    if (!first_) out_ += " }";
  }

 private:
  // A reference, so the string it names must outlive the Fields; every use here is a temporary
  // inside one statement.
  std::string& out_;
  bool first_ = true;
};

void render(std::string& out, double n) {
  if (!std::isfinite(n)) {
    // Non-finite values cannot be written in digits, so they get fixed words; the sign is kept
    // only for infinity.
    out += std::isnan(n) ? "NaN" : (n < 0 ? "-inf" : "inf");
    return;
  }
  // The shortest digits that read back as the same value, written out in
  // full with the point in its place rather than with an exponent.
  std::array<char, 64> buffer{};
  // Without a precision, to_chars gives the shortest round-trip digits; scientific form puts them
  // as one digit, the point, the rest, then the exponent. 1234.5 gives "1.2345e+03".
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n, std::chars_format::scientific);
  std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  // The sign is written first and stripped, so the digit and exponent parsing below sees only the
  // magnitude.
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  // The mantissa's digits without the point: "1.2345e+03" gives "12345".
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits.push_back(c);
  std::string_view exponent = text.substr(e + 1);
  // from_chars reads a leading minus but not a plus, so "+03" is cut to "03", which parses to 3;
  // "-05" parses to -5 as it stands.
  if (exponent.front() == '+') exponent.remove_prefix(1);
  int power = 0;
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), power);
  // Digits before the point: one more than the power of ten of the first.
  const long point = power + 1L;
  // For 1234.5 the power is 3, so point is 4 against a count of 5.
  const auto count = static_cast<long>(digits.size());
  // Zero or fewer digits before the point means leading zeros after "0.": 0.00125 is "1.25e-03",
  // so point is -2 and the text is "0." + "00" + "125".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
    out += ".0";  // a whole number still reads as a real one
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
}

void render(std::string& out, const Proto::NetworkFingerprint& v) {
  // Field keys are the snake_case names, given in the order chosen here.
  Fields(out, "NetworkFingerprint")("gateway_mac", v.gatewayMac)("gateway_ip", v.gatewayIp)("subnet", v.subnet);
}
void render(std::string& out, const Proto::Place& v) { Fields(out, "Place")("ssid", v.ssid)("network", v.network); }
void render(std::string& out, const Proto::TunnelPolicy& v) {
  Fields(out, "TunnelPolicy")("auto_on", v.autoOn)("except", v.except);
}
void render(std::string& out, const Proto::Policies& v) { Fields(out, "Policies")("policies", v.policies); }
void render(std::string& out, const Proto::Material& v) {
  Fields(out, "Material")("local_private", v.localPrivate)("local_public", v.localPublic)(
      "remote_private", v.remotePrivate)("remote_public", v.remotePublic)("local_address", v.localAddress)(
      "remote_address", v.remoteAddress)("remote_port", v.remotePort)("preshared", v.preshared);
}
// A DnsOverride is written like a case rather than a record: "System", or "Tunnel(" around its
// tunnel. The else path relies on tunnel holding a value whenever isSystem() is false.
void render(std::string& out, const Proto::DnsOverride& v) {
  if (v.isSystem()) {
    out += "System";
    return;
  }
  out += "Tunnel(";
  render(out, *v.tunnel);
  out += ")";
}
void render(std::string& out, const Proto::Collision& v) {
  Fields(out, "Collision")("range", v.range)("against", v.against)("kind", v.kind);
}
void render(std::string& out, const Proto::Warning& v) {
  Fields(out, "Warning")("kind", v.kind)("other", v.other)("figure", v.figure)("instead", v.instead);
}
void render(std::string& out, const Proto::Sample& v) {
  Fields(out, "Sample")("at", v.at)("rx_bytes", v.rxBytes)("tx_bytes", v.txBytes);
}
// Every optional field prints None or Some(...), so absent values still show their key.
void render(std::string& out, const Proto::TunnelState& v) {
  Fields(out, "TunnelState")("name", v.name)("slot", v.slot)("label", v.label)("desired_up", v.desiredUp)(
      "actually_up", v.actuallyUp)("reason", v.reason)("policy_up", v.policyUp)("auto_on", v.autoOn)(
      "allowed_ips", v.allowedIps)("default_route", v.defaultRoute)("default_route_held_by", v.defaultRouteHeldBy)(
      "collisions", v.collisions)("warnings", v.warnings)("dns_overridden_by", v.dnsOverriddenBy)(
      "dns_held", v.dnsHeld)("pre_up_failed", v.preUpFailed)("last_handshake_age_secs", v.lastHandshakeAgeSecs)(
      "latency_ms", v.latencyMs)("loss_permil", v.lossPermil)("rx_bytes", v.rxBytes)("tx_bytes", v.txBytes)(
      "up_since", v.upSince)("issued", v.issued);
}
void render(std::string& out, const Proto::State& v) {
  Fields(out, "State")("updated_at", v.updatedAt)("daemon_version", v.daemonVersion)("network", v.network)(
      "ssid", v.ssid)("cpu_ms", v.cpuMs)("tunnels", v.tunnels);
}
void render(std::string& out, const Proto::Renewal& v) {
  Fields(out, "Renewal")("legs", v.legs)("from", v.from)("days", v.days);
}
void render(std::string& out, const Proto::Seen& v) {
  Fields(out, "Seen")("tx", v.tx)("amount", v.amount)("from", v.from)("at_block", v.atBlock)("chain", v.chain)("link",
                                                                                                               v.link);
}
void render(std::string& out, const Proto::Issued& v) {
  Fields(out, "Issued")("id", v.id)("region", v.region)("region_label", v.regionLabel)("term_ends_at", v.termEndsAt)(
      "term_days", v.termDays)("legs", v.legs)("renewal", v.renewal)("private_dns", v.privateDns)("dns", v.dns)(
      "allow", v.allow)("block", v.block)("paid", v.paid);
}
void render(std::string& out, const Proto::Region& v) {
  Fields(out, "Region")("code", v.code)("label", v.label)("lat", v.lat)("lon", v.lon)("callout", v.callout)(
      "sale", v.sale)("closing", v.closing)("costly", v.costly);
}
void render(std::string& out, const Proto::TermOffer& v) { Fields(out, "TermOffer")("days", v.days)("price", v.price); }
void render(std::string& out, const Proto::DnsKind& v) {
  Fields(out, "DnsKind")("code", v.code)("label", v.label)("on", v.on);
}
void render(std::string& out, const Proto::Token& v) {
  Fields(out, "Token")("code", v.code)("label", v.label)("contract", v.contract);
}
void render(std::string& out, const Proto::Wallet& v) {
  Fields(out, "Wallet")("chain", v.chain)("label", v.label)("fee", v.fee)("fee_unit", v.feeUnit)(
      "fee_worth", v.feeWorth)("tokens", v.tokens);
}
void render(std::string& out, const Proto::Offer& v) {
  Fields(out, "Offer")("regions", v.regions)("term_days", v.termDays)("price", v.price)("terms", v.terms)(
      "legs", v.legs)("dns", v.dns)("wallets", v.wallets)("crypto_link", v.cryptoLink)("promotions_link",
                                                                                       v.promotionsLink);
}

// The visitor: one call operator per response alternative, each writing into the shared out.
// std::visit will not compile unless every alternative has an overload here.
struct ResponseRenderer {
  std::string& out;
  void operator()(const Proto::Responses::Networks& r) { Fields(out, "Networks")("networks", r.networks); }
  // Status wraps its state in parentheses like a tuple case, without a key, so the whole state
  // record follows directly.
  void operator()(const Proto::Responses::Status& r) {
    out += "Status(";
    render(out, r.state);
    out += ")";
  }
  void operator()(const Proto::Responses::Policies& r) { Fields(out, "Policies")("policies", r.policies); }
  void operator()(const Proto::Responses::Network& r) { Fields(out, "Network")("network", r.network); }
  void operator()(const Proto::Responses::History& r) { Fields(out, "History")("samples", r.samples); }
  void operator()(const Proto::Responses::Config& r) { Fields(out, "Config")("config", r.config); }
  void operator()(const Proto::Responses::Keypair& r) { Fields(out, "Keypair")("material", r.material); }
  void operator()(const Proto::Responses::Offer& r) { Fields(out, "Offer")("offer", r.offer); }
  void operator()(const Proto::Responses::Absent& r) { Fields(out, "Absent")("tunnels", r.tunnels); }
  void operator()(const Proto::Responses::Account& r) { Fields(out, "Account")("account", r.account); }
  void operator()(const Proto::Responses::Denominated& r) { Fields(out, "Denominated")("amount", r.amount); }
  void operator()(const Proto::Responses::Gas& r) { Fields(out, "Gas")("amount", r.amount)("covers", r.covers); }
  void operator()(const Proto::Responses::Confirmations& r) {
    Fields(out, "Confirmations")("done", r.done)("needed", r.needed)("takes_secs", r.takesSecs);
  }
  void operator()(const Proto::Responses::Held& r) { Fields(out, "Held")("amount", r.amount)("covers", r.covers); }
  void operator()(const Proto::Responses::Hooks& r) { Fields(out, "Hooks")("hooks", r.hooks); }
  void operator()(const Proto::Responses::Clashes& r) { Fields(out, "Clashes")("collisions", r.collisions); }
  void operator()(const Proto::Responses::Error& r) { Fields(out, "Error")("message", r.message); }
  // Ok has no fields, so only its name is written.
  void operator()(const Proto::Responses::Ok&) { out += "Ok"; }
};

}  // namespace

std::string debug(const Proto::Response& response) {
  std::string out;
  // The cast lets std::visit see the response as its variant type.
  std::visit(ResponseRenderer{out}, static_cast<const Proto::Response::variant&>(response));
  return out;
}

}  // namespace cli
