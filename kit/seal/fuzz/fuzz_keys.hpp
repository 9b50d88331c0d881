#pragma once
// The account both seal targets open for; its seeds are sealed under it.

#include <cstdint>
#include <span>
#include <string_view>

namespace fuzz {

inline constexpr std::string_view accountSecret = "an account key of thirty-two by";
inline constexpr std::string_view account = "7ZQ0M4V4DG1XKJ3T8W5R9N2CPYBHAEF6";

inline std::span<const std::uint8_t> secretBytes() {
  return {reinterpret_cast<const std::uint8_t*>(accountSecret.data()), accountSecret.size()};
}

}  // namespace fuzz
