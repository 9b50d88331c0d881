/*
 * Pins down, case by case, the geometry and state logic behind plates and the cards on them,
 * without any widgets. Rectangles are snapped to half points, bites (circles) are measured against
 * rows and turned into side padding, and `PlateShape` cuts bites into a rounded rectangle with
 * fillets where they meet an edge, and reports the plain runs between them. `PlateState`,
 * `CardState`, `Dip` and `TileLook` are driven on a `Motion::SteppedTimeline`, and their sparkle,
 * cover, glow, wash and dip values are read at chosen times. Many timed checks expect 0.6846 of
 * the way at half the duration, the eased midpoint shared by cover, glow and dip.
 */
#include "visual/card.hpp"
#include "visual/plate.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each input is doubled, rounded with halves away from zero, then halved: 10.26 gives 20.52, then
// 21, then 10.5, and -0.25 gives -0.5, then -1, then -0.5.
TEST(Settled, RoundsToHalfPointsHalvesAwayFromZero) {
  const std::pair<double, double> cases[] = {
      {10.26, 10.5}, {10.24, 10.0}, {-0.25, -0.5}, {0.25, 0.5}, {10.75, 11.0}, {-10.74, -10.5}, {3, 3},
  };
  for (auto [in, out] : cases) {
    // One value feeds all four fields, so x, y, width and height are each checked to round the
    // same way.
    const QRectF r = settled(QRectF(in, in, in, in));
    EXPECT_EQ(r.x(), out) << in;
    EXPECT_EQ(r.y(), out) << in;
    EXPECT_EQ(r.width(), out) << in;
    EXPECT_EQ(r.height(), out) << in;
  }
}

TEST(Bite, IntrusionsFromTheNearerSide) {
  const QRectF row(0, 100, 200, 40);  // midX 100
  struct Case {
    const char* what;
    Bite bite;
    QRectF rect;
    Bite::Intrusions want;
  };
  // Half chord of a radius-30 circle at 10 from its centre: a bite 10 above or below the row
  // reaches this far along the row's edge line.
  const double h = std::sqrt(30.0 * 30.0 - 10.0 * 10.0);
  // Leading is the bite's right extent from the row's left (centre x plus radius, e.g. 10 + 30 =
  // 40), and trailing is the row's right minus the bite's left (200 − 160 = 40), capped at the
  // row's width and never negative.
  const Case cases[] = {
      {"centre on midX counts as leading", {{100, 120}, 30}, row, {130, 0}},
      {"left of middle, inside the row", {{10, 120}, 30}, row, {40, 0}},
      {"right of middle", {{190, 120}, 30}, row, {0, 40}},
      {"above the row, reaching in", {{0, 90}, 30}, row, {h, 0}},
      {"below the row, reaching in", {{200, 150}, 30}, row, {0, h}},
      {"vertical distance equal to the radius", {{0, 70}, 30}, row, {0, 0}},
      {"beyond the radius", {{0, 60}, 30}, row, {0, 0}},
      {"wider than the row is limited to its width", {{100, 120}, 500}, row, {200, 0}},
      {"far left of the row gives nothing", {{-100, 120}, 30}, row, {0, 0}},
      {"no width", {{0, 120}, 30}, QRectF(0, 100, 0, 40), {0, 0}},
  };
  for (const auto& c : cases) {
    const auto got = c.bite.intrusions(c.rect);
    EXPECT_NEAR(got.leading, c.want.leading, 1e-9) << c.what;
    EXPECT_NEAR(got.trailing, c.want.trailing, 1e-9) << c.what;
  }
}

TEST(FlowingAround, PadsTheLargestIntrusionPlusSixUnlessStill) {
  // The first two bites both reach 30 from the left (0 + 30 and 10 + 20), and the third reaches 25
  // in from the right, so each side takes the larger intrusion on it.
  const std::vector<Bite> bites{{{0, 120}, 30}, {{10, 120}, 20}, {{200, 130}, 25}};
  const QRectF row(0, 100, 200, 40);
  const QMarginsF pad = flowingAround(bites, row, false);
  EXPECT_DOUBLE_EQ(pad.left(), 30 + 6);
  EXPECT_DOUBLE_EQ(pad.right(), 25 + 6);
  // Still (reduced motion), an empty row, no bites, or a row lying beyond every bite each give
  // zero margins.
  EXPECT_EQ(flowingAround(bites, row, true), QMarginsF());
  EXPECT_EQ(flowingAround(bites, QRectF(), false), QMarginsF());
  EXPECT_EQ(flowingAround({}, row, false), QMarginsF());
  EXPECT_EQ(flowingAround(bites, QRectF(0, 400, 200, 40), false), QMarginsF());
}

