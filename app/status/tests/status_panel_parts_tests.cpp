/*
 * Checks StatusPanelParts and StatusOpening without widgets. It covers which tunnels become rows
 * and in what order, which colour a slot takes, how traffic sizes the spots, the key that decides
 * when stepping restarts, the carrying words and the sparkline points. Rows come from an opening
 * that, once it has appeared, keeps the tunnels that were wanted then. The other helpers work on
 * those rows.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "status/status_panel_parts.hpp"
#include "readings.hpp"

namespace {

using statustest::ids;
using statustest::reading;

using StatusPanelParts::SpotShare;

TEST(PanelRows, KeptFromTheOpeningWhileTunnelsComeAndGo) {
  StatusOpening opening;
  // At this first appearance A and B are wanted, so they are the rows from now on; C is not.
  opening.appear(StatusReading{{reading("A", true, true), reading("B", true, true), reading("C", false, false)}});
  // B goes off and C comes on while the panel stays open.
  const StatusReading later{{reading("A", true, true), reading("B", false, false), reading("C", true, true)}};
  opening.appear(later);  // a later appearance changes nothing
  const auto rows = opening.rows(later);
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"A", "B"}));
  // B stays a row though it is now off; liveRows and spots leave it out.
  EXPECT_EQ(rows[1].standing().kind, TunnelReading::Standing::Kind::off);
  EXPECT_EQ(ids(StatusPanelParts::liveRows(rows)), std::vector<std::string>{"A"});
  EXPECT_EQ(StatusPanelParts::spots(rows).size(), 1u);
}

TEST(PanelRows, BeforeAppearingTheAskedOnes) {
  const StatusOpening opening;
  const StatusReading whole{{reading("A", false, false), reading("B", true, false)}};
  EXPECT_EQ(ids(opening.rows(whole)), std::vector<std::string>{"B"});
}

TEST(PanelRows, NothingAskedWhenItAppearedShowsNoRows) {
  StatusOpening opening;
  opening.appear(StatusReading{{reading("A", false, false)}});
  // shown is set even when empty, which tells an opening that appeared with no rows from one that
  // has not appeared yet.
  ASSERT_TRUE(opening.shown);
  EXPECT_TRUE(opening.shown->empty());
  EXPECT_TRUE(opening.rows(StatusReading{{reading("A", true, true)}}).empty());
}

TEST(PanelRows, ByTrafficLargestFirstStable) {
  // This opening never appears, so every wanted tunnel is a row, ordered by received plus sent
  // bytes.
  StatusOpening opening;
  const struct {
    const char* what;
    std::vector<std::uint64_t> traffic;  // of A, B, C in the pane's order
    std::vector<std::string> rows;
  } cases[] = {
      {"equal sums keep the pane's order", {5, 5, 5}, {"A", "B", "C"}},
      {"more traffic moves up", {5, 6, 5}, {"B", "A", "C"}},
      {"the last passes all", {1, 2, 3}, {"C", "B", "A"}},
      {"saturated sums tie", {~std::uint64_t{0}, ~std::uint64_t{0}, 0}, {"A", "B", "C"}},
  };
  for (const auto& c : cases) {
    StatusReading whole;
    const char* names[] = {"A", "B", "C"};
    for (std::size_t i = 0; i < 3; ++i) {
      TunnelReading r = reading(names[i], true, true, c.traffic[i]);
      // Only the saturated rows get sent bytes, so their sum would pass 64 bits. It tops out at
      // the largest count and the two rows tie.
      r.txBytes = c.traffic[i] == ~std::uint64_t{0} ? 10 : 0;
      whole.tunnels.push_back(r);
    }
    EXPECT_EQ(ids(opening.rows(whole)), c.rows) << c.what;
  }
}

// A negative slot gives the index of its magnitude: -9 gives 2, as 9 does.
TEST(PanelColours, SlotModuloTheList) {
  const struct {
    std::int64_t slot;
    std::size_t count;
    std::optional<std::size_t> index;
  } cases[] = {
      {9, 7, 2},
      {0, 7, 0},
      {7, 7, 0},
      {-9, 7, 2},
      {std::numeric_limits<std::int64_t>::min(), 7, 1},  // 2^63 mod 7
      {3, 0, std::nullopt},                              // the accent then
  };
  for (const auto& c : cases) EXPECT_EQ(StatusPanelParts::colourIndex(c.slot, c.count), c.index) << c.slot;
}

// A share is the square root of the tunnel's part of all traffic, raised to at least 0.3, then
// divided by the largest share. For 100 and 300, the roots of 0.25 and 0.75 are 0.5 and 0.866,
// which give 0.577 and 1.
TEST(PanelSpots, SizesFromTrafficShares) {
  const struct {
    const char* what;
    std::vector<std::uint64_t> traffic;
    std::vector<double> shares;
  } cases[] = {
      {"every count 0 gives equal spots", {0, 0, 0}, {1, 1, 1}},
      {"one spot", {500}, {1}},
      {"square roots, largest 1", {100, 300}, {std::sqrt(0.25) / std::sqrt(0.75), 1}},
      {"at least 0.3 before scaling", {1, 999'999}, {0.3 / std::sqrt(0.999999), 1}},
      {"the clamp scales with the largest", {0, 50, 50}, {0.3 / std::sqrt(0.5), 1, 1}},
  };
  for (const auto& c : cases) {
    std::vector<TunnelReading> rows;
    for (std::size_t i = 0; i < c.traffic.size(); ++i) {
      TunnelReading row = reading("t" + std::to_string(i), true, false, c.traffic[i]);
      row.slot = static_cast<std::int64_t>(i);
      rows.push_back(row);
    }
    const auto spots = StatusPanelParts::spots(rows);
    ASSERT_EQ(spots.size(), c.shares.size()) << c.what;
    for (std::size_t i = 0; i < spots.size(); ++i) {
      EXPECT_NEAR(spots[i].share, c.shares[i], 1e-12) << c.what << " " << i;
      EXPECT_EQ(spots[i].slot, static_cast<std::int64_t>(i)) << c.what;
    }
  }
  // A tunnel neither wanted nor up gets no spot, whatever its traffic.
  EXPECT_TRUE(StatusPanelParts::spots({reading("off", false, false, 10)}).empty());
}

// The radius follows the share: share 1 spans 210 on a width of 200, a radius of 105, and share
// 0.5 gets half of that.
TEST(PanelSpots, DiameterAndRadius) {
  EXPECT_DOUBLE_EQ(StatusPanelParts::diameter(1, 200), 210);
  EXPECT_EQ(StatusPanelParts::radii({{0, 1}, {1, 0.5}}, 200), (std::vector<double>{105, 52.5}));
}

TEST(PanelSpots, SteppingKeyChangesWithSharesAndAttention) {
  const std::vector<SpotShare> spots{{0, 1}, {1, 0.5}};
  const std::string key = StatusPanelParts::steppingKey(spots, true);
  EXPECT_EQ(key, "[1, 0.5] true");
  EXPECT_EQ(StatusPanelParts::steppingKey({}, false), "[] false");
  EXPECT_EQ(StatusPanelParts::steppingKey(spots, true), key);
  EXPECT_NE(StatusPanelParts::steppingKey(spots, false), key);
  // Shares print in full, so a change of 1e-10 makes a new key.
  EXPECT_NE(StatusPanelParts::steppingKey({{0, 1}, {1, 0.5000000001}}, true), key);
  // The slot (colour) is not part of the key.
  EXPECT_EQ(StatusPanelParts::steppingKey({{5, 1}, {6, 0.5}}, true), key);
}

TEST(PanelWords, CarryingCounts) {
  const StatusReading whole{
      {reading("a", true, true), reading("b", true, false), reading("c", true, false), reading("d", false, false)}};
  // d is not wanted, so it falls outside the 3.
  EXPECT_EQ(StatusPanelParts::carryingWords(whole), "1 of 3 carrying");
  EXPECT_EQ(StatusPanelParts::buttonDescription(whole), "1 of 3 carrying traffic");
  EXPECT_EQ(StatusPanelParts::carryingWords(StatusReading{}), "0 of 0 carrying");
}

// Points run across width 100, spaced width ÷ (count − 1), and a single rate sits at x 0. They
// start from the midline at height 10: received (above) rises toward 0, sent falls toward 20. A
// rate over the scale stops at the edge, so 1024 sent on a scale of 512 reads 20, not 30.
TEST(SparklinePoints, StepsAndClamping) {
  const struct {
    const char* what;
    std::vector<double> rates;
    double scale;
    bool above;
    std::vector<PlanePoint> points;
  } cases[] = {
      {"one rate takes the full step", {256}, 512, true, {{0, 5}}},
      {"two rates: step w", {0, 512}, 512, true, {{0, 10}, {100, 0}}},
      {"three rates: w ÷ 2", {0, 256, 512}, 512, true, {{0, 10}, {50, 5}, {100, 0}}},
      {"sent goes below", {0, 256, 1024}, 512, false, {{0, 10}, {50, 15}, {100, 20}}},
      {"negative clamps to 0", {-5, 0}, 512, true, {{0, 10}, {100, 10}}},
      {"four rates: w ÷ 3", {0, 0, 0, 0}, 512, true, {{0, 10}, {100.0 / 3, 10}, {200.0 / 3, 10}, {100, 10}}},
  };
  for (const auto& c : cases) {
    const auto points = Sparkline::points(c.rates, c.scale, 100, 20, c.above);
    ASSERT_EQ(points.size(), c.points.size()) << c.what;
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(points[i].x, c.points[i].x, 1e-9) << c.what;
      EXPECT_NEAR(points[i].y, c.points[i].y, 1e-9) << c.what;
    }
  }
}

}  // namespace
