/*
 * Tests for Motion's timing parts: the Bezier easings at fixed points, delayed and spring curves,
 * a Tween retargeted mid-run, SteppedTimeline's firing order and cancellation, and KeyedTask's
 * runs across keys, cancels and owner teardown. SteppedTimeline moves time only when a test calls
 * advance, so each timer fires at a known moment. CountingTimeline wraps a SteppedTimeline and
 * counts its live tickets, to show how many a looping run keeps.
 */
#include "visual/animation.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Motion;

TEST(Curves, BezierEasingsAtKnownPoints) {
  struct Case {
    const char* name;
    Bezier curve;
    double at25, at50, at75;
  };
  // The numbers mirror each other: ease-out at 0.25 is 1 − ease-in at 0.75 (1 − 0.6218619 =
  // 0.3781381). Ease-in-out's values sum to 1 about 0.5 (0.1291619 + 0.8708381).
  const Case cases[] = {
      {"ease-in", easeInCurve, 0.0934647, 0.3153568, 0.6218619},
      {"ease-out", easeOutCurve, 0.3781381, 0.6846432, 0.9065353},
      {"ease-in-out", easeInOutCurve, 0.1291619, 0.5, 0.8708381},
      {"linear", linearCurve, 0.25, 0.5, 0.75},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(c.curve.value(0.25), c.at25, 1e-6) << c.name;
    EXPECT_NEAR(c.curve.value(0.5), c.at50, 1e-6) << c.name;
    EXPECT_NEAR(c.curve.value(0.75), c.at75, 1e-6) << c.name;
    // Progress outside 0 to 1 clamps exactly to the ends, so these use EXPECT_EQ rather than a
    // tolerance.
    EXPECT_EQ(c.curve.value(-0.1), 0) << c.name;
    EXPECT_EQ(c.curve.value(0), 0) << c.name;
    EXPECT_EQ(c.curve.value(1), 1) << c.name;
    EXPECT_EQ(c.curve.value(3), 1) << c.name;
  }
}

TEST(Curves, TimedCurveWithDelay) {
  // The curve holds 0 through its 0.6 s delay. 0.225 s past the delay is half its 0.45 s length,
  // which gives ease-out's value at 0.5 (0.6846432). The total is 0.6 + 0.45 = 1.05.
  const Curve curve = Curve::easeOut(0.45).delayed(0.6);
  EXPECT_EQ(curve.progress(0.3), 0);
  EXPECT_EQ(curve.progress(0.6), 0);
  EXPECT_NEAR(curve.progress(0.6 + 0.225), 0.6846432, 1e-6);
  EXPECT_EQ(curve.progress(1.05), 1);
  EXPECT_DOUBLE_EQ(curve.total(), 1.05);
  // A curve of zero length stands at 1 as soon as any time has passed.
  EXPECT_EQ(Curve::linear(0).progress(0.001), 1);
}

TEST(Curves, SpringsOvershootByTheirDampingAndSettle) {
  struct Case {
    double response, damping, overshoot;
  };
  // Peak of an under-damped step response: 1 + e^(−πζ/√(1−ζ²)).
  for (auto c : {Case{0.5, 0.5, 1.1630322}, Case{0.35, 0.8, 1.0151703}, Case{0.4, 1.0, 1.0}, Case{0.4, 1.5, 1.0}}) {
    const Spring spring{c.response, c.damping};
    double peak = 0;
    // The peak is sampled every 1 ms over 4 s. For damping 0.5, e^(−π·0.5/√0.75) ≈ 0.163 gives
    // 1.163, while damping 1 and 1.5 never pass 1.
    for (int i = 0; i <= 4000; ++i) peak = std::max(peak, spring.value(i * 0.001));
    EXPECT_NEAR(peak, c.overshoot, 1e-4) << c.damping;
    EXPECT_EQ(spring.value(0), 0);
    const double settled = spring.settling();
    EXPECT_GT(settled, 0);
    // From settling() onward the value stays within 0.001 of 1 for two more seconds. The timed
    // spring curve reports exactly 1 just after that point.
    for (double t = settled; t < settled + 2; t += 0.01) EXPECT_NEAR(spring.value(t), 1, 0.001) << c.damping;
    EXPECT_EQ(Curve::spring(c.response, c.damping).progress(settled + 0.01), 1);
  }
}

TEST(Tween, RetargetsFromWhereItStands) {
  Tween t(0);
  t.set(10, 0, Curve::linear(1));
  EXPECT_DOUBLE_EQ(t.value(0.5), 5);
  // Retargeting at 0.5 starts from the 5 the tween stands at. Halfway through the new second (at
  // 1.0) it reads 2.5, and it is done at 0.5 + 1 = 1.5.
  t.set(0, 0.5, Curve::linear(1));
  EXPECT_DOUBLE_EQ(t.value(0.5), 5);
  EXPECT_DOUBLE_EQ(t.value(1.0), 2.5);
  EXPECT_TRUE(t.running(1.4));
  EXPECT_FALSE(t.running(1.5));
  EXPECT_EQ(t.doneAt(), 1.5);
  // With no curve the tween jumps straight to 3 and is not running.
  t.set(3, 2, std::nullopt);
  EXPECT_EQ(t.value(2), 3);
  EXPECT_FALSE(t.running(2));
}

