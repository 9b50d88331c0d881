#pragma once
// QR Code (ISO/IEC 18004) module matrices at error correction level H.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qr {

inline constexpr int smallestSide = 21;
inline constexpr int largestSide = 177;

enum class Mode { numeric, alphanumeric, byte };

// The one segment mode the whole text allows: numeric for digits only,
// alphanumeric for the 45 symbols of that mode, else byte.
Mode modeOf(std::string_view text);

struct Matrix {
  int side = 0;                       // 17 + 4 * version
  std::vector<std::uint8_t> modules;  // side * side, row by row, 1 dark, 0 light
};

// The code of `text` as one segment in modeOf(text), at the smallest
// version that holds it and the mask of least penalty. nullopt when the
// text is empty or does not fit version 40.
std::optional<Matrix> matrix(std::string_view text);

}  // namespace qr
