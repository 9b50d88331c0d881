#include "controls/beckon.hpp"

#include "fake_timeline.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the disc does: which value moved, when, where to, along which curve.
struct Step {
  char what;  // 's' spin, 'd' dip
  double at;
  double to;
  double duration;
  Ease ease;
};

struct Watched {
  FakeTimeline timeline;
  Beckon beckon{timeline};
  std::vector<Step> steps;
  Move lastSpin;
  Move lastDip;

  static bool same(const Move& a, const Move& b) {
    return a.start == b.start && a.to == b.to && a.duration == b.duration && a.from == b.from;
  }

  Watched() {
    beckon.changed = [this] {
      const auto& spin = beckon.spin();
      const auto& dip = beckon.dip();
      if (!same(spin, lastSpin)) steps.push_back({'s', spin.start, spin.to, spin.duration, spin.ease});
      if (!same(dip, lastDip)) steps.push_back({'d', dip.start, dip.to, dip.duration, dip.ease});
      lastSpin = spin;
      lastDip = dip;
    };
  }
};

void expectSteps(const std::vector<Step>& got, const std::vector<Step>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].what, want[i].what) << "step " << i;
    EXPECT_NEAR(got[i].at, want[i].at, 1e-9) << "step " << i;
    EXPECT_DOUBLE_EQ(got[i].to, want[i].to) << "step " << i;
    EXPECT_DOUBLE_EQ(got[i].duration, want[i].duration) << "step " << i;
    EXPECT_EQ(got[i].ease, want[i].ease) << "step " << i;
  }
}

std::vector<Step> oneBeckon(double start, double turnTo) {
  return {
      {'s', start + 0.00, turnTo, 0.45, Ease::easeInOut},
      {'d', start + 0.55, 7, 0.1, Ease::easeOut},
      {'d', start + 0.65, 0, 0.12, Ease::easeIn},
      {'d', start + 0.81, 7, 0.1, Ease::easeOut},
      {'d', start + 0.91, 0, 0.12, Ease::easeIn},
  };
}

TEST(Beckon, TimelineOfTwoBeckons) {
  Watched w;
  w.beckon.set(true, false);
  w.timeline.advanceTo(3.49);
  EXPECT_TRUE(w.steps.empty());
  w.timeline.advanceTo(20);
  // The second beckon starts 1.07 s after the first began, plus the 3.5 s rest.
  auto want = oneBeckon(3.5, 360);
  for (auto step : oneBeckon(3.5 + 1.07 + 3.5, 720)) want.push_back(step);
  for (auto step : oneBeckon(3.5 + 2 * (1.07 + 3.5), 1080)) want.push_back(step);
  for (auto step : oneBeckon(3.5 + 3 * (1.07 + 3.5), 1440)) want.push_back(step);
  expectSteps(w.steps, want);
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
    w.timeline.advanceTo(60);
    EXPECT_TRUE(w.steps.empty()) << c.name;
    EXPECT_EQ(w.timeline.pendingCount(), 0u) << c.name;
  }
}

TEST(Beckon, ReducedMotionTurningOffStartsAFreshRest) {
  Watched w;
  w.beckon.set(true, true);
  w.timeline.advanceTo(10);
  w.beckon.set(true, false);
  w.timeline.advanceTo(13.49);
  EXPECT_TRUE(w.steps.empty());
  w.timeline.advanceTo(13.5);
  ASSERT_EQ(w.steps.size(), 1u);
  EXPECT_NEAR(w.steps[0].at, 13.5, 1e-9);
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
      {"during the turn", 0.3, 1, false},
      {"first dip going down", 0.6, 2, true},
      {"after first rise", 0.7, 3, false},
      {"second dip going down", 0.85, 4, true},
      {"after second rise", 1.0, 5, false},
  };
  for (const auto& c : cases) {
    Watched w;
    w.beckon.set(true, false);
    w.timeline.advanceTo(3.5 + c.stopAt);
    ASSERT_EQ(w.steps.size(), c.movesBefore) << c.name;
    w.beckon.set(false, false);
    ASSERT_EQ(w.steps.size(), c.movesBefore + (c.rises ? 1 : 0)) << c.name;
    if (c.rises) {
      EXPECT_EQ(w.steps.back().what, 'd') << c.name;
      EXPECT_EQ(w.steps.back().to, 0) << c.name;
      EXPECT_NEAR(w.steps.back().at, 3.5 + c.stopAt, 1e-9) << c.name;
    }
    EXPECT_EQ(w.beckon.dip().to, 0) << c.name;
    w.timeline.advanceTo(60);
    EXPECT_EQ(w.steps.size(), c.movesBefore + (c.rises ? 1 : 0)) << c.name;
    EXPECT_FALSE(w.beckon.running()) << c.name;
  }
}

TEST(Beckon, RestartingWhileDownRisesThenRestsAgain) {
  Watched w;
  w.beckon.set(true, false);
  w.timeline.advanceTo(3.5 + 0.6);  // first dip going down
  w.beckon.set(true, true);         // reduced motion on: the disc rises
  EXPECT_EQ(w.beckon.dip().to, 0);
  w.beckon.set(true, false);  // and off again: a fresh 3.5 s rest
  const auto before = w.steps.size();
  w.timeline.advanceTo(3.5 + 0.6 + 3.49);
  EXPECT_EQ(w.steps.size(), before);
  w.timeline.advanceTo(3.5 + 0.6 + 3.5);
  ASSERT_EQ(w.steps.size(), before + 1);
  EXPECT_EQ(w.steps.back().what, 's');
  EXPECT_DOUBLE_EQ(w.steps.back().to, 720);  // the spin only grows
}

TEST(Move, InterruptedMoveStartsWhereTheValueShows) {
  Move down{0, 7, 1.0, 0.1, Ease::easeOut};
  const auto linear = [](Ease, double t) { return t; };
  EXPECT_DOUBLE_EQ(down.at(0.5, linear), 0);
  EXPECT_NEAR(down.at(1.05, linear), 3.5, 1e-9);
  EXPECT_DOUBLE_EQ(down.at(1.2, linear), 7);
  EXPECT_TRUE(down.finished(1.1));
}

}  // namespace
