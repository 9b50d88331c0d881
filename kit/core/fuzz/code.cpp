// The core library draws QR codes of texts it is handed (links, configs).
// A text that fits makes a code of a side the format allows, and an
// independent decoder reads that code back to the same text; a text that
// does not fit, or is not UTF-8, writes nothing.

#include <zbar.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bramblecot_core.h"
#include "fuzz/check.hpp"
#include "unicode/unicode.hpp"

namespace {

constexpr std::uint8_t untouched = 7;

std::optional<std::string> decoded(const std::vector<std::uint8_t>& modules, int side) {
  constexpr int quiet = 4;
  constexpr int scale = 2;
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
  zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  // The bytes as coded: without this the decoder guesses a character set.
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
  zbar::zbar_image_t* image = zbar::zbar_image_create();
  zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar::zbar_image_set_size(image, static_cast<unsigned>(width), static_cast<unsigned>(width));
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The C interface reads up to the first NUL.
  std::string text(input.substr(0, input.find('\0')));
  std::vector<std::uint8_t> modules(177 * 177, untouched);
  int32_t side = bramblecot_code_modules(text.c_str(), modules.data(), modules.size());
  if (side < 0) {
    fuzz::require(side == (unicode::valid(text) ? -1 : -2), "a refused text fails for its reason", input);
    fuzz::require(std::all_of(modules.begin(), modules.end(), [](std::uint8_t m) { return m == untouched; }),
                  "a refused text writes nothing", input);
    return 0;
  }
  fuzz::require(side >= 21 && side <= 177 && (side - 17) % 4 == 0, "a code's side is one of a version", input);
  auto drawn = static_cast<std::size_t>(side) * side;
  fuzz::require(std::all_of(modules.begin(), modules.begin() + drawn, [](std::uint8_t m) { return m <= 1; }),
                "modules are dark or light", input);
  fuzz::require(std::all_of(modules.begin() + drawn, modules.end(), [](std::uint8_t m) { return m == untouched; }),
                "nothing is written past the code", input);
  fuzz::require(decoded(modules, side) == text, "a code reads back to its text", input);
  return 0;
}