TEST(SteppedTimeline, RunsTimersInDueOrderIncludingOnesSetWhileRunning) {
  SteppedTimeline timeline;
  std::string log;
  // Due times: b and c at 1, d (set by c) at 1.5, a at 2. The cancelled x never fires. Advancing
  // 1.9 runs b, c, then d with now at 1.5, which logs "d@15".
  auto a = timeline.after(2, [&] { log += "a"; });
  auto b = timeline.after(1, [&] {
    log += "b";
    // Kept alive by the vector below.
  });
  std::vector<std::unique_ptr<Ticket>> nested;
  auto c = timeline.after(1, [&] {
    log += "c";
    nested.push_back(timeline.after(0.5, [&] { log += "d@" + std::to_string(int(timeline.now() * 10)); }));
  });
  auto gone = timeline.after(1.5, [&] { log += "x"; });
  gone->cancel();
  timeline.advance(1.9);
  EXPECT_EQ(log, "bcd@15");
  EXPECT_DOUBLE_EQ(timeline.now(), 1.9);
  timeline.advance(0.1);
  EXPECT_EQ(log, "bcd@15a");
  {
    // The ticket is dropped at the end of this scope, and its timer never fires.
    auto dropped = timeline.after(1, [&] { log += "y"; });
  }
  timeline.advance(5);
  EXPECT_EQ(log, "bcd@15a");
  EXPECT_EQ(timeline.pending(), 0u);
  // The date moves with advance: 1.9 + 0.1 + 5 = 7 seconds.
  EXPECT_DOUBLE_EQ(timeline.date() - 800000000, 7);
}

TEST(KeyedTask, SameKeyKeepsTheRunOtherKeyRestartsIt) {
  SteppedTimeline timeline;
  std::vector<std::string> log;
  KeyedTask<int> task(timeline);
  // Each run waits 1 s and logs "first", then waits another 1 s and logs "second".
  auto body = [&](int key) {
    return [&, key](Step step) {
      step.wait(1, [&, key, step] {
        log.push_back("first " + std::to_string(key));
        step.wait(1, [&, key] { log.push_back("second " + std::to_string(key)); });
      });
    };
  };
  task.run(1, body(1));
  timeline.advance(0.5);
  task.run(1, body(1));  // same key: the run goes on
  timeline.advance(0.5);
  EXPECT_EQ(log, (std::vector<std::string>{"first 1"}));
  // Key 2 starts at 1.0, logging "first 2" at 2 and "second 2" at 3. Run 1's second wait, due at
  // 2, is dropped.
  task.run(2, body(2));  // new key: run 1 never reaches its second step
  timeline.advance(3);
  EXPECT_EQ(log, (std::vector<std::string>{"first 1", "first 2", "second 2"}));
}

TEST(KeyedTask, CancelStopsOrHurriesWaitsAndOwnerGoingAwayEndsQuietly) {
  SteppedTimeline timeline;
  std::vector<std::string> log;
  {
    KeyedTask<std::string> task(timeline);
    task.run("a", [&](Step step) {
      step.wait(1, [&] { log.push_back("stopped"); });
      // On cancel, a hurried wait runs its action at once, while a plain wait is dropped.
      step.wait(
          1, [&] { log.push_back("put back"); }, OnCancel::hurry);
    });
    timeline.advance(0.5);
    task.cancel();
    EXPECT_EQ(log, (std::vector<std::string>{"put back"}));
    timeline.advance(2);
    EXPECT_EQ(log, (std::vector<std::string>{"put back"}));  // ran once only

    task.run("a", [&](Step step) { step.wait(1, [&] { log.push_back("after cancel, same key"); }); });
    timeline.advance(1);
    EXPECT_EQ(log.back(), "after cancel, same key");
    task.run("b", [&](Step step) {
      step.wait(1, [&] { log.push_back("never"); });
      step.wait(
          1, [&] { log.push_back("not once the owner is gone"); }, OnCancel::hurry);
    });
  }
  // The task went away with its scope, so neither of run b's waits fires, not even the hurried
  // one.
  timeline.advance(2);
  EXPECT_EQ(log.back(), "after cancel, same key");
}

// A timeline that counts the tickets alive, to see what a run holds on to.
class CountingTimeline final : public Timeline {
 public:
  double now() const override { return inner.now(); }
  seams::Instant wall() const override { return inner.wall(); }
  std::unique_ptr<Ticket> after(double seconds, std::function<void()> fire) override {
    // Counted raises `alive` when made and lowers it when destroyed, and hands cancel on to the
    // inner ticket.
    struct Counted final : Ticket {
      Counted(std::unique_ptr<Ticket> ticket, int& alive) : ticket(std::move(ticket)), alive(alive) { ++alive; }
      ~Counted() override { --alive; }
      void cancel() override { ticket->cancel(); }
      std::unique_ptr<Ticket> ticket;
      int& alive;
    };
    return std::make_unique<Counted>(inner.after(seconds, std::move(fire)), alive);
  }
  void later(seams::Seconds delay, seams::Job job) override { inner.later(delay, std::move(job)); }
  SteppedTimeline inner;
  int alive = 0;
};

TEST(KeyedTask, ALoopingRunHoldsOnlyTheTimersItWaitsOn) {
  CountingTimeline timeline;
  KeyedTask<int> task(timeline);
  int beats = 0;
  // Each beat arms the next from inside its own timer. After 1000 beats no more than 2 tickets are
  // alive, so spent waits are not kept by the run.
  std::function<void(Step)> beat = [&](Step step) {
    step.wait(1, [&, step] {
      ++beats;
      beat(step);
    });
  };
  task.run(1, beat);
  for (int second = 0; second < 1000; ++second) timeline.inner.advance(1);
  EXPECT_EQ(beats, 1000);
  EXPECT_LE(timeline.alive, 2);
}

}  // namespace
