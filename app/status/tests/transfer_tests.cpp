/*
 * Checks which sample pairs Transfer::of counts, its handling of counters near the maximum, the
 * 512 bytes-per-second scale floor, and the bits-per-second labels.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "status/transfer.hpp"

namespace {

using Samples = std::vector<Transfer::Sample>;

TEST(TransferRates, FromConsecutivePairs) {
  struct Case {
    const char* what;
    Samples samples;
    std::optional<Transfer> flow;
  };
  const Case cases[] = {
      {"no samples", {}, std::nullopt},
      {"one sample", {{100, 0, 0}}, std::nullopt},
      {"same time twice", {{100, 0, 0}, {100, 50, 50}}, std::nullopt},
      {"time going back only", {{200, 0, 0}, {100, 50, 50}}, std::nullopt},
      {"one pair", {{100, 0, 0}, {110, 5000, 100}}, Transfer{{500}, {10}, 500, 500}},
      {"received went back", {{0, 9000, 10}, {10, 100, 110}}, Transfer{{0}, {10}, 10, 10}},
      {"unsorted: only 10 to 30 counts", {{20, 0, 0}, {10, 100, 0}, {30, 300, 40}}, Transfer{{10}, {2}, 10, 10}},
      {"peak and current from either side",
       {{0, 0, 0}, {1, 100, 0}, {2, 100, 300}, {3, 150, 320}},
       Transfer{{100, 0, 50}, {0, 300, 20}, 300, 50}},
  };
  // In the last case the pairs give received 100, 0, 50 and sent 0, 300, 20, so peak is 300 and
  // current is the newest pair's higher rate, 50. In the unsorted case the backwards pair is
  // skipped but still becomes the base, so only 10 to 30 counts: 200 bytes over 20 seconds is 10.
  for (const Case& c : cases) EXPECT_EQ(Transfer::of(c.samples), c.flow) << c.what;
}

TEST(TransferRates, CountersNearTheTopDoNotWrap) {
  const std::uint64_t top = ~std::uint64_t{0};
  // The difference is taken in 64-bit integers before dividing; converting each counter to double
  // first would round both to the same value.
  const auto flow = Transfer::of({{0, top - 10, 0}, {1, top, 0}});
  ASSERT_TRUE(flow);
  EXPECT_EQ(flow->received, std::vector<double>{10});
}

TEST(TransferRates, ScaleIsThePeakButAtLeast512) {
  const struct { double peak, scale; } cases[] = {{0, 512}, {300, 512}, {512, 512}, {2048, 2048}};
  for (const auto& c : cases) {
    Transfer flow;
    flow.peak = c.peak;
    EXPECT_EQ(flow.scale(), c.scale) << c.peak;
  }
}

TEST(TransferRates, RateLabels) {
  const struct {
    double bytesPerSec;
    const char* label;
  } cases[] = {
      {0, "0 bps"},
      {1, "8 bps"},
      {124.99, "1000 bps"},  // the unit is chosen before rounding
      {125, "1.0 Kbps"},
      {124'999.9, "1000.0 Kbps"},
      {125'000, "1.0 Mbps"},
      {1'250'000, "10.0 Mbps"},
      {125'000'000, "1.0 Gbps"},
      {125'000'000'000, "1000.0 Gbps"},
      {125'000'000'000'000, "1000000.0 Gbps"},  // no larger unit
  };
  // 125 bytes per second is 1000 bits and moves to Kbps. 124999.9 stays in Kbps at 999.9992, which
  // then rounds to 1000.0.
  for (const auto& c : cases) EXPECT_EQ(Transfer::rateLabel(c.bytesPerSec), c.label) << c.bytesPerSec;
}

}  // namespace
