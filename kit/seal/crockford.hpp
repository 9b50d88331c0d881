#pragma once
// Crockford base32: the text form of ids, keys and sealed configs.
// Alphabet "0123456789ABCDEFGHJKMNPQRSTVWXYZ" in value order; no padding,
// no check symbol, no hyphens.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Crockford {

inline constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Writes the bytes as 5-bit groups, most significant bit first, the last
// group filled with zero bits: ceil(8n/5) upper-case symbols.
std::string encode(std::span<const std::uint8_t> bytes);

// Reads symbols in either case, O as 0 and I, L as 1, and drops the
// fewer than 8 bits left over at the end. nullopt when any character is
// outside the alphabet and its aliases (U, hyphens, white space, non-ASCII).
// The empty text gives empty bytes.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

// The same decoding into caller-owned storage, for secrets that must not
// be left behind in freed memory: `out` is cleared first. False on a
// character outside the alphabet, with `out` left empty.
bool decodeInto(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace Crockford
