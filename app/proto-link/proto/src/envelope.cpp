// The envelopes: requests tagged by "command", replies tagged by "result".
#include "proto/envelope.hpp"

#include <algorithm>

#include "proto/status_read.hpp"
#include "members.hpp"

namespace Proto {

// Request is a variant whose cases each carry a static `wire` name. The visit returns the active
// case's name. encodeRequest writes that name after "command", and dispatch compares it against
// the tag when reading.
std::string_view Request::wireName() const {
  return std::visit([](const auto& request) { return request.wire; }, static_cast<const variant&>(*this));
}

// Works the same way for replies: the active case's wire name, which encodeResponse writes after
// "result".
std::string_view Response::wireName() const {
  return std::visit([](const auto& response) { return response.wire; }, static_cast<const variant&>(*this));
}

namespace coding {
namespace {
using N = Need;
namespace Q = Requests;
namespace A = Responses;

// --- Each case's members beside its tag, declared once per case: a
// request's arguments after "command", a reply's members after "result",
// written in table order. A case without members has no table; a `status`
// reply's members are the status record's own.

template <class T>
constexpr std::nullptr_t table = nullptr;

// The first argument of each specialization is the name handed to Record, and the members follow
// in the order writeMembers emits them. The primary `table` is a nullptr_t, so a case that has
// members but no specialization fails to compile where `members` calls `.writeMembers` or `.read`
// on it.
template <>
const Record table<Q::SetOverride>{"SetOverride", member("tunnel", N::required, &Q::SetOverride::tunnel),
                                   member("force", N::required, &Q::SetOverride::force)};
template <>
const Record table<Q::ClearOverride>{"Request", member("tunnel", N::required, &Q::ClearOverride::tunnel)};
template <>
const Record table<Q::RememberNetworks>{"RememberNetworks",
                                        member("networks", N::required, &Q::RememberNetworks::networks)};
template <>
const Record table<Q::SetPolicy>{"SetPolicy", member("tunnel", N::required, &Q::SetPolicy::tunnel),
                                 member("policy", N::required, &Q::SetPolicy::policy)};
template <>
const Record table<Q::AddTunnel>{"AddTunnel", member("name", N::required, &Q::AddTunnel::name),
                                 member("config", N::required, &Q::AddTunnel::config),
                                 member("remote", N::optional, &Q::AddTunnel::remote)};
template <>
const Record table<Q::ReadConfig>{"Request", member("tunnel", N::required, &Q::ReadConfig::tunnel)};
template <>
const Record table<Q::ReadRemoteConfig>{"Request", member("tunnel", N::required, &Q::ReadRemoteConfig::tunnel)};
template <>
const Record table<Q::WriteRemoteConfig>{"Request", member("tunnel", N::required, &Q::WriteRemoteConfig::tunnel),
                                         member("config", N::required, &Q::WriteRemoteConfig::config)};
template <>
const Record table<Q::WriteConfig>{"Request", member("tunnel", N::required, &Q::WriteConfig::tunnel),
                                   member("config", N::required, &Q::WriteConfig::config)};
template <>
const Record table<Q::RemoveTunnel>{"Request", member("tunnel", N::required, &Q::RemoveTunnel::tunnel)};
template <>
const Record table<Q::SetLabel>{"SetLabel", member("tunnel", N::required, &Q::SetLabel::tunnel),
                                member("label", N::presentNullable, &Q::SetLabel::label)};
template <>
const Record table<Q::SetSsid>{"SetSsid", member("ssid", N::presentNullable, &Q::SetSsid::ssid)};
template <>
const Record table<Q::Watching>{"Watching", member("on", N::required, &Q::Watching::on)};
template <>
const Record table<Q::StandDown>{"StandDown", member("down", N::required, &Q::StandDown::down)};
template <>
const Record table<Q::History>{"History", member("tunnel", N::required, &Q::History::tunnel),
                               member("window_secs", N::required, &Q::History::windowSecs)};
template <>
const Record table<Q::ReadHooks>{"Request", member("tunnel", N::required, &Q::ReadHooks::tunnel)};
template <>
const Record table<Q::WriteHooks>{"Request", member("tunnel", N::required, &Q::WriteHooks::tunnel),
                                  member("hooks", N::required, &Q::WriteHooks::hooks)};
template <>
const Record table<Q::InstallIssued>{"InstallIssued", member("config", N::required, &Q::InstallIssued::config),
                                     member("issued", N::required, &Q::InstallIssued::issued)};
template <>
const Record table<Q::KeepIssued>{"KeepIssued", member("issued", N::required, &Q::KeepIssued::issued)};
template <>
const Record table<Q::Denominate>{"Denominate", member("token", N::required, &Q::Denominate::token),
                                  member("owed", N::required, &Q::Denominate::owed)};
template <>
const Record table<Q::GasBalance>{"GasBalance", member("chain", N::required, &Q::GasBalance::chain),
                                  member("address", N::required, &Q::GasBalance::address)};
template <>
const Record table<Q::Confirmations>{"Confirmations", member("chain", N::required, &Q::Confirmations::chain),
                                     member("tx", N::required, &Q::Confirmations::tx),
                                     member("at_block", N::defaulted, &Q::Confirmations::atBlock)};
template <>
const Record table<Q::Balance>{
    "Balance", member("chain", N::required, &Q::Balance::chain), member("token", N::required, &Q::Balance::token),
    member("address", N::required, &Q::Balance::address), member("owed", N::required, &Q::Balance::owed)};
template <>
const Record table<Q::WritePrivacy>{"WritePrivacy",
                                    member("tunnel", N::required, &Q::WritePrivacy::tunnel),
                                    member("legs", N::required, &Q::WritePrivacy::legs),
                                    member("private_dns", N::defaulted, &Q::WritePrivacy::privateDns),
                                    member("dns", N::required, &Q::WritePrivacy::dns),
                                    member("allow", N::defaulted, &Q::WritePrivacy::allow),
                                    member("block", N::defaulted, &Q::WritePrivacy::block)};

template <>
const Record table<A::Networks>{"Networks", member("networks", N::required, &A::Networks::networks)};
template <>
const Record table<A::Policies>{"Policies", member("policies", N::required, &A::Policies::policies)};
// This member is marked presentNullable, while Account's member is marked optional. What each Need
// permits is decided by the Record.
template <>
const Record table<A::Network>{"Network", member("network", N::presentNullable, &A::Network::network)};
template <>
const Record table<A::History>{"History", member("samples", N::required, &A::History::samples)};
template <>
const Record table<A::Config>{"Config", member("config", N::required, &A::Config::config)};
template <>
const Record table<A::Keypair>{"Keypair", member("material", N::required, &A::Keypair::material)};
template <>
const Record table<A::Offer>{"Offer", member("offer", N::required, &A::Offer::offer)};
template <>
const Record table<A::Absent>{"Absent", member("tunnels", N::required, &A::Absent::tunnels)};
template <>
const Record table<A::Account>{"Account", member("account", N::optional, &A::Account::account)};
template <>
const Record table<A::Denominated>{"Denominated", member("amount", N::required, &A::Denominated::amount)};
template <>
const Record table<A::Gas>{"Response", member("amount", N::required, &A::Gas::amount),
                           member("covers", N::required, &A::Gas::covers)};
template <>
const Record table<A::Confirmations>{"Confirmations", member("done", N::required, &A::Confirmations::done),
                                     member("needed", N::required, &A::Confirmations::needed),
                                     member("takes_secs", N::required, &A::Confirmations::takesSecs)};
template <>
const Record table<A::Held>{"Response", member("amount", N::required, &A::Held::amount),
                            member("covers", N::required, &A::Held::covers)};
template <>
const Record table<A::Hooks>{"Hooks", member("hooks", N::required, &A::Hooks::hooks)};
template <>
const Record table<A::Clashes>{"Clashes", member("collisions", N::required, &A::Clashes::collisions)};
template <>
const Record table<A::Error>{"Error", member("message", N::required, &A::Error::message)};

// A Status has no table. Its state's members are written straight into the same object, so they
// sit beside the "result" tag. An empty case writes nothing, so the object holds only the tag.
template <class T>
void members(Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, A::Status>) writeMembers(w, v.state);
  else if constexpr (!std::is_empty_v<T>) table<T>.writeMembers(w, v);
}

// For an empty case, the object's other keys are never looked at, and the read succeeds whatever
// else the object holds. A Status is read into `v.state` by the status record's own reader.
template <class T>
bool members(Reader& r, const json::Value& o, T& v) {
  if constexpr (std::is_same_v<T, A::Status>) return read(r, o, v.state);
  else if constexpr (std::is_empty_v<T>) return true;
  else return table<T>.read(r, o, v);
}

// Tries each case of `Variant` in order; the one whose wire name equals
// `name` is read with `readCase`. False when no case matches.
template <class Variant, std::size_t I = 0, class F>
bool dispatch(std::string_view name, Variant& out, F&& readCase, bool& matched) {
  // Walks the alternatives at compile time, one index per instantiation, so each comparison is
  // against a known case's `wire`.
  if constexpr (I < std::variant_size_v<Variant>) {
    using Case = std::variant_alternative_t<I, Variant>;
    // The first alternative in variant order whose name matches wins. If two cases shared a wire
    // name, only the earlier one could ever be read.
    if (name == Case::wire) {
      matched = true;
      // The case is value-initialized before reading, so members the table leaves unread keep
      // their defaults. This needs every case to be default-constructible.
      Case value{};
      // On a failed read, `matched` stays true and `out` is left as it was. The caller then
      // reports the reader's fault rather than an unknown tag.
      if (!readCase(value)) return false;
      // The case is placed by index, not by type, so the intended alternative is chosen even if
      // two alternatives share a C++ type.
      out.template emplace<I>(std::move(value));
      return true;
    }
    return dispatch<Variant, I + 1>(name, out, std::forward<F>(readCase), matched);
  } else {
    // Reached only after every alternative's name has been compared without a match.
    matched = false;
    return false;
  }
}

// The message becomes the parser's text followed by " at line L column C" from json::position. The
// second Failure field is left empty because a parse fault has no member path.
Failure parseFailure(std::string_view line, const json::ParseError& error) {
  return Failure{error.message + json::position(line, error.offset), {}};
}

// The app's reading of an envelope: the tag, then the case's members.
template <class Envelope, class F>
Result<Envelope> decodeApp(std::string_view line, std::string_view tagKey, std::string_view typeName, F&& readCase) {
  auto parsed = json::parse(line);
  if (!parsed) return std::unexpected(parseFailure(line, parsed.error()));
  // The Reader collects the first fault under the app's rules. Every early return below hands back
  // `reader.failure()`, so the fault must be recorded on the reader first.
  Reader reader(Rules::app);
  const json::Value& object = *parsed;
  if (object.kind != json::Kind::object) {
    reader.wrongType(object, "", "an object");
    return std::unexpected(reader.failure());
  }
  const json::Value* tag = nullptr;
  // Every member is scanned, not just up to the first tag, so a second tag anywhere in the object
  // is reported as a duplicate.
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
    // The tag key is pushed before wrongType so the fault is reported under that key. An empty
    // name would point it at the object itself.
    reader.push(std::string(tagKey));
    reader.wrongType(*tag, "", "text");
    return std::unexpected(reader.failure());
  }
  Envelope out;
  bool matched = false;
  bool ok = dispatch<typename Envelope::variant>(
      tag->text, out, [&](auto& value) { return readCase(reader, object, value); }, matched);
  // This is checked before `ok` because dispatch also returns false when nothing matches. For
  // example, {"command":"Fly"} gives "unknown Request: Fly" with "command" as its path.
  if (!matched)
    return std::unexpected(Failure{"unknown " + std::string(typeName) + ": " + tag->text, std::string(tagKey)});
  if (!ok) return std::unexpected(reader.failure());
  return out;
}

// The tool's reading of a reply. Faults of the envelope itself carry their
// position; faults in a known kind's members do not.
Result<Response> decodeTool(std::string_view line) {
  auto parsed = json::parse(line);
  if (!parsed) return std::unexpected(parseFailure(line, parsed.error()));
  const json::Value& object = *parsed;
  // Builds a failure whose message ends with the line and column of `offset`, for faults in the
  // envelope itself.
  auto at = [&](std::string message, std::size_t offset) {
    return std::unexpected(Failure{std::move(message) + json::position(line, offset), {}});
  };
  if (object.kind != json::Kind::object)
    return at("invalid type: " + Reader::found(object) + ", expected internally tagged enum Response", object.end);
  // These are the tags the tool accepts. The list is used both to reject an unknown tag and to
  // build the message that names the allowed variants.
  static const std::vector<std::string_view> names = {
      "networks", "status",      "policies", "network",       "history", "config", "keypair", "offer", "absent",
      "account",  "denominated", "gas",      "confirmations", "held",    "hooks",  "clashes", "ok",    "error"};
  const json::Value* tag = nullptr;
  // The type and name of the first `result` are checked as soon as it is met. A bad first tag is
  // therefore reported before any later duplicate, and the duplicate's position is its key's end.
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
  // Faults found while reading a known case's members go through this Reader, so they carry no
  // position.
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

// The tag is always written first, then the case's members in table order. The comma joins two
// writer calls that run left to right.
Result<std::string> encodeRequest(const Request& request) {
  coding::Writer w;
  w.beginObject();
  w.key("command"), w.text(request.wireName());
  std::visit([&](const auto& value) { coding::members(w, value); }, static_cast<const Request::variant&>(request));
  w.endObject();
  // The Writer's finish yields either the finished text or a failure.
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

// Uses the app's rules. "Request" is the word that appears in unknown-tag messages.
Result<Request> decodeRequest(std::string_view line) {
  return coding::decodeApp<Request>(
      line, "command", "Request",
      [](coding::Reader& r, const json::Value& o, auto& value) { return coding::members(r, o, value); });
}

namespace {

// The app keeps of a status what its views show (keepShownTexts), cut here
// on the reading thread rather than wherever the report goes.
Result<Response> kept(Result<Response> response) {
  // Only a successfully read status is trimmed. Faults and every other kind of reply pass through
  // unchanged.
  if (response) {
    if (auto* status = std::get_if<Responses::Status>(&static_cast<Response::variant&>(*response)))
      keepShownTexts(status->state);
  }
  return response;
}

}  // namespace

Result<Response> decodeResponse(std::string_view line) {
  // The status-specific reader is tried first. When it yields nothing, the line goes through the
  // general tag-and-members path, and its result is trimmed by `kept` as well.
  if (auto status = readStatusReply(line, Rules::app)) return kept(std::move(*status));
  return kept(decodeResponseGenerally(line, Rules::app));
}

namespace {

// A record of an earlier list made ready for the next tunnel: as made anew,
// but with the room its addresses took, which most tunnels fill alike.
void renew(TunnelState& tunnel) {
  // The address list is moved out, cleared and moved back, so its allocated capacity survives the
  // reset: moving a vector keeps its buffer, and clear keeps its capacity. Every other field
  // returns to its default.
  std::vector<std::string> addresses = std::move(tunnel.allowedIps);
  addresses.clear();
  tunnel = TunnelState{};
  tunnel.allowedIps = std::move(addresses);
}

}  // namespace

// `reuse` donates records from an earlier reply, and `tunnelsNear` is a capacity hint. When the
// status reader declines the line, the donated records are dropped together with `status`.
Result<Response> decodeResponse(std::string& line, std::size_t tunnelsNear, std::vector<TunnelState> reuse) {
  Responses::Status status;
  std::vector<TunnelState>& tunnels = status.state.tunnels;
  tunnels = std::move(reuse);
  tunnels.reserve(tunnelsNear);
  std::size_t read = 0;
  // Hands out the next tunnel record. It renews a donated record while any remain and appends a
  // fresh one once they run out; `read` counts the records handed out. For example, reusing 5
  // records for a reply listing 3 tunnels renews 3 and the erase below drops 2, while a reply
  // listing 7 renews 5 and appends 2.
  const TunnelSlot slot = [&]() -> TunnelState& {
    if (read == tunnels.size()) tunnels.emplace_back();
    else renew(tunnels[read]);
    // An append can reallocate `tunnels`. A reference from an earlier call must not be used after
    // a later call.
    return tunnels[read++];
  };
  if (readStatusReplyInto(line, Rules::app, status.state, slot)) {
    // Drops donated records that this reply did not use, so the list holds exactly the tunnels
    // that were read.
    tunnels.erase(tunnels.begin() + static_cast<std::ptrdiff_t>(read), tunnels.end());
    return kept(Response(std::move(status)));
  }
  return kept(decodeResponseGenerally(line, Rules::app));
}

// The tool's rules use decodeTool, whose envelope faults carry positions. Every other rule set
// reads through decodeApp with the "result" tag.
Result<Response> decodeResponseGenerally(std::string_view line, Rules rules) {
  if (rules == Rules::tool) return coding::decodeTool(line);
  return coding::decodeApp<Response>(
      line, "result", "Response",
      [](coding::Reader& r, const json::Value& o, auto& value) { return coding::members(r, o, value); });
}

namespace Tool {

// One writer serves both programs: it already writes "command" first, the
// arguments in table order, compactly, with the tool's escapes.
Result<std::string> encodeRequest(const Request& request) { return Proto::encodeRequest(request); }

// Unlike the app's decodeResponse, the status is not trimmed by keepShownTexts here.
Result<Response> decodeResponse(std::string_view line) {
  if (auto status = readStatusReply(line, Rules::tool)) return std::move(*status);
  return coding::decodeTool(line);
}

}  // namespace Tool
}  // namespace Proto
