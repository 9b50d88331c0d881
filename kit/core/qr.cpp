#include "core/qr.hpp"

#include <algorithm>
#include <memory>

#include <qrencode.h>

namespace qr {
namespace {

bool alphanumeric(char character) {
  static constexpr std::string_view symbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
  return symbols.find(character) != std::string_view::npos;
}

}  // namespace

Mode modeOf(std::string_view text) {
  if (std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return Mode::numeric;
  if (std::ranges::all_of(text, alphanumeric)) return Mode::alphanumeric;
  return Mode::byte;
}

std::optional<Matrix> matrix(std::string_view text) {
  // No version holds more than 7089 symbols, whatever the mode and level.
  if (text.empty() || text.size() > 7089) return std::nullopt;
  // One segment for the whole text: the library's own string encoder splits
  // texts into mixed-mode segments and so picks other versions than a
  // single-mode encoder.
  std::unique_ptr<QRinput, decltype(&QRinput_free)> input(QRinput_new2(0, QR_ECLEVEL_H), &QRinput_free);
  if (!input) return std::nullopt;
  QRencodeMode mode = QR_MODE_8;
  switch (modeOf(text)) {
    case Mode::numeric: mode = QR_MODE_NUM; break;
    case Mode::alphanumeric: mode = QR_MODE_AN; break;
    case Mode::byte: mode = QR_MODE_8; break;
  }
  if (QRinput_append(input.get(), mode, static_cast<int>(text.size()),
                     reinterpret_cast<const unsigned char*>(text.data())) != 0) {
    return std::nullopt;
  }
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeInput(input.get()), &QRcode_free);
  if (!code || code->width < smallestSide || code->width > largestSide) return std::nullopt;
  Matrix result;
  result.side = code->width;
  const std::size_t count = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
  result.modules.resize(count);
  // The library's low bit is the module's colour; the others are its own
  // bookkeeping.
  for (std::size_t at = 0; at < count; ++at) result.modules[at] = code->data[at] & 1;
  return result;
}

}  // namespace qr
