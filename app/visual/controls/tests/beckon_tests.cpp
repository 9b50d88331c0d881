/*
 * Checks the beckoning disc's moves on a stepped clock. The Watched fixture hooks Beckon's change
 * callback and records each new spin or dip target with its start, its length and the value a
 * quarter of the way in. expectSteps compares those records with a list of wanted Steps. It
 * rebuilds the quarter value from the wanted curve, so a wrong ease shows up even when targets and
 * times match. oneBeckon lays out the five moves of one beckon, and the tests run it as a loop,
 * under stillness and reduced motion, and stopped part way.
 */
#include "controls/beckon.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

enum class Ease { easeInOut, easeOut, easeIn };

// easeInOut leaves the switch and takes the shared return below it.
Motion::Curve curveOf(Ease ease, double duration) {
  switch (ease) {
    case Ease::easeOut: return Motion::Curve::easeOut(duration);
    case Ease::easeIn: return Motion::Curve::easeIn(duration);
    case Ease::easeInOut: break;
  }
  return Motion::Curve::easeInOut(duration);
}

// A move the disc should make: which value, when, where to, how long and
// along which curve.
struct Step {
  char what;  // 's' spin, 'd' dip
  double at;
  double to;
  double duration;
  Ease ease;
};

// A move the disc made, with its value a quarter of the way through, which
// tells the curves apart.
struct Seen {
  char what;
  double at;
  double from;
  double to;
  double duration;
  double quarter;  // the value a quarter of the way through
};

struct Watched {
  Motion::SteppedTimeline timeline;
  Beckon beckon{timeline};
  std::vector<Seen> seen;
  // The last target and end time recorded for each value; a change call that leaves both as they
  // were adds no Seen entry.
  double spinTarget = 0;
  double dipTarget = 0;
  std::optional<double> spinDone;
  std::optional<double> dipDone;

  Watched() {
    beckon.changed = [this] {
      const double now = timeline.now();
      const auto note = [&](char what, const Motion::Tween& tween, double& target, std::optional<double>& done) {
        // Beckon reports changes to both tweens through one callback, so a tween whose target and
        // end are unchanged is skipped here to avoid a duplicate record.
        if (tween.target() == target && tween.doneAt() == done) return;
        const double from = tween.value(now);
        // A tween with no end time is recorded as an instant move of length zero.
        const double duration = tween.doneAt() ? *tween.doneAt() - now : 0;
        // The value a quarter of the way in depends on the curve, so it tells an ease-in from an
        // ease-out over the same span.
        seen.push_back({what, now, from, tween.target(), duration, tween.value(now + duration / 4)});
        target = tween.target();
        done = tween.doneAt();
      };
      note('s', beckon.spin(), spinTarget, spinDone);
      note('d', beckon.dip(), dipTarget, dipDone);
    };
  }
  // Takes absolute times, like the at fields of the wanted steps, and advances by the difference
  // from now.
  void advanceTo(double at) { timeline.advance(at - timeline.now()); }
};

void expectSteps(const std::vector<Seen>& got, const std::vector<Step>& want) {
  // Stops the test before indexing if the counts differ.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].what, want[i].what) << "step " << i;
    EXPECT_NEAR(got[i].at, want[i].at, 1e-9) << "step " << i;
    EXPECT_DOUBLE_EQ(got[i].to, want[i].to) << "step " << i;
    EXPECT_NEAR(got[i].duration, want[i].duration, 1e-9) << "step " << i;
    // For example, a spin from 0 to 360 under easeInOut over 0.45 s expects 360 times the curve's
    // progress at 0.1125 s.
    const double quarter = got[i].from + (got[i].to - got[i].from) *
                                             curveOf(want[i].ease, want[i].duration).progress(want[i].duration / 4);
    EXPECT_NEAR(got[i].quarter, quarter, 1e-6) << "step " << i;
  }
}

// One beckon: a 0.45 s spin, then two dips to 7 and back. Each goes down over 0.1 s with easeOut
// and up over 0.12 s with easeIn, starting 0.55, 0.65, 0.81 and 0.91 s after the spin, so the last
// rise ends at 1.03 s.
std::vector<Step> oneBeckon(double start, double turnTo) {
  return {
      {'s', start + 0.00, turnTo, 0.45, Ease::easeInOut}, {'d', start + 0.55, 7, 0.1, Ease::easeOut},
      {'d', start + 0.65, 0, 0.12, Ease::easeIn},         {'d', start + 0.81, 7, 0.1, Ease::easeOut},
      {'d', start + 0.91, 0, 0.12, Ease::easeIn},
  };
}

