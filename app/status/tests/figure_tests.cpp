/*
 * Checks the short labels Figure makes for latency, loss, time since a start and byte counts, each
 * as a table of inputs and the exact text expected. Times are measured against a stepped clock
 * whose wall time is fixed, so every case is exact. A last test reruns some of the number labels
 * under a decimal-comma C locale.
 */
#include <chrono>
#include <clocale>
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "status/figure.hpp"
#include "status/transfer.hpp"

namespace {

constexpr double now = 1'760'000'000;
// The lambda runs once, before any test, to set the wall time; the const reference lets no test
// move it.
const seams::SteppedTimeline& clock = []() -> const seams::SteppedTimeline& {
  static seams::SteppedTimeline held;
  held.setWall(
      seams::Instant(std::chrono::duration_cast<seams::Instant::duration>(std::chrono::duration<double>(now))));
  return held;
}();
Date secondsBefore(double seconds) { return Date(Date::duration(now - seconds)); }

TEST(Figures, Latency) {
  EXPECT_EQ(Figure::latency(std::nullopt), "\u2014");
  EXPECT_EQ(Figure::latency(0), "0 ms");
  EXPECT_EQ(Figure::latency(42), "42 ms");
}

TEST(Figures, Loss) {
  const struct {
    std::optional<std::int64_t> permil;
    const char* text;
  } cases[] = {{std::nullopt, "\u2014"}, {0, "0.0%"}, {5, "0.5%"}, {1000, "100.0%"}, {123, "12.3%"}};
  for (const auto& c : cases) EXPECT_EQ(Figure::loss(c.permil), c.text);
}

// Seconds are cut, not rounded. From an hour on, two units show and the rest is dropped, so 90061
// (a day, an hour, a minute and a second) reads 1d 1h. A start less than a second ahead still
// reads 0s.
TEST(Figures, TimeCarrying) {
  const struct {
    double secondsAgo;
    const char* text;
  } cases[] = {
      {0, "0s"},         {45, "45s"},     {59, "59s"},      {59.9, "59s"},      {60, "1m"},       {720, "12m"},
      {3599, "59m"},     {3600, "1h 0m"}, {10800, "3h 0m"}, {86399, "23h 59m"}, {86400, "1d 0h"}, {90061, "1d 1h"},
      {190800, "2d 5h"}, {-0.4, "0s"},    {-1, "\u2014"},   {-2, "\u2014"},
  };
  for (const auto& c : cases) EXPECT_EQ(Figure::since(secondsBefore(c.secondsAgo), clock), c.text) << c.secondsAgo;
}

TEST(Figures, TimeCarryingWithoutAFittingCount) {
  EXPECT_EQ(Figure::since(std::nullopt, clock), "\u2014");
  // A start so far back that the seconds to now pass a signed 64-bit count.
  EXPECT_EQ(Figure::since(Date(Date::duration(-1e19)), clock), "\u2014");
  // The largest upSince the daemon can send lies far ahead.
  EXPECT_EQ(Figure::since(Date(Date::duration(18446744073709551615.0)), clock), "\u2014");
}

// Units step by 1000, with one decimal under 10 of a unit. The unit is picked before rounding, so
// 999'999 reads 1000 kB, not 1.0 MB. TB is the last unit, so the top 64-bit count reads 18446744
// TB.
TEST(Figures, ByteCounts) {
  const struct {
    std::uint64_t count;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1.0 kB"},
      {1500, "1.5 kB"},
      {9999, "10.0 kB"},  // 9.999 is below 10, so one decimal
      {10'000, "10 kB"},
      {10'500, "11 kB"},  // halves away from zero
      {11'500, "12 kB"},
      {999'999, "1000 kB"},
      {1'000'000, "1.0 MB"},
      {1'500'000, "1.5 MB"},
      {42'000'000, "42 MB"},
      {1'000'000'000, "1.0 GB"},
      {2'500'000'000'000, "2.5 TB"},
      {~std::uint64_t{0}, "18446744 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(Figure::bytes(c.count), c.text) << c.count;
}

// Qt sets the C library's locale from the environment; the figures must
// still use a full stop.
TEST(Figures, IgnoreADecimalCommaLocale) {
  const char* commaLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "nl_NL.UTF-8", "de_DE.utf8", "fr_FR.utf8"};
  // Copied because the next setlocale call may overwrite the text it returns; it is restored at
  // the end.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const char* found = nullptr;
  for (const char* name : commaLocales) {
    if (std::setlocale(LC_ALL, name)) {
      found = name;
      break;
    }
  }
  if (!found) GTEST_SKIP() << "no decimal-comma locale installed";
  EXPECT_EQ(Figure::bytes(1500), "1.5 kB");
  EXPECT_EQ(Figure::loss(5), "0.5%");
  EXPECT_EQ(Transfer::rateLabel(125), "1.0 Kbps");
  std::setlocale(LC_ALL, before.c_str());
}

}  // namespace
