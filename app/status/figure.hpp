#pragma once
// The texts of the status panel's figures: latency, loss, time carrying and
// byte counts. Qt-free, and never swayed by the process locale: Qt sets the
// C library's locale from the environment, where "%.1f" may print "1,5".

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "seams/timeline.hpp"

// A moment on the wall clock in (fractional) seconds. Doubles reach past
// the ±292 years of the clock's own nanoseconds, so any upSince fits.
using Date = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

struct Figure {
  // Shown for a missing figure: U+2014 EM DASH.
  static constexpr const char* dash = "\u2014";

  // "42 ms", or the dash.
  static std::string latency(std::optional<std::int64_t> ms);
  // Tenths of a percent as "0.5%", or the dash.
  static std::string loss(std::optional<std::int64_t> permil);
  // Time from `date` to the timeline's wall-clock now, truncated toward zero: "45s",
  // "12m", "3h 0m", "2d 5h". The dash for no date, a date a second or more
  // ahead, or a span past a signed 64-bit count of seconds.
  static std::string since(std::optional<Date> date, const seams::Timeline& timeline);
  // "999 B", "1.5 MB", "42 MB": decimal units, one decimal below 10, else
  // whole numbers rounded half away from zero.
  static std::string bytes(std::uint64_t count);

  // `value` with exactly `decimals` places, rounded to nearest, with a
  // full stop whatever the locale.
  static std::string decimal(double value, int decimals);
};
