// The square as drawn, read back by two stock decoders: the code exists to
// be read by another device's camera, mark and all.

#include "passphrase/code_reader.hpp"
#include "passphrase/code_square.hpp"

#include "bramblecot_core.h"
#include "core/testing/qr_read_back.hpp"
#include "visual/theme.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <ZXing/ReadBarcode.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Each key byte is seed + 13 × i, wrapped as uint8_t. With seed 200 and i = 5, 265 wraps to 9. A
// negative length from the library gives an empty string, which the test rejects.
std::string accountLinkOf(std::uint8_t seed) {
  std::array<std::uint8_t, 32> key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(seed + 13 * i);
  char buffer[256];
  const int32_t length = bramblecot_account_link(key.data(), buffer, sizeof buffer);
  return std::string(buffer, std::size_t(std::max(length, 0)));
}

// The square at its drawn size on a screen of `scale`, on the scheme's
// ground, as grey pixels at that scale.
GreyFrame drawnOnGround(const std::string& text, ColorScheme scheme, double scale) {
  // scale goes to both the square and the image's device pixel ratio. The picture is therefore
  // (square size + 48) × scale device pixels, with 24 points of ground around the square.
  CodeSquare square(QString::fromStdString(text), CodeSquare::defaultSide, nullptr, scale);
  square.setScheme(scheme);
  const int margin = 24;
  QImage picture((QSizeF(square.size() + QSize(2 * margin, 2 * margin)) * scale).toSize(), QImage::Format_RGB32);
  picture.setDevicePixelRatio(scale);
  picture.fill(Theme::ground(scheme));
  square.render(&picture, QPoint(margin, margin));
  // Copied one scan line at a time, because QImage pads each line. Taking only width bytes per row
  // drops the padding.
  const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
  GreyFrame frame{grey.width(), grey.height(), {}};
  frame.bytes.reserve(std::size_t(frame.width) * std::size_t(frame.height));
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* line = grey.constScanLine(y);
    frame.bytes.insert(frame.bytes.end(), line, line + grey.width());
  }
  return frame;
}

// The texts ZXing reads in a frame, QR only, bytes as encoded.
std::vector<std::string> zxingRead(const GreyFrame& frame) {
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  std::vector<std::string> texts;
  const ZXing::ImageView image(frame.bytes.data(), frame.width, frame.height, ZXing::ImageFormat::Lum);
  for (const ZXing::Result& result : ZXing::ReadBarcodes(image, hints)) {
    // Invalid results are skipped. bytes() gives the raw payload, so the comparison is byte for
    // byte.
    if (!result.isValid()) continue;
    texts.emplace_back(result.bytes().begin(), result.bytes().end());
  }
  return texts;
}

// Each text, in both schemes and at 1x and 2x, must be read back exactly by zbar, ZXing and the
// app's own decoder. Each expects exactly one text and nothing more.
TEST(CodeSquareReading, TheDrawnSquareReadsBackWithZbarAndZxing) {
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases{
      {"an account link", accountLinkOf(1)},
      {"another account link", accountLinkOf(200)},
      {"a short text", "BRAMBLECOT"},
      {"a longer import link",
       "BRAMBLECOT://IMPORT/V2/0123456789ABCDEFGHJKMNPQRS/"
       "8F3K2M9Q4V7X1Z5B6N0C8D2E4F6G8H0J2K4M6N8P0Q2R4S6T8V0W2X4Y6Z8A0B2C4D6E8F0G2H4J6K8M0N2P4Q6R8S0T"},
  };
  const auto decoder = qrDecoder();
  for (const Case& c : cases) {
    ASSERT_FALSE(c.text.empty()) << c.what;
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
      for (const double scale : {1.0, 2.0}) {
        const std::string where = std::string(c.what) + (scheme == ColorScheme::light ? ", light" : ", dark") +
                                  ", at " + std::to_string(int(scale)) + "x";
        const GreyFrame frame = drawnOnGround(c.text, scheme, scale);
        EXPECT_EQ(qr_testing::scan(frame.bytes, frame.width, frame.height, true), c.text) << "zbar: " << where;
        EXPECT_EQ(zxingRead(frame), std::vector<std::string>{c.text}) << "ZXing: " << where;
        EXPECT_EQ(decoder->decode(frame), std::vector<std::string>{c.text}) << "the camera's decoder: " << where;
      }
    }
  }
}

}  // namespace
