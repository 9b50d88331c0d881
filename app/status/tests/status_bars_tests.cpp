#include <gtest/gtest.h>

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
      {0, 0, true, m.least},        // the wave starts at rest
      {0, 1.2, true, m.box},        // up after half a cycle
      {0, 2.4, true, m.least},      // down again after a whole one
      {0, 0.6, true, (m.least + m.box) / 2},  // ease-in-out is half way at half time
      {1, 0.6, true, m.box},        // bar 1 is 0.6 s ahead
      {2, 0, true, m.box},
      {3, 0.6, true, m.least},
      {0, 1.2, false, m.least},     // still bars rest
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

TEST(StatusBarsTimer, RunsOnlyWhileMoving) {
  Motion::SteppedTimeline timeline;
  StatusBarsView bars(18, nullptr, timeline);
  EXPECT_EQ(timeline.pending(), 0u);
  bars.setMoving(true);
  EXPECT_EQ(timeline.pending(), 1u);
  timeline.advance(1);  // thirty frames, one timer waiting at a time
  EXPECT_EQ(timeline.pending(), 1u);
  bars.setMoving(false);
  EXPECT_EQ(timeline.pending(), 0u);
}

}  // namespace
