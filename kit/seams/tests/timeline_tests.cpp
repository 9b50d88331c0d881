// The stepped timeline that tests and the gallery run on: one timer at a
// time, ticketless waits, and a wall clock that the user may set apart from
// the monotonic one; and the repeating timer every timeline has.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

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

// Runs are counted from the last one's due time, so they keep their beat.
TEST(RepeatingTimerTest, KeepsItsBeat) {
  seams::SteppedTimeline timeline;
  std::vector<double> runs;
  auto beat = timeline.every(1, [&] { runs.push_back(timeline.now()); });
  timeline.advance(3.5);
  EXPECT_EQ(runs, (std::vector<double>{1, 2, 3}));
  timeline.advance(0.5);
  EXPECT_EQ(runs, (std::vector<double>{1, 2, 3, 4}));
}

// A timeline whose clock a test moves without running anything, as a
// machine that sleeps moves it; it keeps the one timer last set.
class SleepingTimeline final : public seams::Timeline {
 public:
  double at = 0;
  double wait = -1;
  seams::Job due;
  double now() const override { return at; }
  seams::Instant wall() const override { return seams::Instant(std::chrono::seconds(0)); }
  std::unique_ptr<seams::Ticket> after(double seconds, seams::Job fire) override {
    wait = seconds;
    due = std::move(fire);
    return std::make_unique<Nothing>();
  }
  void later(seams::Seconds, seams::Job) override {}

 private:
  struct Nothing final : seams::Ticket {
    void cancel() override {}
  };
};

TEST(RepeatingTimerTest, ARunLateByMoreThanAPeriodCountsAfreshInsteadOfCatchingUp) {
  SleepingTimeline timeline;
  int runs = 0;
  auto beat = timeline.every(1, [&] { ++runs; });
  EXPECT_DOUBLE_EQ(timeline.wait, 1);
  timeline.at = 1.25;
  timeline.due();
  EXPECT_DOUBLE_EQ(timeline.wait, 0.75) << "a little late: the beat holds";
  timeline.at = 7.5;
  timeline.due();
  EXPECT_DOUBLE_EQ(timeline.wait, 1) << "slept through five beats: one run, then a second on";
  EXPECT_EQ(runs, 2);
}

// Cancelled or dropped, even by its own job, the timer runs no more.
TEST(RepeatingTimerTest, StopsWhenCancelledOrDroppedEvenFromItsOwnRun) {
  seams::SteppedTimeline timeline;
  int runs = 0;
  std::unique_ptr<seams::Ticket> beat = timeline.every(1, [&] {
    if (++runs == 2) beat.reset();
  });
  timeline.advance(10);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(timeline.pending(), 0u);

  int other = 0;
  auto cancelled = timeline.every(0.5, [&] { ++other; });
  timeline.advance(1);
  cancelled->cancel();
  timeline.advance(10);
  EXPECT_EQ(other, 2);
}

}  // namespace
