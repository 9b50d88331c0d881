// The platform's QR decoder: zbar, QR only, fed grey frames as they are.

#include "passphrase/code_reader.hpp"
#include "qr_scan/qr_scan.hpp"

namespace {

class ZbarDecoder final : public CodeDecoder {
 public:
  std::vector<std::string> decode(const GreyFrame& frame) override {
    // The bytes are taken as they were encoded, with no guess at a
    // character set.
    return qr_scan::scan(frame.bytes.data(), frame.bytes.size(), frame.width, frame.height, true);
  }
};

}  // namespace

std::unique_ptr<CodeDecoder> qrDecoder() { return std::make_unique<ZbarDecoder>(); }
