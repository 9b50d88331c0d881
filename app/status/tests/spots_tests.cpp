#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "status/spots.hpp"

namespace {

constexpr double w = 300, h = 100;

TEST(SpotsSeeding, ThreeSpotsOnAnEllipse) {
  Spots spots;
  spots.set({10, 20, 30}, w, h);
  const struct { double x, y, phase; } expected[] = {{225, 50, 0}, {94.70, 66.89, 1.7}, {156.56, 25.10, 3.4}};
  ASSERT_EQ(spots.positions().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(spots.positions()[i].x, expected[i].x, 0.01) << i;
    EXPECT_NEAR(spots.positions()[i].y, expected[i].y, 0.01) << i;
    EXPECT_DOUBLE_EQ(spots.phases()[i], expected[i].phase) << i;
    EXPECT_EQ(spots.velocities()[i], PlanePoint{}) << i;
  }
  EXPECT_EQ(spots.radii(), (std::vector<double>{10, 20, 30}));
}

TEST(SpotsSeeding, NewSizesKeepPlacesNewCountReseeds) {
  Spots spots;
  spots.set({10, 20, 30}, w, h);
  spots.advance(w, h);
  const auto positions = spots.positions();
  const auto velocities = spots.velocities();
  spots.set({5, 6, 7}, w, h);
  EXPECT_EQ(spots.positions(), positions);
  EXPECT_EQ(spots.velocities(), velocities);
  EXPECT_EQ(spots.radii(), (std::vector<double>{5, 6, 7}));

  spots.set({5, 6, 7, 8}, w, h);
  ASSERT_EQ(spots.positions().size(), 4u);
  EXPECT_NEAR(spots.positions()[0].x, 225, 1e-9);
  EXPECT_EQ(spots.velocities()[0], PlanePoint{});

  spots.set({}, w, h);
  EXPECT_TRUE(spots.positions().empty() && spots.velocities().empty() && spots.phases().empty() &&
              spots.radii().empty());
}

TEST(SpotsSeeding, AnnouncesOnlyChanges) {
  Spots spots;
  int told = 0;
  spots.changed = [&] { ++told; };
  spots.set({10, 20}, w, h);
  spots.set({10, 20}, w, h);
  EXPECT_EQ(told, 1);
  spots.set({11, 20}, w, h);
  EXPECT_EQ(told, 2);
}

TEST(SpotsStep, EmptyModelStillKeepsTime) {
  Spots spots;
  spots.advance(w, h);
  EXPECT_EQ(spots.time(), 0.25);
  EXPECT_EQ(spots.tick(), 1);
  EXPECT_EQ(spots.place(0, w, h), (PlanePoint{150, 50}));
}

// One spot with radius r ≤ 1 at p: the pull is 3r + 0.6; the wander at
// time 0.25 with phase 0 follows; the velocity keeps 0.8 of itself.
TEST(SpotsStep, OneSpotPullAndWander) {
  const struct {
    double r;
    double largest;  // M: the radius above 1, else 1
  } cases[] = {{0.5, 1}, {1, 1}, {40, 40}};
  for (const auto& c : cases) {
    Spots spots;
    spots.set({c.r}, w, h);  // seeded at (225, 50)
    spots.advance(w, h);
    const double k = c.r / c.largest;
    const double pull = 3 * k + 0.6;
    const double fx = pull * (150 - 225) + (1.1 - k) * w * std::cos(0.15 * 0.25) * 0.18;
    const double fy = pull * 0 + (1.1 - k) * h * std::sin(0.2 * 0.25) * 0.24;
    const double vx = fx * 0.25 * 0.8, vy = fy * 0.25 * 0.8;
    EXPECT_NEAR(spots.velocities()[0].x, vx, 1e-9) << c.r;
    EXPECT_NEAR(spots.velocities()[0].y, vy, 1e-9) << c.r;
    EXPECT_NEAR(spots.positions()[0].x, 225 + vx * 0.125, 1e-9) << c.r;
    EXPECT_NEAR(spots.positions()[0].y, 50 + vy * 0.125, 1e-9) << c.r;
  }
}

// Two spots seeded at the origin of a 0 × 0 field feel no pull and no
// wander; their overlap gives a push of no direction, so neither moves.
TEST(SpotsStep, CoincidentSpotsGetNoPush) {
  Spots spots;
  spots.set({10, 10}, 0, 0);
  spots.advance(0, 0);
  EXPECT_EQ(spots.positions()[0], (PlanePoint{0, 0}));
  EXPECT_EQ(spots.positions()[1], (PlanePoint{0, 0}));
  EXPECT_EQ(spots.velocities()[0], (PlanePoint{0, 0}));
}

// Two overlapping spots: each force is the pull and wander worked from the
// positions before the step, and the push split by the other's r².
TEST(SpotsStep, PushSplitsByTheOtherSpotsArea) {
  const double r0 = 60, r1 = 50, side = 200;
  Spots spots;
  spots.set({r0, r1}, side, side);
  const PlanePoint p = spots.positions()[0], q = spots.positions()[1];
  spots.advance(side, side);
  const double dist = std::hypot(q.x - p.x, q.y - p.y);
  ASSERT_LT(dist, r0 + r1);
  ASSERT_GT(dist, 0.35 * r0);
  const double o = (r0 + r1 - dist) * 0.6;
  const PlanePoint push{(q.x - p.x) / dist * o, (q.y - p.y) / dist * o};
  const double both = r0 * r0 + r1 * r1;
  const double k0 = 1, k1 = r1 / r0, t = 0.25;
  const double f0x = (3 * k0 + 0.6) * (side / 2 - p.x) + (1.1 - k0) * side * std::cos(0.15 * t) * 0.18 -
                     push.x * r1 * r1 / both;
  const double f1x = (3 * k1 + 0.6) * (side / 2 - q.x) + (1.1 - k1) * side * std::cos(0.15 * t + 1.7) * 0.18 +
                     push.x * r0 * r0 / both;
  EXPECT_NEAR(spots.velocities()[0].x, f0x * 0.2, 1e-9);
  EXPECT_NEAR(spots.velocities()[1].x, f1x * 0.2, 1e-9);
}

TEST(SpotsStep, StaysWithinAThirdOfItsRadiusOfTheEdge) {
  Spots spots;
  spots.set({10}, 1000, 1000);
  for (int i = 0; i < 4; ++i) spots.advance(10, 10);  // the field shrank under it
  const PlanePoint p = spots.positions()[0];
  EXPECT_GE(p.x, -3);
  EXPECT_LE(p.x, 13);
  EXPECT_GE(p.y, -3);
  EXPECT_LE(p.y, 13);
  // The first step already lands it on the clamp: w + 0.3 r.
  Spots far;
  far.set({10}, 1000, 1000);
  far.advance(10, 10);
  EXPECT_DOUBLE_EQ(far.positions()[0].x, 13);
  EXPECT_DOUBLE_EQ(far.positions()[0].y, 13);
}

}  // namespace
