#pragma once
// Reads a QR module matrix back with zbar, an independent decoder, for the
// tests and the fuzz target that check the codes the core library draws.

#include <zbar.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qr_testing {

// Scans a grey picture (`width` × `height`, row by row, 0 black) with zbar,
// QR only. With `binary` the symbol's bytes come back as coded; without it
// zbar may guess a character set. Nothing when no code is found.
inline std::optional<std::string> scan(const std::vector<std::uint8_t>& pixels, int width, int height,
                                       bool binary) {
  zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  if (binary) zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
  zbar::zbar_image_t* image = zbar::zbar_image_create();
  zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar::zbar_image_set_size(image, static_cast<unsigned>(width), static_cast<unsigned>(height));
  zbar::zbar_image_set_data(image, pixels.data(), pixels.size(), nullptr);
  std::optional<std::string> text;
  if (zbar::zbar_scan_image(scanner, image) > 0) {
    const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image);
    text = std::string(zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol));
  }
  zbar::zbar_image_destroy(image);
  zbar::zbar_image_scanner_destroy(scanner);
  return text;
}

// Paints `modules` (side × side, row by row, non-zero dark) at `scale` pixels
// a module inside a four-module quiet zone and scans it.
inline std::optional<std::string> readBack(const std::vector<std::uint8_t>& modules, int side, int scale,
                                           bool binary) {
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
