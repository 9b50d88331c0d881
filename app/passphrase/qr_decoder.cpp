// The platform's QR decoder: zbar, QR only, fed grey frames as they are.
// zbar's scanner keeps state of its own and is not safe to share between
// threads, so each decode makes and drops its own: a decoder may then be
// used on whichever thread reads, and a frame costs far more to scan than a
// scanner to make.

#include "passphrase/code_reader.hpp"

#include <zbar.h>

namespace {

using Scanner = std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)>;
using Image = std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)>;

class ZbarDecoder final : public CodeDecoder {
 public:
  std::vector<std::string> decode(const GreyFrame& frame) override {
    std::vector<std::string> texts;
    const std::size_t size = std::size_t(frame.width) * std::size_t(frame.height);
    if (frame.width <= 0 || frame.height <= 0 || frame.bytes.size() < size) return texts;
    const Scanner scanner(zbar::zbar_image_scanner_create(), zbar::zbar_image_scanner_destroy);
    const Image image(zbar::zbar_image_create(), zbar::zbar_image_destroy);
    if (!scanner || !image) return texts;
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // The bytes are taken as they were encoded, with no guess at a
    // character set.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), unsigned(frame.width), unsigned(frame.height));
    // Borrowed, not copied: the frame outlives the image.
    zbar::zbar_image_set_data(image.get(), frame.bytes.data(), size, nullptr);
    // A failed scan counts as no code.
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) return texts;
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get()); symbol;
         symbol = zbar::zbar_symbol_next(symbol)) {
      if (zbar::zbar_symbol_get_type(symbol) != zbar::ZBAR_QRCODE) continue;
      texts.emplace_back(zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol));
    }
    return texts;
  }
};

}  // namespace

std::unique_ptr<CodeDecoder> qrDecoder() { return std::make_unique<ZbarDecoder>(); }