TEST(PlateShape, WithoutBitesIsTheRoundedRectangle) {
  const QRectF rect(0, 0, 300, 200);
  // Corner radius 20, no bites, and fillets at a third of a bite's radius.
  const QPainterPath path = PlateShape{20, {}, 1.0 / 3.0}.path(rect);
  EXPECT_TRUE(path.contains(QPointF(150, 100)));
  // Half a point inside the top edge is still plate, while the corner points fall in the rounding.
  EXPECT_TRUE(path.contains(QPointF(150, 0.5)));
  EXPECT_FALSE(path.contains(QPointF(1, 1)));
  EXPECT_FALSE(path.contains(QPointF(299, 199)));
  EXPECT_TRUE(path.contains(QPointF(20, 20)));
}

TEST(PlateShape, BiteOnTheEdgeLineGetsANotchWithTwoFillets) {
  const QRectF rect(0, 0, 300, 200);
  // Centre on the top side; r 30, fillets of 10 centred at x = 150 ± √(40² − 10²), y 10.
  const QPainterPath path = PlateShape{20, {{{150, 0}, 30}}, 1.0 / 3.0}.path(rect);
  // The notch reaches 30 down from the top edge at its centre.
  EXPECT_FALSE(path.contains(QPointF(150, 20)));  // in the notch
  EXPECT_TRUE(path.contains(QPointF(150, 35)));   // below it
  // Just outside the bite where it meets the side: the sharp corner is
  // rounded off on both sides...
  EXPECT_FALSE(path.contains(QPointF(181, 1)));
  // (181, 1) and (119, 1) lie about 31 from the bite centre, just outside it, yet in the
  // rounded-off corner between bite and side.
  EXPECT_FALSE(path.contains(QPointF(119, 1)));
  // ...into fillets, inside which the plate goes on.
  EXPECT_TRUE(path.contains(QPointF(186, 8)));
  EXPECT_TRUE(path.contains(QPointF(114, 8)));
  // Beyond the fillets the side is straight again.
  EXPECT_TRUE(path.contains(QPointF(195, 1)));
  // 95 lies left of the left fillet's centre at 111.27 minus its radius of 10, where the top side
  // runs straight.
  EXPECT_TRUE(path.contains(QPointF(105 - 10, 1)));
  // Without filleting the same points are plate.
  const QPainterPath sharp = PlateShape{20, {{{150, 0}, 30}}, 0}.path(rect);
  EXPECT_TRUE(sharp.contains(QPointF(181, 1)));
}

TEST(PlateShape, BiteNearACornerKeepsASharpEdgeThere) {
  const QRectF rect(0, 0, 300, 200);
  // Fillet centres at x = 55 ± 38.73: the left one would fall at 16.3,
  // before the straight part of the side starts (x 20): no fillet there.
  const PlateShape shape{20, {{{55, 0}, 30}}, 1.0 / 3.0};
  const QPainterPath path = shape.path(rect);
  const QPainterPath base = continuousRoundedRect(rect, 20);
  // Mirror points just outside the notch on either side.
  const QPointF leftProbe(55 - 30.5, 1.2), rightProbe(55 + 30.5, 1.2);
  // Both probes are checked against the plain outline first, so a failure below is due to the bite
  // and not the corner.
  ASSERT_TRUE(base.contains(leftProbe));
  ASSERT_TRUE(base.contains(rightProbe));
  EXPECT_TRUE(path.contains(leftProbe));    // sharp: the plate reaches the bite
  EXPECT_FALSE(path.contains(rightProbe));  // filleted
  EXPECT_FALSE(path.contains(QPointF(55, 10)));
}

