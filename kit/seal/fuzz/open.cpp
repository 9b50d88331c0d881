// The seal opener takes the sealed part of links that anyone can hand over.
// Whatever it is given, it opens to text or refuses; a text it seals opens
// back to the same text and, with any byte of the sealed bytes altered,
// refuses as locked. Crockford symbols decode and encode back to the same
// bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.hpp"
#include "fuzz_keys.hpp"
#include "seal/crockford.hpp"
#include "seal/seal.hpp"
#include "unicode/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static const Seal::Key key = *Seal::key(fuzz::secretBytes());

  auto opened = Seal::open(fuzz::secretBytes(), fuzz::account, input);
  if (opened) fuzz::require(unicode::valid(*opened), "an opened text is UTF-8", input);

  if (auto bytes = Crockford::decode(input)) {
    auto again = Crockford::decode(Crockford::encode(*bytes));
    fuzz::require(again && *again == *bytes, "decoded symbols encode back to the same bytes", input);
  }
  std::span<const std::uint8_t> raw(data, size);
  auto back = Crockford::decode(Crockford::encode(raw));
  fuzz::require(back && std::equal(back->begin(), back->end(), raw.begin(), raw.end()), "encoded bytes decode back",
                input);

  auto sealed = Seal::seal(key, fuzz::account, input);
  bool text = unicode::valid(input);
  fuzz::require(sealed.has_value() == text, "any UTF-8 text seals, nothing else", input);
  if (!sealed || input.empty()) return 0;
  auto unsealed = Seal::unseal(key, fuzz::account, *sealed);
  fuzz::require(unsealed && *unsealed == input, "a sealed text opens to itself", input);
  fuzz::require(!Seal::unseal(key, "0000000000000000000000000000000", *sealed),
                "a sealed text opens for its own account only", input);

  auto bytes = *Crockford::decode(*sealed);
  bytes[size % bytes.size()] ^= static_cast<std::uint8_t>(1u << (size % 8));
  auto altered = Seal::unseal(key, fuzz::account, Crockford::encode(bytes));
  fuzz::require(!altered && altered.error() == Seal::Failure::locked, "an altered sealed text is locked", input);
  return 0;
}
