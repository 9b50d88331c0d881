#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QApplication>

#include "status/status_bars.hpp"

namespace {

TEST(BarMetricsOf, FractionsOfTheBox) {
  const BarMetrics m = BarMetrics::of(26);
  EXPECT_EQ(m.count, 4);
  EXPECT_NEAR(m.width, 4.33, 0.01);
  EXPECT_NEAR(m.gap, 2.89, 0.01);
  EXPECT_NEAR(m.least, 5.78, 0.01);
  EXPECT_EQ(m.box, 26);
  EXPECT_EQ(m.cycle, 2.4);
  // Four bars and three gaps fill the box.
  EXPECT_NEAR(4 * m.width + 3 * m.gap, 26, 1e-9);
}

TEST(BarMetricsHeight, StaggeredWave) {
  const BarMetrics m = BarMetrics::of(18);
  const struct {
    int bar;
    double t;
    bool moving;
    double height;
  } cases[] = {
      {0, 0, true, m.least},                  // the wave starts at rest
      {0, 1.2, true, m.box},                  // up after half a cycle
      {0, 2.4, true, m.least},                // down again after a whole one
      {0, 0.6, true, (m.least + m.box) / 2},  // ease-in-out is half way at half time
      {1, 0.6, true, m.box},                  // bar 1 is 0.6 s ahead
      {2, 0, true, m.box},
      {3, 0.6, true, m.least},
      {0, 1.2, false, m.least},  // still bars rest
      {3, 7.7, false, m.least},
  };
  for (const auto& c : cases) EXPECT_NEAR(m.height(c.bar, c.t, c.moving), c.height, 1e-6) << c.bar << " " << c.t;
}

TEST(BarMetricsHeight, BarsStandOnTheBottomEdge) {
  const BarMetrics m = BarMetrics::of(18);
  const QRectF first = m.bar(0, m.least, {10, 20});
  EXPECT_DOUBLE_EQ(first.bottom(), 38);
  EXPECT_DOUBLE_EQ(first.left(), 10);
  const QRectF last = m.bar(3, m.box, {10, 20});
  EXPECT_DOUBLE_EQ(last.top(), 20);
  EXPECT_NEAR(last.right(), 28, 1e-9);
}

// A frame comes once some bar has moved a whole device pixel, so none is
// spent on motion too small to show: over a whole cycle every frame shows
// such a move, none shows more than a pixel and a half, and the bars of
// the disc need about twenty a second on a plain screen, half again as
// many on a doubled one.
TEST(BarMetricsNextFrame, AFrameForEachPixelOfMotion) {
  const BarMetrics disc = BarMetrics::of(56 * 0.42);
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    int frames = 0;
    for (double t = 0; t < disc.cycle;) {
      const double wait = disc.nextFrame(t, scale);
      EXPECT_GE(wait, BarMetrics::soonest);
      EXPECT_LE(wait, BarMetrics::latest);
      double farthest = 0;
      for (int i = 0; i < disc.count; ++i) {
        farthest = std::max(farthest, std::abs(disc.height(i, t + wait, true) - disc.height(i, t, true)) * scale);
      }
      if (wait > BarMetrics::soonest) {
        EXPECT_GE(farthest, 1.0) << t;
      }
      if (wait > BarMetrics::soonest + BarMetrics::step) {
        EXPECT_LT(farthest, 1.5) << t;
      }
      t += wait;
      ++frames;
    }
    const double perSecond = frames / disc.cycle;
    EXPECT_LT(perSecond, 20.5);
    EXPECT_GT(perSecond, scale > 1 ? 19.5 : 15.0);
  }
}

}  // namespace
