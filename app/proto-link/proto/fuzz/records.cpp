// Every record reader, under both rule sets, on the same input: records
// also arrive bare, from the control plane and inside other replies. A
// record that reads must write, read back under the same rules and write
// again to the same text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.hpp"
#include "proto/proto.hpp"

namespace {

template <class T>
void roundTrip(std::string_view input) {
  for (Proto::Rules rules : {Proto::Rules::app, Proto::Rules::tool}) {
    auto value = Proto::decode<T>(input, rules);
    if (!value) {
      fuzz::require(!value.error().message.empty(), "a refused record says why", input);
      continue;
    }
    auto text = Proto::encode(*value);
    fuzz::require(text.has_value(), "a record that was read writes", input);
    auto again = Proto::decode<T>(*text, rules);
    fuzz::require(again.has_value(), "a written record reads back", input);
    auto twice = Proto::encode(*again);
    fuzz::require(twice && *twice == *text, "a written record reads back to the same text", input);
  }
}

template <class... T>
void all(std::string_view input) {
  (roundTrip<T>(input), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Proto;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  all<NetworkFingerprint, Place, TunnelPolicy, Policies, Force, Confidence, Override, Overrides, Secret, Material,
      Renewal, Seen, Issued, Reason, CollisionKind, WarningKind, DnsHeld, DnsOverride, Collision, Warning, Sample,
      TunnelState, State, Sale, Region, TermOffer, DnsKind, Token, Wallet, Offer, QuoteAsk, Quote, Payment>(input);
  return 0;
}
