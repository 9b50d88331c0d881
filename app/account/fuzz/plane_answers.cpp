// The control plane's answers come from the network. Whatever bytes they
// hold, the readers answer without crashing or exhausting the stack, and
// a record they hand back is one the protocol's writer can write.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "account/plane_answers.hpp"
#include "account/plane_json.hpp"
#include "fuzz/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const std::string_view name : {"challenge", "session", "account"}) {
    if (const auto text = readText(name, input))
      fuzz::require(nestsWithin(input, planeAnswerDepth), "a text comes only from an answer of bounded depth", input);
  }
  if (const auto issuing = readIssuing(input))
    fuzz::require(Proto::encode(issuing->issued).has_value(), "an issued record read can be written", input);
  if (const auto listed = readListed(input)) {
    for (const auto& issued : *listed)
      fuzz::require(Proto::encode(issued).has_value(), "a listed record read can be written", input);
  }
  return 0;
}
