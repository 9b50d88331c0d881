// The platform's QR decoder: zbar, every symbology off but QR, fed grey
// frames as Y800.

#include "passphrase/code_reader.hpp"

#include <zbar.h>

namespace {

// zbar.h puts its C interface in namespace zbar when read as C++.
using namespace zbar;

class ZbarDecoder final : public CodeDecoder {
 public:
  ZbarDecoder() : scanner(zbar_image_scanner_create()) {
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  }
  ~ZbarDecoder() override { zbar_image_scanner_destroy(scanner); }
  ZbarDecoder(const ZbarDecoder&) = delete;
  ZbarDecoder& operator=(const ZbarDecoder&) = delete;

  std::vector<std::string> decode(const GreyFrame& frame) override {
    std::vector<std::string> texts;
    const std::size_t size = std::size_t(frame.width) * std::size_t(frame.height);
    if (frame.width <= 0 || frame.height <= 0 || frame.bytes.size() < size) return texts;
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(frame.width), unsigned(frame.height));
    // zbar only reads the bytes; no cleanup hook, the frame owns them.
    zbar_image_set_data(image, frame.bytes.data(), size, nullptr);
    if (zbar_scan_image(scanner, image) > 0) {
      for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image); symbol;
           symbol = zbar_symbol_next(symbol)) {
        if (zbar_symbol_get_type(symbol) != ZBAR_QRCODE) continue;
        const char* data = zbar_symbol_get_data(symbol);
        if (data) texts.emplace_back(data, zbar_symbol_get_data_length(symbol));
      }
    }
    zbar_image_destroy(image);
    return texts;
  }

 private:
  zbar_image_scanner_t* scanner;
};

}  // namespace

std::unique_ptr<CodeDecoder> qrDecoder() { return std::make_unique<ZbarDecoder>(); }
