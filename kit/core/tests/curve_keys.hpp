// Private keys written as hex in the crypto tests, and the secp256k1 group
// order n that bounds them; shared by the account and C interface tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace curve_keys {

// The 32 bytes of a key written as 64 hex digits.
inline std::array<std::uint8_t, 32> keyOfHex(std::string_view hex) {
  std::array<std::uint8_t, 32> key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    key[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  }
  return key;
}

inline constexpr std::string_view order = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";

}  // namespace curve_keys