TEST(PlateShape, BitesInsideOrOutsideAndTheEdgeBand) {
  const QRectF rect(0, 0, 300, 200);
  // Wholly inside: a round hole, no fillets.
  const QPainterPath hole = PlateShape{20, {{{150, 100}, 30}}, 1.0 / 3.0}.path(rect);
  EXPECT_FALSE(hole.contains(QPointF(150, 100)));
  // The hole has radius 30: 29 from its centre is inside it, 31 outside.
  EXPECT_FALSE(hole.contains(QPointF(179, 100)));
  EXPECT_TRUE(hole.contains(QPointF(181, 100)));
  // Straight above the centre, 31 away, is plate again.
  EXPECT_TRUE(hole.contains(QPointF(150, 69)));
  // Far outside: nothing changes.
  const QPainterPath away = PlateShape{20, {{{600, 100}, 30}}, 1.0 / 3.0}.path(rect);
  EXPECT_TRUE(away.contains(QPointF(299, 100)));
  // The edge band lies inside the outline, following the notch too.
  const PlateShape notched{20, {{{150, 0}, 30}}, 1.0 / 3.0};
  // A band 1 wide on the inner side of the outline, from y 199 to 200 along the bottom.
  const QPainterPath band = notched.edged(rect, 1);
  EXPECT_TRUE(band.contains(QPointF(150, 199.5)));
  EXPECT_FALSE(band.contains(QPointF(150, 198)));
  EXPECT_FALSE(band.contains(QPointF(150, 200.5)));
  // The notch bottom sits at y 30, so along it the band runs from 30 to 31.
  EXPECT_TRUE(band.contains(QPointF(150, 30.5)));  // along the bite
  EXPECT_FALSE(band.contains(QPointF(150, 29.5)));
}

TEST(PlateLayout, HoldingKeepsTheContentHeight) {
  // A content height of 100 holds 42, and 40 or no height at all holds 0.
  EXPECT_EQ(PlateLayout::minimumContentHeight(100), 42);
  EXPECT_EQ(PlateLayout::minimumContentHeight(40), 0);
  EXPECT_EQ(PlateLayout::minimumContentHeight(std::nullopt), 0);
  EXPECT_EQ(PlateState::glassTint(ColorScheme::dark, true), Theme::plateSolid(ColorScheme::dark));
  // With its flag set the glass is fully opaque, and otherwise the given opacity passes through.
  EXPECT_EQ(PlateState::glassOpacity(true, 0.3), 1);
  EXPECT_EQ(PlateState::glassOpacity(false, 0.3), 0.3);
  EXPECT_NEAR(PlateLayout::shadowColour(ColorScheme::dark).alphaF(), 0.8, 1e-3);
  EXPECT_NEAR(PlateLayout::shadowColour(ColorScheme::light).alphaF(), 0.35, 1e-3);
}

// Seeds 1, 2, 3… in turn, so tests see each new walk.
std::function<std::uint32_t()> counting() {
  // The counter lives in the lambda, so each call of `counting()` starts its own sequence and the
  // first seed is 1.
  return [n = std::uint32_t(0)]() mutable { return ++n; };
}

TEST(PlateState, SparkleLandsWhenItFlaresElseHidesAtOnce) {
  struct Case {
    const char* what;
    bool flares;
    bool still;
    bool landing;
  };
  // Only a flare without reduced motion lands: the other two cases hide the sparkle as soon as
  // sparkling ends.
  for (auto c : {Case{"flares", true, false, true}, Case{"no flare", false, false, false},
                 Case{"reduced motion", true, true, false}}) {
    Motion::SteppedTimeline timeline;
    // The first member of the options brace sets reduced motion, and `counting()` makes the first
    // walk's seed 1.
    PlateState plate(timeline, {c.still, false}, counting());
    plate.appear(false, c.flares, false);
    EXPECT_FALSE(plate.sparkle().showing()) << c.what;
    plate.setSparkling(true);
    EXPECT_TRUE(plate.sparkle().showing()) << c.what;
    EXPECT_EQ(plate.sparkle().walk(), 1u) << c.what;
    timeline.advance(5);
    // Sparkling stops 5 s in, and a landing keeps the layer up from this time on.
    plate.setSparkling(false);
    EXPECT_EQ(plate.sparkle().showing(), c.landing) << c.what;
    EXPECT_EQ(plate.sparkle().landed().has_value(), c.landing) << c.what;
    // 1.59 s after stopping, a landing still shows, and at 1.6 s it is gone, so a landing lasts
    // 1.6 s.
    timeline.advance(1.59);
    EXPECT_EQ(plate.sparkle().showing(), c.landing) << c.what;
    timeline.advance(0.01);
    EXPECT_FALSE(plate.sparkle().showing()) << c.what;
  }
}

