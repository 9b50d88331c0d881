#pragma once
// Reads a QR module matrix back with zbar, an independent decoder, for the
// tests and the fuzz target that check the codes the core library draws.

#include "qr_scan/qr_scan.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qr_testing {

// Scans a grey picture (`width` × `height`, row by row, 0 black) with zbar,
// QR only. With `binary` the symbol's bytes come back as coded; without it
// zbar may guess a character set. Nothing when no code is found.
inline std::optional<std::string> scan(const std::vector<std::uint8_t>& pixels, int width, int height, bool binary) {
  auto texts = qr_scan::scan(pixels.data(), pixels.size(), width, height, binary);
  if (texts.empty()) return std::nullopt;
  return std::move(texts.front());
}

// Paints `modules` (side × side, row by row, non-zero dark) at `scale` pixels
// a module inside a four-module quiet zone and scans it.
inline std::optional<std::string> readBack(const std::vector<std::uint8_t>& modules, int side, int scale, bool binary) {
  constexpr int quiet = 4;
  const int width = (side + 2 * quiet) * scale;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * width, 255);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (!modules[static_cast<std::size_t>(y) * side + x]) continue;
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          pixels[static_cast<std::size_t>((y + quiet) * scale + dy) * width + (x + quiet) * scale + dx] = 0;
        }
      }
    }
  }
  return scan(pixels, width, width, binary);
}

}  // namespace qr_testing
