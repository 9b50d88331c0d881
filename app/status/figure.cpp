/*
 * Formats the status figures as text using std::to_chars and integer arithmetic, so no output
 * depends on the C locale. Every formatter returns the dash for a missing value. loss and bytes
 * route their fractional output through decimal, and since measures age against the timeline's
 * wall clock.
 */
#include "status/figure.hpp"

#include <charconv>
#include <cmath>

std::string Figure::decimal(double value, int decimals) {
  char buffer[400];
  // Fixed notation with an explicit precision rounds to nearest. The buffer holds the roughly 309
  // integer digits of the largest double plus the few places asked for here.
  const auto done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, done.ptr);
}

std::string Figure::latency(std::optional<std::int64_t> ms) {
  if (!ms) return dash;
  return std::to_string(*ms) + " ms";
}

std::string Figure::loss(std::optional<std::int64_t> permil) {
  if (!permil) return dash;
  // A value of 5 per mille becomes 0.5, giving "0.5%"; 1234 gives "123.4%".
  return decimal(static_cast<double>(*permil) / 10, 1) + "%";
}

std::string Figure::since(std::optional<Date> date, const seams::Timeline& timeline) {
  if (!date) return dash;
  const Date now = std::chrono::time_point_cast<Date::duration>(timeline.wall());
  const double span = (now - *date).count();
  // 2^63: past it (or not a number at all) the count of seconds has no
  // signed 64-bit value.
  constexpr double limit = 9223372036854775808.0;
  if (!(span > -limit && span < limit)) return dash;
  const std::int64_t s = static_cast<std::int64_t>(span);
  // The cast truncates toward zero, so a date less than a second ahead gives 0 and shows "0s".
  if (s < 0) return dash;
  const std::int64_t hours = (s / 3600) % 24;
  // For s = 190,800, 190,800 ÷ 86,400 gives 2 days, and the remaining 18,000 s give 5 hours: "2d
  // 5h".
  if (s >= 86400) return std::to_string(s / 86400) + "d " + std::to_string(hours) + "h";
  const std::int64_t minutes = (s / 60) % 60;
  // Once there are hours, minutes are shown even when they are zero, as in "3h 0m".
  if (hours != 0) return std::to_string(hours) + "h " + std::to_string(minutes) + "m";
  if (minutes != 0) return std::to_string(minutes) + "m";
  return std::to_string(s) + "s";
}

std::string Figure::bytes(std::uint64_t count) {
  if (count < 1000) return std::to_string(count) + " B";
  struct Unit {
    std::uint64_t divisor;
    const char* name;
  };
  static constexpr Unit units[] = {{1'000'000'000'000, "TB"}, {1'000'000'000, "GB"}, {1'000'000, "MB"}, {1000, "kB"}};
  for (const Unit& unit : units) {
    // Units are tried from the largest down, and the first divisor not above the count is used.
    // 1,500,000 reaches MB at 1.5 and gives "1.5 MB"; 42,400,000 gives 42.4, rounded to "42 MB".
    if (unit.divisor > count) continue;
    const double v = static_cast<double>(count) / static_cast<double>(unit.divisor);
    if (v < 10) return decimal(v, 1) + " " + unit.name;
    return decimal(std::round(v), 0) + " " + unit.name;
  }
  return std::to_string(count) + " B";  // not reached: 1000 ≤ count here
}