TEST(PlateState, CoverFollowsBehindOverAQuarterSecond) {
  Motion::SteppedTimeline timeline;
  PlateState plate(timeline);
  plate.appear(false, false, false);
  EXPECT_EQ(plate.cover(0), 0);
  plate.setBehind(true);
  // Behind from time 0, the cover eases up over 0.25 s and stands at 0.6846 at the midpoint.
  EXPECT_NEAR(plate.cover(0.125), 0.6846, 1e-3);
  EXPECT_EQ(plate.cover(0.25), 1);
}

// A card look from the states that are on.
TEST(PlateShape, PlainRowsLieClearOfTheCornersAndTheBites) {
  const QRectF rect(0, 0, 300, 1000);
  const double turn = 20 * 1.528;  // where a continuous corner starts to turn
  using Runs = std::vector<std::pair<double, double>>;
  struct Case {
    const char* what;
    std::vector<Bite> bites;
    QRectF rect;
    Runs rows;
  };
  // A bite of radius r reaches r + r/3 from its centre, e.g. 30 + 10 = 40, so the centre at y 60
  // clears at 100 and the side bite of 36 clears 48 either side of 500.
  const std::vector<Case> cases = {
      {"no bites", {}, rect, {{turn, 1000 - turn}}},
      // r 30 with fillets of 10 reaches 40 either way from its centre.
      {"a bite on the top side", {{{150, 0}, 30}}, rect, {{40, 1000 - turn}}},
      {"a bite lower down", {{{150, 60}, 30}}, rect, {{100, 1000 - turn}}},
      {"a hole: the runs above and below it", {{{150, 300}, 30}}, rect, {{turn, 260}, {340, 1000 - turn}}},
      {"a bite in the side half-way down", {{{0, 500}, 36}}, rect, {{turn, 452}, {548, 1000 - turn}}},
      {"two holes", {{{150, 700}, 30}, {{150, 300}, 30}}, rect, {{turn, 260}, {340, 660}, {740, 1000 - turn}}},
      {"a bite outside the plate", {{{600, 500}, 30}}, rect, {{turn, 1000 - turn}}},
      {"too short for a straight row", {}, QRectF(0, 0, 300, 2 * turn), {}},
  };
  for (const Case& c : cases) {
    // The two-hole case lists the holes out of order, yet the runs come back in top-to-bottom
    // order.
    const Runs rows = PlateShape{20, c.bites, 1.0 / 3.0}.plainRows(c.rect);
    ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_NEAR(rows[i].first, c.rows[i].first, 1e-9) << c.what;
      EXPECT_NEAR(rows[i].second, c.rows[i].second, 1e-9) << c.what;
    }
  }
}

// Each setter flips one flag of a `CardLook` and returns itself so calls chain, and the conversion
// hands the look to `show` or `update`.
struct Looks {
  CardLook look;
  Looks& lit(bool on = true) {
    look.lit = on;
    return *this;
  }
  Looks& sparkling(bool on = true) {
    look.sparkling = on;
    return *this;
  }
  // Takes no argument, so it can only turn lifted on.
  Looks& lifted() {
    look.lifted = true;
    return *this;
  }
  Looks& raised(bool on = true) {
    look.raised = on;
    return *this;
  }
  Looks& alert(QColor c) {
    look.alert = c;
    return *this;
  }
  Looks& wash(std::optional<QColor> c) {
    look.wash = c;
    return *this;
  }
  operator CardLook() const { return look; }
};

class CardTest : public ::testing::Test {
 protected:
  // The second argument shows up in `landed()`: 1000 before any advance, and 1003 after advancing
  // 3.
  Motion::SteppedTimeline timeline{0, 1000};
  // Shares `counting()` per card, so each card's walks number 1, 2, … on its own.
  CardState card{timeline, {}, counting()};
  CardLook look;
};

