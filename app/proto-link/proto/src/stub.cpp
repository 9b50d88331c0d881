// Temporary bodies so the library links while the coding is written.
#include "proto/proto.hpp"

namespace Proto {
namespace {
// Every coding entry point below returns this failure, and its empty path makes describe() give
// the message alone.
Failure pending() { return Failure{"not implemented yet", {}}; }
}  // namespace

// Appends the path in backticks only when one is set: message "bad" with path "result" gives "bad
// (at `result`)", and an empty path gives just "bad".
std::string Failure::describe() const { return path.empty() ? message : message + " (at `" + path + "`)"; }
bool sameText(std::string_view a, std::string_view b) { return a == b; }
std::string Place::words() const { return {}; }
bool Place::same(const Place&) const { return false; }
void TunnelPolicy::addException(const Place&) {}
std::string TunnelState::title() const { return name; }
bool TunnelState::wanted() const { return false; }
bool TunnelState::raising() const { return false; }
// Visiting the variant reaches whichever alternative is held and returns that alternative's `wire`
// member, so the name always follows the active alternative; Response below works the same way.
std::string_view Request::wireName() const { return std::visit([](const auto& r) { return r.wire; }, *this); }
std::string_view Response::wireName() const { return std::visit([](const auto& r) { return r.wire; }, *this); }
std::string_view wireName(Force) { return {}; }
std::string_view wireName(Confidence) { return {}; }
std::string_view wireName(Reason) { return {}; }
std::string_view wireName(CollisionKind) { return {}; }
std::string_view wireName(WarningKind) { return {}; }
std::string_view wireName(DnsHeld) { return {}; }
std::string_view wireName(Sale) { return {}; }

// For each type named, expands to a decode<T> specialisation and an encode overload, both
// returning the pending failure without looking at their input.
#define STUB(T)                                                                                    \
  template <> Result<T> decode<T>(std::string_view, Rules) { return std::unexpected(pending()); } \
  Result<std::string> encode(const T&) { return std::unexpected(pending()); }
STUB(NetworkFingerprint) STUB(Place) STUB(TunnelPolicy) STUB(Policies) STUB(Force) STUB(Confidence)
STUB(Override) STUB(Overrides) STUB(Secret) STUB(Material) STUB(Renewal) STUB(Seen) STUB(Issued)
STUB(Reason) STUB(CollisionKind) STUB(WarningKind) STUB(DnsHeld) STUB(DnsOverride) STUB(Collision)
STUB(Warning) STUB(Sample) STUB(TunnelState) STUB(State) STUB(Sale) STUB(Region) STUB(TermOffer)
STUB(DnsKind) STUB(Token) STUB(Wallet) STUB(Offer) STUB(QuoteAsk) STUB(Quote) STUB(Payment)

Result<std::string> encodeRequest(const Request&) { return std::unexpected(pending()); }
Result<Response> decodeResponse(std::string_view) { return std::unexpected(pending()); }
Result<Request> decodeRequest(std::string_view) { return std::unexpected(pending()); }
Result<std::string> encodeResponse(const Response&) { return std::unexpected(pending()); }
namespace Tool {
Result<std::string> encodeRequest(const Request&) { return std::unexpected(pending()); }
Result<Response> decodeResponse(std::string_view) { return std::unexpected(pending()); }
}  // namespace Tool
}  // namespace Proto

// Hashes a Secret by the text from value(), so Secrets holding equal text fall in the same bucket
// of an unordered container.
std::size_t std::hash<Proto::Secret>::operator()(const Proto::Secret& s) const noexcept {
  return std::hash<std::string>{}(s.value());
}
