// What counts as a motion under way: a step set on the timeline until it
// fires or is let go, frames on a timer of their own while it runs, a call
// put off to the next turn until it is made.

#include "visual/next_turn.hpp"
#include "visual/rest.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string_view>

namespace {

// Other tests of this program may leave views of their own moving: each
// test looks only at its own.
bool movedBy(const QObject* mover) {
  for (const Rest::Moving& each : Rest::moving())
    if (each.mover == mover) return true;
  return false;
}

bool named(const char* what) {
  for (const Rest::Moving& each : Rest::moving())
    if (each.what && std::string_view(each.what) == what) return true;
  return false;
}

TEST(Rest, AStepIsUnderWayUntilItFiresOrIsLetGo) {
  seams::SteppedTimeline timeline;
  QObject view;
  int fired = 0;
  auto step = Rest::after(timeline, 0.25, &view, [&] { ++fired; });
  EXPECT_TRUE(movedBy(&view));
  timeline.advance(0.2);
  EXPECT_TRUE(movedBy(&view));
  timeline.advance(0.1);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(movedBy(&view));

  step = Rest::after(timeline, 0.25, &view, [&] { ++fired; });
  step->cancel();
  EXPECT_FALSE(movedBy(&view));
  step = Rest::after(
      timeline, 0.25, nullptr, [&] { ++fired; }, "a turn");
  EXPECT_TRUE(named("a turn"));
  step.reset();
  EXPECT_FALSE(named("a turn"));
  timeline.advance(1);
  EXPECT_EQ(fired, 1);
}

TEST(Rest, FramesAreUnderWayWhileTheirTimerRuns) {
  qtApp();
  QObject view;
  auto timer = std::make_unique<QTimer>();
  Rest::framesOf(timer.get(), &view);
  EXPECT_FALSE(movedBy(&view));
  timer->start(16);
  EXPECT_TRUE(movedBy(&view));
  timer->stop();
  EXPECT_FALSE(movedBy(&view));
  timer->start(16);
  timer.reset();
  EXPECT_FALSE(movedBy(&view));
}

TEST(Rest, ACallPutOffIsUnderWayUntilItIsMade) {
  qtApp();
  QWidget owner;
  int made = 0;
  NextTurn later(&owner, [&] { ++made; });
  later.ask();
  later.ask();
  EXPECT_TRUE(movedBy(&owner));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(made, 1);
  EXPECT_FALSE(movedBy(&owner));
}

}  // namespace
