/*
 * Checks the bubble's geometry and its open and close states against worked numbers.
 * BubbleGeometry turns a BubblePlacement and a host size into a Shaped, which holds the disc's
 * origin, its side, the panel and the corner; Shaped then gives the rectangle drawn for each Beat.
 * BubbleState runs on a Motion::SteppedTimeline and yields glass layers for a squeeze and an
 * absolute time. A change made with setOpen or setShowing starts at the timeline's current time,
 * which is why the closing steps advance the timeline first.
 */
#include "visual/bubble.hpp"

#include <gtest/gtest.h>

namespace {

TEST(BubbleGeometry, PanelWidthAndInsets) {
  // The pairs fit the host width less 56, never below 0 and capped at 560: 57 gives 1, 300 gives
  // 244, and 616 or wider gives 560.
  const std::pair<double, double> widths[] = {{0, 0}, {30, 0}, {56, 0}, {57, 1}, {300, 244}, {616, 560}, {1000, 560}};
  for (auto [host, width] : widths) EXPECT_EQ(BubbleGeometry::panelWidth(host), width) << host;
  const BubblePlacement p;
  // At 1000×700 the 560-wide panel is centred, (1000 − 560) ÷ 2 = 220, and it runs from 54 below
  // the top to 28 above the bottom.
  const Shaped wide = BubbleGeometry::shape(p, QSizeF(1000, 700));
  EXPECT_EQ(wide.panel, QRectF(220, 54, 560, 700 - 54 - 28));
  EXPECT_EQ(wide.corner, 28);
  // A 40-wide host is under the 56 that panelWidth takes off, so the panel has no width, and its
  // height comes out zero too.
  const Shaped narrow = BubbleGeometry::shape(p, QSizeF(40, 50));
  EXPECT_EQ(narrow.panel.width(), 0);
  EXPECT_EQ(narrow.panel.height(), 0);
  // Before the first size report: centre anchor, empty panel.
  const Shaped none = BubbleGeometry::shape(p, QSizeF());
  EXPECT_EQ(none.panel.size(), QSizeF(0, 0));
  // anchor is the origin as a fraction of the host, and with no size it falls back to the centre.
  EXPECT_EQ(BubbleGeometry::anchor(none.origin, QSizeF()), QPointF(0.5, 0.5));
}

TEST(BubbleGeometry, DiscCentreByCornerInsetPushAndAt) {
  const QSizeF host(400, 300);
  struct Case {
    const char* what;
    BubblePlacement p;
    QPointF want;
  };
  BubblePlacement trailingTop;
  trailingTop.from = {BubbleCorner::Horizontal::trailing, BubbleCorner::Vertical::top};
  trailingTop.inset = QMarginsF(0, 10, 16, 0);
  trailingTop.push = 5;
  BubblePlacement centred;
  centred.from = {BubbleCorner::Horizontal::centre, BubbleCorner::Vertical::centre};
  centred.push = 3;
  BubblePlacement at;
  // at replaces the corner's position, yet push still moves x: 100 − 7 when leading, 100 + 7 when
  // trailing.
  at.at = QPointF(100, 50);
  at.push = 7;
  BubblePlacement atTrailing = at;
  atTrailing.from.horizontal = BubbleCorner::Horizontal::trailing;
  BubblePlacement big;
  // A side of 80 gives a drawn half of 32, the same 0.4 of the side that 22.4 is of 56.
  big.side = 80;
  // Trailing, a push of 5 moves outward, to 400 − 16 − 22.4 + 5; leading or centred, a push of 3
  // moves left, to 42.4 − 3.
  const Case cases[] = {
      {"default: bottom leading", {}, {22.4 + 20, 300 - 34 - 22.4}},
      {"trailing top, pushed out", trailingTop, {400 - 16 - 22.4 + 5, 22.4 + 10}},
      {"centre placed as leading / bottom", centred, {22.4 + 20 - 3, 300 - 34 - 22.4}},
      {"at overrides, push still moves", at, {93, 50}},
      {"at, trailing", atTrailing, {107, 50}},
      {"side scales the drawn radius", big, {32 + 20, 300 - 34 - 32}},
  };
  for (const auto& c : cases) {
    const QPointF got = BubbleGeometry::origin(c.p, host);
    EXPECT_NEAR(got.x(), c.want.x(), 1e-9) << c.what;
    EXPECT_NEAR(got.y(), c.want.y(), 1e-9) << c.what;
  }
  // 100 of 400 and 75 of 300 give a quarter in each direction.
  EXPECT_EQ(BubbleGeometry::anchor(QPointF(100, 75), host), QPointF(0.25, 0.25));
}

TEST(BubbleGeometry, SqueezeScale) {
  // The pairs fit 0.8 + 0.2 × squeeze with the squeeze held to 0…1: 0.5 gives 0.9, 2 gives 1, and
  // any negative gives 0.8.
  const std::pair<double, double> cases[] = {{0, 0.8}, {0.5, 0.9}, {1, 1}, {2, 1}, {-1, 0.8}, {-0.001, 0.8}};
  for (auto [squeeze, scale] : cases) EXPECT_DOUBLE_EQ(BubbleGeometry::squeezeScale(squeeze), scale) << squeeze;
  EXPECT_DOUBLE_EQ(Bubbling::restingHalf, 22.4);
}

TEST(Shaped, RectAndNosePerBeat) {
  const Shaped s{{100, 200}, 56, QRectF(10, 20, 300, 400), 28};
  // The resting rect is a 56 square centred on the origin, (100 − 28, 200 − 28); the open rect is
  // the panel.
  EXPECT_EQ(s.rect(Beat::resting), QRectF(72, 172, 56, 56));
  EXPECT_EQ(s.rect(Beat::open), QRectF(10, 20, 300, 400));
  EXPECT_EQ(s.nose(Beat::resting), 28);
  EXPECT_EQ(marked(Beat::resting), 1);
  EXPECT_EQ(marked(Beat::open), 0);
}

TEST(BubbleState, OpeningWithoutAnAnimationStillAnimates) {
  Motion::SteppedTimeline timeline;
  BubbleState bubble(timeline);
  const Shaped s{{42.4, 243.6}, 56, QRectF(20, 54, 360, 218), 28};
  // The beat switches at once, and only the drawing catches up, so grown starts at 0 and is
  // partway by 0.15 s.
  bubble.setOpen(true);
  EXPECT_EQ(bubble.beat(), Beat::open);
  EXPECT_TRUE(bubble.contentPresent(0));
  EXPECT_EQ(bubble.grown(0), 0);
  const double mid = bubble.grown(0.15);
  EXPECT_GT(mid, 0.1);
  EXPECT_LT(mid, 0.95);
  EXPECT_TRUE(bubble.animating(0.15));
  // The glass lies between disc and panel, growing out of the squeezed disc.
  const auto glass = bubble.layers(s, 0, 0.15);
  ASSERT_EQ(glass.size(), 1u);
  EXPECT_GT(glass[0].rect.width(), 56);
  EXPECT_LT(glass[0].rect.width(), 360);
  EXPECT_GT(glass[0].scale, 0.8);
  // The second argument to layers is the squeeze; by 5 s the single layer sits on the panel at
  // full scale with control 0.
  EXPECT_EQ(bubble.layers(s, 0, 5)[0].rect, s.panel);
  EXPECT_EQ(bubble.layers(s, 0, 5)[0].scale, 1);
  EXPECT_EQ(bubble.layers(s, 0, 5)[0].control, 0);
  EXPECT_FALSE(bubble.animating(5));
  // Closing: the content stays while it shrinks away.
  timeline.advance(5);
  bubble.setOpen(false);
  EXPECT_EQ(bubble.beat(), Beat::resting);
  EXPECT_TRUE(bubble.contentPresent(5.1));
  EXPECT_FALSE(bubble.contentPresent(10));
  // By 10 s the layer is back on the resting rect at squeezeScale(0), which is 0.8.
  EXPECT_EQ(bubble.layers(s, 0, 10)[0].rect, s.rect(Beat::resting));
  EXPECT_DOUBLE_EQ(bubble.layers(s, 0, 10)[0].scale, 0.8);
}

TEST(BubbleState, HiddenDiscShrinksToNothingAndTakesNoClicks) {
  Motion::SteppedTimeline timeline;
  BubbleState bubble(timeline);
  const Shaped s{{42.4, 243.6}, 56, QRectF(20, 54, 360, 218), 28};
  EXPECT_TRUE(bubble.takesClicks());
  bubble.setShowing(false);
  EXPECT_FALSE(bubble.takesClicks());
  // Hidden at rest, the layer has shrunk to about 0 by 3 s.
  EXPECT_NEAR(bubble.layers(s, 0, 3)[0].scale, 0, 1e-9);
  // Opening still grows the panel from the disc's centre.
  bubble.setOpen(true);
  EXPECT_TRUE(bubble.takesClicks());
  // At the moment of opening the glass starts from the squeezed disc at 0.8, not from the shrunken
  // scale.
  EXPECT_DOUBLE_EQ(bubble.layers(s, 0, 0)[0].scale, 0.8);
  EXPECT_EQ(bubble.layers(s, 0, 0)[0].rect.center(), s.origin);
}

TEST(BubbleState, ReducedMotionCrossFadesOverAFifthOfASecond) {
  Motion::SteppedTimeline timeline;
  BubbleState bubble(timeline, {true, false});
  const Shaped s{{42.4, 243.6}, 56, QRectF(20, 54, 360, 218), 28};
  bubble.setOpen(true);
  // Here the disc and the panel are two layers at fixed sizes, and only their opacities trade.
  auto glass = bubble.layers(s, 0.5, 0.1);
  ASSERT_EQ(glass.size(), 2u);
  EXPECT_EQ(glass[0].rect, s.rect(Beat::resting));
  EXPECT_DOUBLE_EQ(glass[0].scale, 0.9);  // the squeeze only
  EXPECT_EQ(glass[1].rect, s.panel);
  EXPECT_EQ(glass[1].scale, 1);
  // At 0.1 s, half of the 0.2 s fade, the panel is already near 0.68 rather than 0.5, so the fade
  // is not linear; the two opacities sum to 1.
  EXPECT_NEAR(glass[1].opacity, 0.6846, 1e-3);
  EXPECT_NEAR(glass[0].opacity, 1 - 0.6846, 1e-3);
  glass = bubble.layers(s, 0.5, 0.2);
  EXPECT_EQ(glass[1].opacity, 1);
  EXPECT_EQ(glass[0].opacity, 0);
  EXPECT_FALSE(bubble.animating(0.2));
  EXPECT_EQ(bubble.window(s, 0.5, 0.1).scale, 1);
  // A hidden disc fades instead of shrinking.
  timeline.advance(1);
  bubble.setOpen(false);
  bubble.setShowing(false);
  // Closed and hidden at 1 s, the disc has faded to 0 by 1.2 s yet keeps squeezeScale(0) = 0.8.
  EXPECT_EQ(bubble.layers(s, 0, 1.2)[0].opacity, 0);
  EXPECT_DOUBLE_EQ(bubble.layers(s, 0, 1.2)[0].scale, 0.8);
}

}  // namespace
