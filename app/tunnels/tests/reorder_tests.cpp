// The arithmetic of one drag: landing slot, shifts and the settled order.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tunnels/reorder.hpp"

namespace {

using Names = std::vector<std::string>;

const Names abc = {"A", "B", "C"};

// Rows 60 high resting at y 0, 74 and 148 (spacing 14), B held.
Reorder example(double translation) {
  Reorder reorder;
  reorder.held = "B";
  reorder.translation = translation;
  reorder.frames = {{"A", QRectF(0, 0, 300, 60)}, {"B", QRectF(0, 74, 300, 60)}, {"C", QRectF(0, 148, 300, 60)}};
  return reorder;
}

TEST(Reorder, TheWorkedExample) {
  struct Case {
    double translation;
    std::size_t slot;
    double shiftA;
    double shiftC;
    Names settled;
  };
  const std::vector<Case> cases = {
      {80, 2, 0, -74, {"A", "C", "B"}},
      {-50, 1, 0, 0, {"A", "B", "C"}},
      {-80, 0, 74, 0, {"B", "A", "C"}},
  };
  for (const Case& c : cases) {
    const Reorder reorder = example(c.translation);
    EXPECT_EQ(reorder.landing(abc), std::optional<std::size_t>(c.slot)) << c.translation;
    EXPECT_EQ(reorder.shift("A", abc), c.shiftA) << c.translation;
    EXPECT_EQ(reorder.shift("C", abc), c.shiftC) << c.translation;
    EXPECT_EQ(reorder.shift("B", abc), 0) << c.translation;
    EXPECT_EQ(reorder.shifted("A", abc), c.shiftA != 0) << c.translation;
    EXPECT_EQ(reorder.settled(abc), c.settled) << c.translation;
  }
}

TEST(Reorder, WithoutFramesOrWithoutTheHeldRowsFrameNothingMoves) {
  Reorder none = example(80);
  none.frames.clear();
  Reorder noHeld = example(80);
  noHeld.frames.erase("B");
  Reorder idle = example(80);
  idle.held.reset();
  for (const Reorder& reorder : {none, noHeld, idle}) {
    EXPECT_EQ(reorder.landing(abc), std::nullopt);
    EXPECT_EQ(reorder.shift("A", abc), 0);
    EXPECT_EQ(reorder.shift("C", abc), 0);
    EXPECT_EQ(reorder.settled(abc), abc);
  }
}

TEST(Reorder, ARowWithoutAFrameCountsAsBelow) {
  // C's frame is unknown: B dragged far down lands above it.
  Reorder reorder = example(300);
  reorder.frames.erase("C");
  EXPECT_EQ(reorder.landing(abc), std::optional<std::size_t>(1));
  EXPECT_EQ(reorder.settled(abc), abc);
  EXPECT_EQ(reorder.shift("C", abc), 0);
  // A without a frame is not counted, so B dragged up lands first.
  Reorder upward = example(-80);
  upward.frames.erase("A");
  EXPECT_EQ(upward.landing(abc), std::optional<std::size_t>(0));
  EXPECT_EQ(upward.settled(abc), (Names{"B", "A", "C"}));
}

TEST(Reorder, ASecondGripTakesOverFromZero) {
  Reorder reorder = example(0);
  reorder.held.reset();
  reorder.drag("B", 30);
  EXPECT_EQ(reorder.held, std::optional<std::string>("B"));
  reorder.drag("B", 80);
  EXPECT_EQ(reorder.translation, 80);
  reorder.drag("C", -10);
  EXPECT_EQ(reorder.held, std::optional<std::string>("C"));
  EXPECT_EQ(reorder.translation, -10);
  // C's centre 178 - 10 = 168: A and B lie above it.
  EXPECT_EQ(reorder.settled(abc), abc);
  reorder.drag("C", -90);
  EXPECT_EQ(reorder.settled(abc), (Names{"A", "C", "B"}));
  EXPECT_EQ(reorder.shift("B", abc), 74);
}

// The shifts worked out once for every row are each row's own shift, for
// every row held and dragged anywhere along the list, rows without frames
// among them.
TEST(Reorder, ShiftsOfEveryRowAtOnceAreEachRowsShift) {
  const Names ids = {"A", "B", "C", "D", "E", "F", "G"};
  Reorder reorder;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] != "E") reorder.frames[ids[i]] = QRectF(0, 74.0 * double(i), 300, 60 + 10 * (i % 2));
  }
  EXPECT_EQ(reorder.shifts(ids).at(0), 0) << "nothing held";
  for (const std::string& held : ids) {
    for (double translation = -560; translation <= 560; translation += 37) {
      reorder.drag(held, translation);
      const Reorder::Shifts shifts = reorder.shifts(ids);
      for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(shifts.at(i), reorder.shift(ids[i], ids)) << held << " by " << translation << ", row " << ids[i];
    }
  }
}

TEST(Reorder, ReleasingWithoutMovingSettlesToTheCurrentOrder) { EXPECT_EQ(example(0).settled(abc), abc); }

TEST(Reorder, AHeldIdListedTwiceCountsItsFirstPlace) {
  const Names twice = {"A", "B", "C", "B"};
  const Reorder reorder = example(80);
  EXPECT_EQ(reorder.settled(twice), (Names{"A", "C", "B"}));
  EXPECT_EQ(reorder.shift("C", twice), -74);
}

}  // namespace
