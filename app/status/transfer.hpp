#pragma once
// The status panel's transfer history, as far as the daemon model needs it
// before the panel itself arrives. Qt-free.

#include <cstdint>

struct Transfer {
  // The length of the transfer-history window asked of the daemon, in
  // seconds: one hour.
  static constexpr std::uint64_t windowSecs = 3600;
};