TEST(Beckon, TimelineOfTwoBeckons) {
  Watched w;
  w.beckon.set(true, false);
  w.advanceTo(3.49);
  // Nothing moves during the first 3.5 s rest.
  EXPECT_TRUE(w.seen.empty());
  w.advanceTo(20);
  // The second beckon starts 1.07 s after the first began, plus the 3.5 s rest.
  auto want = oneBeckon(3.5, 360);
  // Beckons start at 3.5, 8.07, 12.64 and 17.21; the next would start at 21.78, past 20, so there
  // are four, each adding 360 to the spin target.
  for (auto step : oneBeckon(3.5 + 1.07 + 3.5, 720)) want.push_back(step);
  for (auto step : oneBeckon(3.5 + 2 * (1.07 + 3.5), 1080)) want.push_back(step);
  for (auto step : oneBeckon(3.5 + 3 * (1.07 + 3.5), 1440)) want.push_back(step);
  expectSteps(w.seen, want);
}

TEST(Beckon, StillDiscsNeverMove) {
  const struct {
    const char* name;
    bool beckons;
    bool stillness;
  } cases[] = {
      {"not beckoning", false, false},
      {"not beckoning, reduced motion", false, true},
      {"beckoning under reduced motion", true, true},
  };
  for (const auto& c : cases) {
    Watched w;
    w.beckon.set(c.beckons, c.stillness);
    w.advanceTo(60);
    // Under none of the three cases does a minute of time bring a move or leave a timer pending.
    EXPECT_TRUE(w.seen.empty()) << c.name;
    EXPECT_EQ(w.timeline.pending(), 0u) << c.name;
  }
}

TEST(Beckon, ReducedMotionTurningOffStartsAFreshRest) {
  Watched w;
  w.beckon.set(true, true);
  w.advanceTo(10);
  // Turning reduced motion off at 10 s starts the 3.5 s rest from then, so the first move comes at
  // 13.5 s.
  w.beckon.set(true, false);
  w.advanceTo(13.49);
  EXPECT_TRUE(w.seen.empty());
  w.advanceTo(13.5);
  ASSERT_EQ(w.seen.size(), 1u);
  EXPECT_NEAR(w.seen[0].at, 13.5, 1e-9);
}

TEST(Beckon, StoppingMidDipBringsTheDiscBackUpAndEndsTheLoop) {
  // Stop at each point of a beckon: whatever was down comes back up at once,
  // and nothing moves afterwards.
  const struct {
    const char* name;
    double stopAt;  // from the beckon's start
    std::size_t movesBefore;
    bool rises;
  } cases[] = {
      {"during the turn", 0.3, 1, false},   {"first dip going down", 0.6, 2, true},
      {"after first rise", 0.7, 3, false},  {"second dip going down", 0.85, 4, true},
      {"after second rise", 1.0, 5, false},
  };
  for (const auto& c : cases) {
    Watched w;
    w.beckon.set(true, false);
    w.advanceTo(3.5 + c.stopAt);
    // movesBefore counts the moves started by stopAt, among those at 0, 0.55, 0.65, 0.81 and 0.91.
    // For example, 0.85 is after the second dip down began at 0.81, so four moves have been made
    // and the disc is down.
    ASSERT_EQ(w.seen.size(), c.movesBefore) << c.name;
    w.beckon.set(false, false);
    // Stopping while down adds one move at once, a dip back to 0; stopping during the turn or
    // while up adds none.
    ASSERT_EQ(w.seen.size(), c.movesBefore + (c.rises ? 1 : 0)) << c.name;
    if (c.rises) {
      EXPECT_EQ(w.seen.back().what, 'd') << c.name;
      EXPECT_EQ(w.seen.back().to, 0) << c.name;
      EXPECT_NEAR(w.seen.back().at, 3.5 + c.stopAt, 1e-9) << c.name;
    }
    EXPECT_EQ(w.beckon.dip().target(), 0) << c.name;
    w.advanceTo(60);
    EXPECT_EQ(w.seen.size(), c.movesBefore + (c.rises ? 1 : 0)) << c.name;
    // With no timer left, the loop has ended rather than paused.
    EXPECT_EQ(w.timeline.pending(), 0u) << c.name;
  }
}

TEST(Beckon, RestartingWhileDownRisesThenRestsAgain) {
  Watched w;
  w.beckon.set(true, false);
  w.advanceTo(3.5 + 0.6);    // first dip going down
  // Stopped at 4.1 s, while the first dip is going down.
  w.beckon.set(true, true);  // reduced motion on: the disc rises
  EXPECT_EQ(w.beckon.dip().target(), 0);
  w.beckon.set(true, false);  // and off again: a fresh 3.5 s rest
  const auto before = w.seen.size();
  w.advanceTo(3.5 + 0.6 + 3.49);
  EXPECT_EQ(w.seen.size(), before);
  // The fresh rest counts from the restart at 4.1 s, so the next spin begins at 7.6 s and takes
  // the target on from 360.
  w.advanceTo(3.5 + 0.6 + 3.5);
  ASSERT_EQ(w.seen.size(), before + 1);
  EXPECT_EQ(w.seen.back().what, 's');
  EXPECT_DOUBLE_EQ(w.seen.back().to, 720);  // the spin only grows
}

}  // namespace
