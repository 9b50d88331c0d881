// The envelopes: requests tagged by "command", replies tagged by "result".
#include "proto/envelope.hpp"

#include <algorithm>

#include "proto/status_read.hpp"
#include "records.hpp"

namespace Proto {

std::string_view Request::wireName() const {
  return std::visit([](const auto& request) { return request.wire; }, static_cast<const variant&>(*this));
}

std::string_view Response::wireName() const {
  return std::visit([](const auto& response) { return response.wire; }, static_cast<const variant&>(*this));
}

namespace coding {
namespace {
using N = Need;
namespace Q = Requests;
namespace A = Responses;

// --- Request arguments, written in table order after "command".

void args(Writer& w, const Q::SetOverride& v) { w.key("tunnel"), w.text(v.tunnel); w.key("force"), write(w, v.force); }
void args(Writer& w, const Q::ClearOverride& v) { w.key("tunnel"), w.text(v.tunnel); }
void args(Writer& w, const Q::RememberNetworks& v) { w.key("networks"), writeList(w, v.networks); }
void args(Writer& w, const Q::SetPolicy& v) { w.key("tunnel"), w.text(v.tunnel); w.key("policy"), write(w, v.policy); }
void args(Writer& w, const Q::AddTunnel& v) {
  w.key("name"), w.text(v.name);
  w.key("config"), write(w, v.config);
  w.key("remote"), w.optional(v.remote, [](Writer& wr, const Secret& s) { write(wr, s); });
}
void args(Writer& w, const Q::ReadConfig& v) { w.key("tunnel"), w.text(v.tunnel); }
void args(Writer& w, const Q::ReadRemoteConfig& v) { w.key("tunnel"), w.text(v.tunnel); }
void args(Writer& w, const Q::WriteRemoteConfig& v) { w.key("tunnel"), w.text(v.tunnel); w.key("config"), write(w, v.config); }
void args(Writer& w, const Q::WriteConfig& v) { w.key("tunnel"), w.text(v.tunnel); w.key("config"), write(w, v.config); }
void args(Writer& w, const Q::RemoveTunnel& v) { w.key("tunnel"), w.text(v.tunnel); }
void args(Writer& w, const Q::SetLabel& v) { w.key("tunnel"), w.text(v.tunnel); w.key("label"), w.optionalText(v.label); }
void args(Writer& w, const Q::SetSsid& v) { w.key("ssid"), w.optionalText(v.ssid); }
void args(Writer& w, const Q::Watching& v) { w.key("on"), w.flag(v.on); }
void args(Writer& w, const Q::StandDown& v) { w.key("down"), w.flag(v.down); }
void args(Writer& w, const Q::History& v) { w.key("tunnel"), w.text(v.tunnel); w.key("window_secs"), w.number(v.windowSecs); }
void args(Writer& w, const Q::ReadHooks& v) { w.key("tunnel"), w.text(v.tunnel); }
void args(Writer& w, const Q::WriteHooks& v) { w.key("tunnel"), w.text(v.tunnel); w.key("hooks"), write(w, v.hooks); }
void args(Writer& w, const Q::InstallIssued& v) { w.key("config"), write(w, v.config); w.key("issued"), write(w, v.issued); }
void args(Writer& w, const Q::KeepIssued& v) { w.key("issued"), write(w, v.issued); }
void args(Writer& w, const Q::Denominate& v) { w.key("token"), w.text(v.token); w.key("owed"), w.texts(v.owed); }
void args(Writer& w, const Q::GasBalance& v) { w.key("chain"), w.text(v.chain); w.key("address"), w.text(v.address); }
void args(Writer& w, const Q::Confirmations& v) {
  w.key("chain"), w.text(v.chain);
  w.key("tx"), w.text(v.tx);
  w.key("at_block"), w.number(v.atBlock);
}
void args(Writer& w, const Q::Balance& v) {
  w.key("chain"), w.text(v.chain);
  w.key("token"), w.text(v.token);
  w.key("address"), w.text(v.address);
  w.key("owed"), w.text(v.owed);
}
void args(Writer& w, const Q::WritePrivacy& v) {
  w.key("tunnel"), w.text(v.tunnel);
  w.key("legs"), w.number(v.legs);
  w.key("private_dns"), w.flag(v.privateDns);
  w.key("dns"), w.texts(v.dns);
  w.key("allow"), w.texts(v.allow);
  w.key("block"), w.texts(v.block);
}
template <class T>
  requires(std::is_empty_v<T>)
void args(Writer&, const T&) {}

// --- Request arguments, read by the app's rules.

bool args(Reader& r, const json::Value& o, Q::SetOverride& v) {
  return r.record(o, "SetOverride", {{"tunnel", N::required, [&](auto& x) { return r.text(x, v.tunnel); }},
                                     {"force", N::required, [&](auto& x) { return read(r, x, v.force); }}});
}
bool tunnelOnly(Reader& r, const json::Value& o, std::string& tunnel) {
  return r.record(o, "Request", {{"tunnel", N::required, [&](auto& x) { return r.text(x, tunnel); }}});
}
bool args(Reader& r, const json::Value& o, Q::ClearOverride& v) { return tunnelOnly(r, o, v.tunnel); }
bool args(Reader& r, const json::Value& o, Q::ReadConfig& v) { return tunnelOnly(r, o, v.tunnel); }
bool args(Reader& r, const json::Value& o, Q::ReadRemoteConfig& v) { return tunnelOnly(r, o, v.tunnel); }
bool args(Reader& r, const json::Value& o, Q::RemoveTunnel& v) { return tunnelOnly(r, o, v.tunnel); }
bool args(Reader& r, const json::Value& o, Q::ReadHooks& v) { return tunnelOnly(r, o, v.tunnel); }
bool args(Reader& r, const json::Value& o, Q::RememberNetworks& v) {
  return r.record(o, "RememberNetworks", {{"networks", N::required, [&](auto& x) { return readList(r, x, v.networks); }}});
}
bool args(Reader& r, const json::Value& o, Q::SetPolicy& v) {
  return r.record(o, "SetPolicy", {{"tunnel", N::required, [&](auto& x) { return r.text(x, v.tunnel); }},
                                   {"policy", N::required, [&](auto& x) { return read(r, x, v.policy); }}});
}
bool args(Reader& r, const json::Value& o, Q::AddTunnel& v) {
  return r.record(o, "AddTunnel", {{"name", N::required, [&](auto& x) { return r.text(x, v.name); }},
                                   {"config", N::required, [&](auto& x) { return read(r, x, v.config); }},
                                   {"remote", N::optional, [&](auto& x) { return readInto(r, x, v.remote); }}});
}
template <class T>
bool tunnelAndSecret(Reader& r, const json::Value& o, std::string& tunnel, std::string_view key, T& secret) {
  return r.record(o, "Request", {{"tunnel", N::required, [&](auto& x) { return r.text(x, tunnel); }},
                                 {key, N::required, [&](auto& x) { return read(r, x, secret); }}});
}
bool args(Reader& r, const json::Value& o, Q::WriteRemoteConfig& v) { return tunnelAndSecret(r, o, v.tunnel, "config", v.config); }
bool args(Reader& r, const json::Value& o, Q::WriteConfig& v) { return tunnelAndSecret(r, o, v.tunnel, "config", v.config); }
bool args(Reader& r, const json::Value& o, Q::WriteHooks& v) { return tunnelAndSecret(r, o, v.tunnel, "hooks", v.hooks); }
bool args(Reader& r, const json::Value& o, Q::SetLabel& v) {
  return r.record(o, "SetLabel", {{"tunnel", N::required, [&](auto& x) { return r.text(x, v.tunnel); }},
                                  {"label", N::presentNullable, [&](auto& x) { return r.text(x, v.label.emplace()); }}});
}
bool args(Reader& r, const json::Value& o, Q::SetSsid& v) {
  return r.record(o, "SetSsid", {{"ssid", N::presentNullable, [&](auto& x) { return r.text(x, v.ssid.emplace()); }}});
}
bool args(Reader& r, const json::Value& o, Q::Watching& v) {
  return r.record(o, "Watching", {{"on", N::required, [&](auto& x) { return r.flag(x, v.on); }}});
}
bool args(Reader& r, const json::Value& o, Q::StandDown& v) {
  return r.record(o, "StandDown", {{"down", N::required, [&](auto& x) { return r.flag(x, v.down); }}});
}
bool args(Reader& r, const json::Value& o, Q::History& v) {
  return r.record(o, "History", {{"tunnel", N::required, [&](auto& x) { return r.text(x, v.tunnel); }},
                                 {"window_secs", N::required, [&](auto& x) { return r.u64(x, v.windowSecs); }}});
}
bool args(Reader& r, const json::Value& o, Q::InstallIssued& v) {
  return r.record(o, "InstallIssued", {{"config", N::required, [&](auto& x) { return read(r, x, v.config); }},
                                       {"issued", N::required, [&](auto& x) { return read(r, x, v.issued); }}});
}
bool args(Reader& r, const json::Value& o, Q::KeepIssued& v) {
  return r.record(o, "KeepIssued", {{"issued", N::required, [&](auto& x) { return read(r, x, v.issued); }}});
}
bool args(Reader& r, const json::Value& o, Q::Denominate& v) {
  return r.record(o, "Denominate", {{"token", N::required, [&](auto& x) { return r.text(x, v.token); }},
                                    {"owed", N::required, [&](auto& x) { return r.texts(x, v.owed); }}});
}
bool args(Reader& r, const json::Value& o, Q::GasBalance& v) {
  return r.record(o, "GasBalance", {{"chain", N::required, [&](auto& x) { return r.text(x, v.chain); }},
                                    {"address", N::required, [&](auto& x) { return r.text(x, v.address); }}});
}
bool args(Reader& r, const json::Value& o, Q::Confirmations& v) {
  return r.record(o, "Confirmations", {{"chain", N::required, [&](auto& x) { return r.text(x, v.chain); }},
                                       {"tx", N::required, [&](auto& x) { return r.text(x, v.tx); }},
                                       {"at_block", N::defaulted, [&](auto& x) { return r.u64(x, v.atBlock); }}});
}
bool args(Reader& r, const json::Value& o, Q::Balance& v) {
  return r.record(o, "Balance", {{"chain", N::required, [&](auto& x) { return r.text(x, v.chain); }},
                                 {"token", N::required, [&](auto& x) { return r.text(x, v.token); }},
                                 {"address", N::required, [&](auto& x) { return r.text(x, v.address); }},
                                 {"owed", N::required, [&](auto& x) { return r.text(x, v.owed); }}});
}
bool args(Reader& r, const json::Value& o, Q::WritePrivacy& v) {
  return r.record(o, "WritePrivacy", {{"tunnel", N::required, [&](auto& x) { return r.text(x, v.tunnel); }},
                                      {"legs", N::required, [&](auto& x) { return r.u32(x, v.legs); }},
                                      {"private_dns", N::defaulted, [&](auto& x) { return r.flag(x, v.privateDns); }},
                                      {"dns", N::required, [&](auto& x) { return r.texts(x, v.dns); }},
                                      {"allow", N::defaulted, [&](auto& x) { return r.texts(x, v.allow); }},
                                      {"block", N::defaulted, [&](auto& x) { return r.texts(x, v.block); }}});
}
template <class T>
  requires(std::is_empty_v<T>)
bool args(Reader&, const json::Value&, T&) { return true; }

// --- Reply members, written after "result".

void members(Writer& w, const A::Networks& v) { w.key("networks"), writeList(w, v.networks); }
void members(Writer& w, const A::Status& v) { writeMembers(w, v.state); }
void members(Writer& w, const A::Policies& v) { w.key("policies"), write(w, v.policies); }
void members(Writer& w, const A::Network& v) {
  w.key("network"), w.optional(v.network, [](Writer& wr, const NetworkFingerprint& n) { write(wr, n); });
}
void members(Writer& w, const A::History& v) { w.key("samples"), writeList(w, v.samples); }
void members(Writer& w, const A::Config& v) { w.key("config"), write(w, v.config); }
void members(Writer& w, const A::Keypair& v) { w.key("material"), write(w, v.material); }
void members(Writer& w, const A::Offer& v) { w.key("offer"), write(w, v.offer); }
void members(Writer& w, const A::Absent& v) { w.key("tunnels"), writeList(w, v.tunnels); }
void members(Writer& w, const A::Account& v) { w.key("account"), w.optionalText(v.account); }
void members(Writer& w, const A::Denominated& v) { w.key("amount"), w.texts(v.amount); }
void members(Writer& w, const A::Gas& v) { w.key("amount"), w.text(v.amount); w.key("covers"), w.flag(v.covers); }
void members(Writer& w, const A::Confirmations& v) {
  w.key("done"), w.number(v.done);
  w.key("needed"), w.number(v.needed);
  w.key("takes_secs"), w.number(v.takesSecs);
}
void members(Writer& w, const A::Held& v) { w.key("amount"), w.text(v.amount); w.key("covers"), w.flag(v.covers); }
void members(Writer& w, const A::Hooks& v) { w.key("hooks"), write(w, v.hooks); }
void members(Writer& w, const A::Clashes& v) { w.key("collisions"), writeList(w, v.collisions); }
void members(Writer& w, const A::Error& v) { w.key("message"), w.text(v.message); }
void members(Writer&, const A::Ok&) {}

// --- Reply members, read by either program's rules.

bool members(Reader& r, const json::Value& o, A::Networks& v) {
  return r.record(o, "Networks", {{"networks", N::required, [&](auto& x) { return readList(r, x, v.networks); }}});
}
bool members(Reader& r, const json::Value& o, A::Status& v) { return read(r, o, v.state); }
bool members(Reader& r, const json::Value& o, A::Policies& v) {
  return r.record(o, "Policies", {{"policies", N::required, [&](auto& x) { return read(r, x, v.policies); }}});
}
bool members(Reader& r, const json::Value& o, A::Network& v) {
  return r.record(o, "Network", {{"network", N::presentNullable, [&](auto& x) { return readInto(r, x, v.network); }}});
}
bool members(Reader& r, const json::Value& o, A::History& v) {
  return r.record(o, "History", {{"samples", N::required, [&](auto& x) { return readList(r, x, v.samples); }}});
}
bool members(Reader& r, const json::Value& o, A::Config& v) {
  return r.record(o, "Config", {{"config", N::required, [&](auto& x) { return read(r, x, v.config); }}});
}
bool members(Reader& r, const json::Value& o, A::Keypair& v) {
  return r.record(o, "Keypair", {{"material", N::required, [&](auto& x) { return read(r, x, v.material); }}});
}
bool members(Reader& r, const json::Value& o, A::Offer& v) {
  return r.record(o, "Offer", {{"offer", N::required, [&](auto& x) { return read(r, x, v.offer); }}});
}
bool members(Reader& r, const json::Value& o, A::Absent& v) {
  return r.record(o, "Absent", {{"tunnels", N::required, [&](auto& x) { return readList(r, x, v.tunnels); }}});
}
bool members(Reader& r, const json::Value& o, A::Account& v) {
  return r.record(o, "Account", {{"account", N::optional, [&](auto& x) { return r.text(x, v.account.emplace()); }}});
}
bool members(Reader& r, const json::Value& o, A::Denominated& v) {
  return r.record(o, "Denominated", {{"amount", N::required, [&](auto& x) { return r.texts(x, v.amount); }}});
}
template <class T>
bool amountCovers(Reader& r, const json::Value& o, T& v) {
  return r.record(o, "Response", {{"amount", N::required, [&](auto& x) { return r.text(x, v.amount); }},
                                  {"covers", N::required, [&](auto& x) { return r.flag(x, v.covers); }}});
}
bool members(Reader& r, const json::Value& o, A::Gas& v) { return amountCovers(r, o, v); }
bool members(Reader& r, const json::Value& o, A::Held& v) { return amountCovers(r, o, v); }
bool members(Reader& r, const json::Value& o, A::Confirmations& v) {
  return r.record(o, "Confirmations", {{"done", N::required, [&](auto& x) { return r.u64(x, v.done); }},
                                       {"needed", N::required, [&](auto& x) { return r.u64(x, v.needed); }},
                                       {"takes_secs", N::required, [&](auto& x) { return r.u64(x, v.takesSecs); }}});
}
bool members(Reader& r, const json::Value& o, A::Hooks& v) {
  return r.record(o, "Hooks", {{"hooks", N::required, [&](auto& x) { return read(r, x, v.hooks); }}});
}
bool members(Reader& r, const json::Value& o, A::Clashes& v) {
  return r.record(o, "Clashes", {{"collisions", N::required, [&](auto& x) { return readList(r, x, v.collisions); }}});
}
bool members(Reader& r, const json::Value& o, A::Error& v) {
  return r.record(o, "Error", {{"message", N::required, [&](auto& x) { return r.text(x, v.message); }}});
}
bool members(Reader&, const json::Value&, A::Ok&) { return true; }

// Tries each case of `Variant` in order; the one whose wire name equals
// `name` is read with `readCase`. False when no case matches.
template <class Variant, std::size_t I = 0, class F>
bool dispatch(std::string_view name, Variant& out, F&& readCase, bool& matched) {
  if constexpr (I < std::variant_size_v<Variant>) {
    using Case = std::variant_alternative_t<I, Variant>;
    if (name == Case::wire) {
      matched = true;
      Case value{};
      if (!readCase(value)) return false;
      out.template emplace<I>(std::move(value));
      return true;
    }
    return dispatch<Variant, I + 1>(name, out, std::forward<F>(readCase), matched);
  } else {
    matched = false;
    return false;
  }
}

Failure parseFailure(std::string_view line, const json::ParseError& error) {
  return Failure{error.message + json::position(line, error.offset), {}};
}

// The app's reading of an envelope: the tag, then the case's members.
template <class Envelope, class F>
Result<Envelope> decodeApp(std::string_view line, std::string_view tagKey, std::string_view typeName, F&& readCase) {
  auto parsed = json::parse(line);
  if (!parsed) return std::unexpected(parseFailure(line, parsed.error()));
  Reader reader(Rules::app);
  const json::Value& object = *parsed;
  if (object.kind != json::Kind::object) {
    reader.wrongType(object, "", "an object");
    return std::unexpected(reader.failure());
  }
  const json::Value* tag = nullptr;
  for (const auto& member : object.members) {
    if (member.key != tagKey) continue;
    if (tag) {
      reader.duplicate(tagKey);
      return std::unexpected(reader.failure());
    }
    tag = &member.value;
  }
  if (!tag) {
    reader.missing(tagKey);
    return std::unexpected(reader.failure());
  }
  if (tag->kind != json::Kind::string) {
    reader.push(std::string(tagKey));
    reader.wrongType(*tag, "", "text");
    return std::unexpected(reader.failure());
  }
  Envelope out;
  bool matched = false;
  bool ok = dispatch<typename Envelope::variant>(
      tag->text, out, [&](auto& value) { return readCase(reader, object, value); }, matched);
  if (!matched) return std::unexpected(Failure{"unknown " + std::string(typeName) + ": " + tag->text, std::string(tagKey)});
  if (!ok) return std::unexpected(reader.failure());
  return out;
}

// The tool's reading of a reply. Faults of the envelope itself carry their
// position; faults in a known kind's members do not.
Result<Response> decodeTool(std::string_view line) {
  auto parsed = json::parse(line);
  if (!parsed) return std::unexpected(parseFailure(line, parsed.error()));
  const json::Value& object = *parsed;
  auto at = [&](std::string message, std::size_t offset) {
    return std::unexpected(Failure{std::move(message) + json::position(line, offset), {}});
  };
  if (object.kind != json::Kind::object)
    return at("invalid type: " + Reader::found(object) + ", expected internally tagged enum Response", object.end);
  static const std::vector<std::string_view> names = {
      "networks", "status", "policies",      "network", "history", "config",  "keypair", "offer", "absent",
      "account",  "denominated", "gas", "confirmations", "held",  "hooks",   "clashes", "ok",    "error"};
  const json::Value* tag = nullptr;
  for (const auto& member : object.members) {
    if (member.key != "result") continue;
    if (tag) return at("duplicate field `result`", member.keyEnd);
    tag = &member.value;
    if (tag->kind != json::Kind::string)
      return at("invalid type: " + Reader::found(*tag) + ", expected variant identifier", tag->end);
    if (std::find(names.begin(), names.end(), tag->text) == names.end())
      return at(Reader::unknownVariant(tag->text, names), tag->end);
  }
  if (!tag) return at("missing field `result`", object.end);
  Reader reader(Rules::tool);
  Response out;
  bool matched = false;
  bool ok = dispatch<Response::variant>(
      tag->text, out, [&](auto& value) { return members(reader, object, value); }, matched);
  if (!ok) return std::unexpected(reader.failure());
  return out;
}

}  // namespace
}  // namespace coding

Result<std::string> encodeRequest(const Request& request) {
  coding::Writer w;
  w.beginObject();
  w.key("command"), w.text(request.wireName());
  std::visit([&](const auto& value) { coding::args(w, value); }, static_cast<const Request::variant&>(request));
  w.endObject();
  return w.finish();
}

Result<std::string> encodeResponse(const Response& response) {
  coding::Writer w;
  w.beginObject();
  w.key("result"), w.text(response.wireName());
  std::visit([&](const auto& value) { coding::members(w, value); }, static_cast<const Response::variant&>(response));
  w.endObject();
  return w.finish();
}

Result<Request> decodeRequest(std::string_view line) {
  return coding::decodeApp<Request>(line, "command", "Request",
                                    [](coding::Reader& r, const json::Value& o, auto& value) { return coding::args(r, o, value); });
}

Result<Response> decodeResponse(std::string_view line) {
  if (auto status = readStatusReply(line, Rules::app)) return std::move(*status);
  return decodeResponseGenerally(line, Rules::app);
}

Result<Response> decodeResponseGenerally(std::string_view line, Rules rules) {
  if (rules == Rules::tool) return coding::decodeTool(line);
  return coding::decodeApp<Response>(line, "result", "Response",
                                     [](coding::Reader& r, const json::Value& o, auto& value) { return coding::members(r, o, value); });
}

namespace Tool {

// One writer serves both programs: it already writes "command" first, the
// arguments in table order, compactly, with the tool's escapes.
Result<std::string> encodeRequest(const Request& request) { return Proto::encodeRequest(request); }

Result<Response> decodeResponse(std::string_view line) {
  if (auto status = readStatusReply(line, Rules::tool)) return std::move(*status);
  return coding::decodeTool(line);
}

}  // namespace Tool
}  // namespace Proto
