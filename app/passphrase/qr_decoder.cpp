// The platform's QR decoder: ZXing, QR only, fed grey frames as they are.
// One decoder per reader, used only on the reading thread.

#include "passphrase/code_reader.hpp"

#include <ZXing/ReadBarcode.h>

namespace {

class ZxingDecoder final : public CodeDecoder {
 public:
  ZxingDecoder() { hints.setFormats(ZXing::BarcodeFormat::QRCode); }

  std::vector<std::string> decode(const GreyFrame& frame) override {
    std::vector<std::string> texts;
    const std::size_t size = std::size_t(frame.width) * std::size_t(frame.height);
    if (frame.width <= 0 || frame.height <= 0 || frame.bytes.size() < size) return texts;
    const ZXing::ImageView image(frame.bytes.data(), frame.width, frame.height, ZXing::ImageFormat::Lum);
    // A code that fails to decode counts as none. The bytes are taken as
    // they were encoded, with no guess at a character set.
    for (const ZXing::Result& result : ZXing::ReadBarcodes(image, hints)) {
      if (!result.isValid()) continue;
      const ZXing::ByteArray& bytes = result.bytes();
      texts.emplace_back(bytes.begin(), bytes.end());
    }
    return texts;
  }

 private:
  ZXing::DecodeHints hints;
};

}  // namespace

std::unique_ptr<CodeDecoder> qrDecoder() { return std::make_unique<ZxingDecoder>(); }
