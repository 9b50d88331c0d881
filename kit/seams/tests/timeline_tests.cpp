// The stepped timeline that tests and the gallery run on: one timer at a
// time, ticketless waits, and a wall clock that the user may set apart from
// the monotonic one.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "seams/timeline.hpp"

namespace {

using namespace std::chrono_literals;

TEST(SteppedTimelineTest, RunsOneTimerAtATimeInDueOrderAndReportsItsDelay) {
  seams::SteppedTimeline timeline(10);
  std::string log;
  timeline.later(seams::Seconds(3), [&] { log += "later@" + std::to_string(int(timeline.now())); });
  auto soon = timeline.after(1, [&] { log += "soon@" + std::to_string(int(timeline.now())); });
  auto tie = timeline.after(1, [&] { log += "tie "; });
  auto cancelled = timeline.after(0.5, [&] { log += "never"; });
  cancelled->cancel();
  EXPECT_EQ(timeline.pending(), 3u);
  EXPECT_DOUBLE_EQ(timeline.nextDelay(), 1);

  ASSERT_TRUE(timeline.runNext());
  EXPECT_EQ(log, "soon@11");
  ASSERT_TRUE(timeline.runNext());
  EXPECT_EQ(log, "soon@11tie ");
  // A test that has set the time itself keeps it.
  ASSERT_TRUE(timeline.runNext(true));
  EXPECT_EQ(log, "soon@11tie later@11");
  EXPECT_FALSE(timeline.runNext());
  EXPECT_DOUBLE_EQ(timeline.nextDelay(), -1);
}

TEST(SteppedTimelineTest, WallClockMovesWithTimeAndCanBeSetBackwards) {
  seams::SteppedTimeline timeline;
  const seams::Instant start = seams::Instant(1'700'000'000s);
  timeline.setWall(start);
  timeline.advance(0.1);
  timeline.advance(0.2);
  // Readings a test compares with its own sums come out exact.
  EXPECT_EQ(timeline.wall(), start + 300ms);

  timeline.setWall(start - 1h);
  EXPECT_DOUBLE_EQ(timeline.now(), 0.3);
  timeline.later(seams::Seconds(5), [] {});
  ASSERT_TRUE(timeline.runNext());
  EXPECT_EQ(timeline.wall(), start - 1h + 5s);
  // The decorative epoch is 2001-01-01 00:00:00 UTC.
  timeline.setWall(seams::Instant(978'307'200s + 90s));
  EXPECT_DOUBLE_EQ(timeline.date(), 90);
}

}  // namespace