TEST_F(CardTest, FirstShownLitGlowsWithoutFlareAndSparklingStartsAtOnce) {
  look.lit = true;
  card.show(look);
  EXPECT_FALSE(card.sparkle().showing());
  // Shown already lit, the card glows at full level from time 0 with no flare.
  EXPECT_EQ(card.litLevel(0), 1);

  CardState sparkling(timeline, {}, counting());
  sparkling.show(Looks().sparkling(true));
  EXPECT_TRUE(sparkling.sparkle().showing());
  EXPECT_FALSE(sparkling.sparkle().landed());
}

TEST_F(CardTest, BecomingLitFlaresOnceAndGlowsAfterTheHandover) {
  card.show(look);
  look.lit = true;
  card.update(look);
  EXPECT_TRUE(card.sparkle().showing());
  // Becoming lit flares a walk that lands at once, so `landed()` holds the timeline's current
  // value.
  EXPECT_EQ(card.sparkle().landed(), 1000);
  EXPECT_EQ(card.sparkle().walk(), 1u);
  const QColor accentGlow = Theme::glow(ColorScheme::dark);
  // The glow waits for the sparkle's handover at 0.26 s and then fades in over 0.45 s, full by
  // 0.71 s with 0.6846 of its alpha at 0.485 s.
  EXPECT_EQ(card.paint(ColorScheme::dark, 0.26).glow.alphaF(), 0.0f);
  EXPECT_NEAR(card.paint(ColorScheme::dark, 0.26 + 0.225).glow.alphaF(), accentGlow.alphaF() * 0.6846, 1e-3);
  EXPECT_EQ(card.paint(ColorScheme::dark, 0.71).glow, accentGlow);
  timeline.advance(1.6);
  EXPECT_FALSE(card.sparkle().showing());
  // Turning off fades the glow over 0.25 s.
  look.lit = false;
  card.update(look);
  // Turned off at 1.6 s, the glow is gone 0.25 s later.
  EXPECT_EQ(card.paint(ColorScheme::dark, 1.6 + 0.25).glow.alphaF(), 0.0f);
}

TEST_F(CardTest, SubjectComingUpLandsTheRunningSparkleWithoutASecondFlare) {
  look.sparkling = true;
  card.show(look);
  timeline.advance(3);
  look = Looks().lit(true).sparkling(false);
  card.update(look);
  EXPECT_TRUE(card.sparkle().showing());
  // The running sparkle lands at the time of the update, 3 s after it began, and no new walk is
  // seeded.
  EXPECT_EQ(card.sparkle().landed(), 1003);
  EXPECT_EQ(card.sparkle().walk(), 1u);  // the same walk lands
  timeline.advance(1.6);
  EXPECT_FALSE(card.sparkle().showing());
}

TEST_F(CardTest, LitWhileTheSparkleShowsStartsNoSecondFlare) {
  look.sparkling = true;
  card.show(look);
  look.lit = true;
  card.update(look);
  EXPECT_EQ(card.sparkle().walk(), 1u);
  EXPECT_FALSE(card.sparkle().landed());
}

TEST_F(CardTest, SparklingAgainWithinALandingHidesTheSparkle) {
  look = Looks().lit(true).sparkling(true);
  card.show(look);
  look.sparkling = false;
  card.update(look);  // lands
  ASSERT_TRUE(card.sparkle().landed());
  timeline.advance(0.5);
  look.sparkling = true;
  card.update(look);
  // The handler shows a fresh walk and clears `landed`; the cut-short
  // landing wait then hides the layer.
  EXPECT_EQ(card.sparkle().walk(), 2u);
  EXPECT_FALSE(card.sparkle().landed());
  EXPECT_FALSE(card.sparkle().showing());
  // Staying sparkling does not bring the layer back: only a fresh turn from off to on does, as the
  // steps below show.
  timeline.advance(3);
  EXPECT_FALSE(card.sparkle().showing());
  // Until sparkling next turns on.
  look.sparkling = false;
  card.update(look);
  look.sparkling = true;
  card.update(look);
  EXPECT_TRUE(card.sparkle().showing());
}

