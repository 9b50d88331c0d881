#include "passphrase/code_square_look.hpp"

#include "bramblecot_core.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

std::optional<CodeModules> CodeModules::of(std::string_view text) {
  const std::string terminated(text);
  // A NUL inside the text would cut it short without a word; refuse it.
  if (terminated.find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::uint8_t> buffer(capacity, 0);
  const int32_t n = bramblecot_code_modules(terminated.c_str(), buffer.data(), buffer.size());
  if (n < 1) return std::nullopt;
  CodeModules modules;
  modules.count = n;
  modules.dark.resize(std::size_t(n) * std::size_t(n));
  for (std::size_t i = 0; i < modules.dark.size(); ++i) modules.dark[i] = buffer[i] == 1;
  return modules;
}

CodeLaid CodeLaid::of(double side, int count, double scale) {
  const double px = 1 / (scale <= 1 ? 1 : scale);
  CodeLaid laid;
  // The largest whole number of pixels that lets count + 4 cells fit: room
  // for a quiet zone of about two modules on each side.
  laid.cell = px * std::floor(side / (count + 4) / px);
  if (laid.cell <= px) laid.cell = px;
  laid.whole = laid.cell * count;
  laid.panel = std::floor(side);
  laid.inset = px * std::floor((laid.panel - laid.whole) * 0.5 / px);
  // std::round takes halves away from zero.
  const double spans = std::max(1.0, std::round(laid.whole * markShare / laid.cell));
  laid.mark = laid.cell * spans;
  return laid;
}
