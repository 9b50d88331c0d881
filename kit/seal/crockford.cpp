/*
 * Converts bytes to and from Crockford base32 through a bit buffer: encoding takes 8 bits in and
 * gives 5 out, decoding the reverse through a 256-entry table built at compile time. decode is
 * decodeInto with a vector of its own.
 */
#include "seal/crockford.hpp"

#include <array>

#include <openssl/crypto.h>

namespace Crockford {
namespace {

constexpr std::int8_t refused = -1;

// Symbol value of every byte, aliases and lower case included. A named
// function rather than a lambda called in place, which the unused-function
// check's reader cannot parse.
constexpr std::array<std::int8_t, 256> symbolValues() {
  std::array<std::int8_t, 256> table{};
  table.fill(refused);
  for (std::size_t value = 0; value < alphabet.size(); ++value) {
    const auto symbol = static_cast<unsigned char>(alphabet[value]);
    table[symbol] = static_cast<std::int8_t>(value);
    if (symbol >= 'A' && symbol <= 'Z') table[symbol - 'A' + 'a'] = static_cast<std::int8_t>(value);
  }
  table['O'] = table['o'] = 0;
  table['I'] = table['i'] = table['L'] = table['l'] = 1;
  return table;
}
constexpr std::array<std::int8_t, 256> values = symbolValues();

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() * 8 + 4) / 5);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::uint8_t byte : bytes) {
    // Unsigned shifts let old high bits fall off; fewer than 5 bits are left between bytes, so at
    // most 12 live bits are ever read.
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out.push_back(alphabet[(buffer >> bits) & 0x1F]);
    }
  }
  // Example: byte 0xFF gives Z from its top five bits, then its last three with two zero bits
  // below, value 28, W.
  if (bits > 0) out.push_back(alphabet[(buffer << (5 - bits)) & 0x1F]);
  return out;
}

bool decodeInto(std::string_view text, std::vector<std::uint8_t>& out) {
  out.clear();
  // floor(5n/8) is exactly the bytes n symbols yield, so pushes never reallocate and leave no
  // partial copy in freed memory.
  out.reserve(text.size() * 5 / 8);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char character : text) {
    const std::int8_t value = values[static_cast<unsigned char>(character)];
    if (value == refused) {
      if (!out.empty()) OPENSSL_cleanse(out.data(), out.size());
      out.clear();
      return false;
    }
    // The 13-bit mask holds every live bit: under 8 kept plus 5 new. "ZW" gives 0x3FC, 10 bits, so
    // 0xFF out and 2 dropped.
    buffer = ((buffer << 5) | static_cast<std::uint32_t>(value)) & 0x1FFF;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(buffer >> bits));
    }
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (!decodeInto(text, out)) return std::nullopt;
  return out;
}

}  // namespace Crockford
