// What the seal's tests share: bytes of a text, and an account id of the
// right form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace seal_samples {

inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

inline const std::string account = "7ZQ0M4V4DG1XKJ3T8W5R9N2CPYBHAEF6";

}  // namespace seal_samples
