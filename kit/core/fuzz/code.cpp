// The core library draws QR codes of texts it is handed (links, configs).
// A text that fits makes a code of a side the format allows, and an
// independent decoder reads that code back to the same text; a text that
// does not fit, or is not UTF-8, writes nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bramblecot_core.h"
#include "core/testing/qr_read_back.hpp"
#include "fuzz/check.hpp"
#include "unicode/unicode.hpp"

namespace {

constexpr std::uint8_t untouched = 7;

// Two pixels a module keep each run fast; the bytes come back as coded.
std::optional<std::string> decoded(const std::vector<std::uint8_t>& modules, int side) {
  return qr_testing::readBack(modules, side, 2, true);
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
