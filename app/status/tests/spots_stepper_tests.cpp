/*
 * Drives SpotsStepper over a Spots field on a stepped clock. The tests check when it restarts, how
 * often it steps and when it leaves the field alone. The last two flags of run are attention and
 * Reduce Motion.
 */
#include <gtest/gtest.h>

#include "status/spots_stepper.hpp"

namespace {

using StatusPanelParts::SpotShare;

const std::vector<SpotShare> two{{0, 1}, {1, 0.5}};

// The timeline and field are declared before the stepper that holds them, so they exist first and
// outlive it.
struct Stepping : ::testing::Test {
  Motion::SteppedTimeline timeline;
  Spots field;
  SpotsStepper stepper{field, timeline};
};

TEST_F(Stepping, RestartsOnlyWhenAShareOrAttentionChanges) {
  stepper.run(two, 200, 100, true, false);
  stepper.run(two, 200, 100, true, false);
  stepper.run(two, 300, 100, true, false);  // a new size alone is no new key
  EXPECT_EQ(stepper.starts(), 1);
  stepper.run({{0, 1}, {1, 0.6}}, 200, 100, true, false);
  EXPECT_EQ(stepper.starts(), 2);
  // Share 1 on a width of 200 gives radius 105; share 0.6 gives 0.6 × 105 = 63.
  EXPECT_EQ(field.radii(), (std::vector<double>{105, 63}));
  stepper.run({{0, 1}, {1, 0.6}}, 200, 100, false, false);
  EXPECT_EQ(stepper.starts(), 3);
}

TEST_F(Stepping, StepsEveryQuarterSecondWhileAttentive) {
  stepper.run(two, 200, 100, true, false);
  EXPECT_EQ(field.tick(), 1);
  timeline.advance(1);
  // One step comes at the start, then one each quarter second: four more in a second make 5.
  EXPECT_EQ(field.tick(), 5);
  // Losing attention ends the stepping; the spots keep their places.
  stepper.run(two, 200, 100, false, false);
  const auto positions = field.positions();
  timeline.advance(5);
  EXPECT_EQ(field.tick(), 5);
  EXPECT_EQ(field.positions(), positions);
  EXPECT_EQ(timeline.pending(), 0u);
}

TEST_F(Stepping, OneStepUnderReduceMotion) {
  stepper.run(two, 200, 100, true, true);
  timeline.advance(10);
  EXPECT_EQ(field.tick(), 1);
  EXPECT_EQ(timeline.pending(), 0u);
}

TEST_F(Stepping, NoStepWhenNotAttentiveButSeeded) {
  stepper.run(two, 200, 100, false, false);
  timeline.advance(10);
  EXPECT_EQ(field.tick(), 0);
  EXPECT_EQ(field.positions().size(), 2u);
}

TEST_F(Stepping, NewCountReseedsNewSizesKeepPlaces) {
  stepper.run(two, 200, 100, true, false);
  timeline.advance(0.5);
  const auto moved = field.positions();
  // The same count with new sizes leaves the field where the last step put it.
  stepper.run({{0, 1}, {1, 0.7}}, 200, 100, false, false);
  EXPECT_EQ(field.positions(), moved);
  stepper.run({{0, 1}, {1, 0.7}, {2, 0.3}}, 200, 100, false, false);
  EXPECT_NEAR(field.positions()[0].x, 150, 1e-9);  // seeded afresh: w/2 + w/4
}

}  // namespace