TEST_F(CardTest, ReducedMotionFlaresNothingAndHidesAtOnce) {
  // Reduced motion on: lit gives no flare, and an ending sparkle hides without landing.
  CardState still(timeline, {true, false}, counting());
  still.show(look);
  still.update(Looks().lit(true));
  EXPECT_FALSE(still.sparkle().showing());
  still.update(Looks().lit(true).sparkling(true));
  EXPECT_TRUE(still.sparkle().showing());
  still.update(Looks().lit(true).sparkling(false));
  EXPECT_FALSE(still.sparkle().showing());
  EXPECT_FALSE(still.sparkle().landed());
}

TEST_F(CardTest, FillEdgeAndGlowPerState) {
  const ColorScheme s = ColorScheme::light;
  card.show(look);
  EXPECT_EQ(card.paint(s, 0).base, Theme::card(s));
  EXPECT_EQ(card.paint(s, 0).edge, Theme::cardEdge(s));
  EXPECT_EQ(card.paint(s, 0).scale, 1);

  CardState both(timeline, {}, counting());
  both.show(Looks().lit(true).alert(Theme::bad(s)).lifted());
  const auto p = both.paint(s, 0);
  EXPECT_EQ(p.base, Theme::solidCard(s));  // lifted wins the fill
  EXPECT_EQ(p.edge, Theme::bad(s));        // alert wins the edge
  EXPECT_EQ(p.glow, Theme::glow(s));       // the glow still follows lit
  EXPECT_DOUBLE_EQ(p.scale, 1.02);
  EXPECT_NEAR(p.liftShadow.alphaF(), 0.28, 1e-3);

  CardState lit(timeline, {}, counting());
  lit.show(Looks().lit(true));
  // Lit alone sets a tint fill and the accent edge, with no lift scale.
  EXPECT_EQ(lit.paint(s, 0).base, Theme::glowTint(s));
  EXPECT_EQ(lit.paint(s, 0).edge, Theme::accent(s));
  // The lit tint lies on the card's own ground (opaque in light), so what
  // the plate shows does not run through a lit card; unlit and lifted
  // cards have their own fill and no ground under it.
  for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    EXPECT_EQ(lit.paint(scheme, 0).ground, Theme::card(scheme));
    EXPECT_EQ(card.paint(scheme, 0).ground.alpha(), 0);
    EXPECT_EQ(both.paint(scheme, 0).ground.alpha(), 0);
  }

  CardState washed(timeline, {}, counting());
  washed.show(Looks().raised(true).wash(Theme::warn(s)));
  // The wash tint shows at 0.3 alpha, and the raised ink is fainter in light (0.035) than in dark
  // (0.05).
  EXPECT_NEAR(washed.paint(s, 0).washTint.alphaF(), 0.3, 1e-3);
  EXPECT_NEAR(washed.paint(ColorScheme::dark, 0).raisedInk.alphaF(), 0.05, 1e-3);
  EXPECT_NEAR(washed.paint(ColorScheme::light, 0).raisedInk.alphaF(), 0.035, 1e-3);
  washed.update(Looks().raised(false).wash(std::nullopt));
  // Clearing the wash at time 0 fades its tint out over 0.15 s, while the raised ink is already
  // gone by 0.12 s.
  EXPECT_GT(washed.paint(s, 0.05).washTint.alphaF(), 0.0f);  // fades out over 0.15 s
  EXPECT_EQ(washed.paint(s, 0.15).washTint.alphaF(), 0.0f);
  EXPECT_EQ(washed.paint(s, 0.12).raisedInk.alphaF(), 0.0f);

  // One wash for another fades between the two colours too.
  CardState rewashed(timeline, {}, counting());
  rewashed.show(Looks().wash(Theme::warn(s)));
  rewashed.update(Looks().wash(Theme::go(s)));
  // At 0.03 s into a change between washes, the colour lies between the two while the alpha holds
  // at 0.3.
  const QColor halfway = rewashed.paint(s, 0.03).washTint;
  EXPECT_NE(halfway.rgb(), Theme::warn(s).rgb());
  EXPECT_NE(halfway.rgb(), Theme::go(s).rgb());
  EXPECT_NEAR(halfway.alphaF(), 0.3, 1e-3);
  EXPECT_EQ(rewashed.paint(s, 0.15).washTint.rgb(), Theme::go(s).rgb());
  EXPECT_TRUE(rewashed.animating(0.1));
}

