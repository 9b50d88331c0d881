/*
 * Runs zbar over a borrowed grey picture and collects the text of each QR symbol it finds. The
 * byte count is checked against width × height before anything is made; each call builds its own
 * scanner and image, which their unique_ptr deleters free, the image first as it was declared
 * last.
 */
#include "qr_scan/qr_scan.hpp"

#include <zbar.h>

#include <algorithm>
#include <cstddef>
#include <memory>

namespace qr_scan {

namespace {

using Scanner = std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)>;
using Image = std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)>;

}  // namespace

std::vector<std::string> scan(const std::uint8_t* grey, std::size_t size, int width, int height, bool binary) {
  std::vector<std::string> texts;
  // Negative sides count as zero, so a picture of width -3 gives 0 pixels and returns no texts.
  const std::size_t pixels = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
  if (pixels == 0 || size < pixels) return texts;
  const Scanner scanner(zbar::zbar_image_scanner_create(), zbar::zbar_image_scanner_destroy);
  const Image image(zbar::zbar_image_create(), zbar::zbar_image_destroy);
  if (!scanner || !image) return texts;
  // Every symbology is switched off first and QR alone switched on, so the scan looks for nothing
  // else.
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  if (binary) zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
  // The grey format with one byte per pixel, which is why `pixels` is the data length below.
  zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
  zbar::zbar_image_set_size(image.get(), unsigned(width), unsigned(height));
  // Borrowed, not copied: the picture outlives the image.
  zbar::zbar_image_set_data(image.get(), grey, pixels, nullptr);
  // A failed scan counts as no code.
  if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) return texts;
  for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get()); symbol;
       symbol = zbar::zbar_symbol_next(symbol)) {
    if (zbar::zbar_symbol_get_type(symbol) != zbar::ZBAR_QRCODE) continue;
    // Built from pointer and length, so zero bytes inside a binary code are kept.
    texts.emplace_back(zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol));
  }
  return texts;
}

}  // namespace qr_scan