// A bite far off the card (the plate's, scrolled past) leaves its shape
// alone, so it neither repaints nor blurs its shadows again.
TEST_F(CardTest, BitesAreMovedIntoTheCardsSettledFrame) {
  // The frame settles to (10.5, 40.0), and the bites are given relative to that settled corner.
  card.place(QRectF(10.26, 40.24, 300, 80));
  // Kept bites are those whose reach (radius plus a third) meets the card: the one at (0, 0) lies
  // 40 above it, beyond its reach of about 6.7.
  const PlateShape shape = card.shape({{{100, 40}, 30}, {{0, 0}, 5}, {{12, 34}, 5}});
  ASSERT_EQ(shape.bites.size(), 2u);
  // (100, 40) minus the settled corner (10.5, 40.0) gives (89.5, 0).
  EXPECT_EQ(shape.bites[0].centre, QPointF(89.5, 0));
  EXPECT_EQ(shape.bites[0].radius, 30);
  // (12, 34) moves to (1.5, −6): 6 above the card, within its reach of 5 + 5/3.
  EXPECT_EQ(shape.bites[1].centre, QPointF(1.5, -6)) << "its fillets reach the card";
  EXPECT_EQ(shape.corner, 14);
  // Outside a plate: no bites, a plain rounded rectangle.
  EXPECT_TRUE(card.shape({}).bites.empty());
}

TEST(Dip, EveryPressDipsFullyAndSpringsBackAfterAWhile) {
  Motion::SteppedTimeline timeline;
  Dip dip(timeline);
  dip.pressedChanged(true);
  dip.pressedChanged(false);  // a very brief click
  EXPECT_TRUE(dip.sunk());
  // A dip eases the scale down to 0.9 over 0.1 s, so halfway the drop is 0.1 × 0.6846.
  EXPECT_NEAR(dip.scale(0.05), 1 - 0.1 * 0.6846, 1e-3);
  EXPECT_EQ(dip.scale(0.1), 0.9);
  // The dip stays sunk for 0.12 s from the press, however long the press lasts.
  timeline.advance(0.12);
  EXPECT_FALSE(dip.sunk());
  EXPECT_EQ(dip.scale(0.12), 0.9);
  // After the wait the scale springs back from 0.9, passing 0.95 by 0.3 s and reaching 1 well
  // before 3 s.
  EXPECT_GT(dip.scale(0.3), 0.95);
  EXPECT_EQ(dip.scale(3), 1);
  // Held down: springs back after 0.12 s all the same.
  dip.pressedChanged(true);
  timeline.advance(0.2);
  EXPECT_FALSE(dip.sunk());
}

TEST(Dip, ASecondPressWithinTheWaitDipsAgain) {
  Motion::SteppedTimeline timeline;
  Dip dip(timeline);
  dip.pressedChanged(true);
  timeline.advance(0.05);
  // The second press restarts the dip and its wait from now (0.05 s), so it stays sunk until 0.17
  // s.
  dip.pressedChanged(true);  // a quick double click
  EXPECT_TRUE(dip.sunk());
  const double from = timeline.now();
  EXPECT_NEAR(dip.scale(from + 0.1), 0.9, 1e-9);
  // At 0.16 s the restarted wait has not run out, and at 0.18 s it has.
  timeline.advance(0.11);
  EXPECT_TRUE(dip.sunk());
  timeline.advance(0.02);
  EXPECT_FALSE(dip.sunk());
  EXPECT_EQ(dip.scale(from + 3), 1);
}

TEST(Tile, ColoursFilledOrNot) {
  const auto s = ColorScheme::dark;
  const TileLook filled = TileLook::of(true, s);
  EXPECT_EQ(filled.fill, Theme::accent(s));
  EXPECT_EQ(filled.ink, Theme::accentInk(s));
  EXPECT_EQ(filled.seal, Theme::accentInk(s));
  // A filled tile draws no edge: its edge colour is fully transparent.
  EXPECT_EQ(filled.edge.alpha(), 0);
  const TileLook plain = TileLook::of(false, s);
  EXPECT_EQ(plain.fill, Theme::card(s));
  EXPECT_EQ(plain.edge, Theme::cardEdge(s));
  EXPECT_EQ(plain.ink, Theme::ink(s));
  EXPECT_EQ(plain.seal, Theme::accent(s));
}

}  // namespace
