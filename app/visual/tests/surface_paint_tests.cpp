// The surface painter: where a bubble's control is drawn while the glass
// grows.

#include "visual/surface_paint.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(SurfacePaint, BubbleControlTravelsCentredOnTheGlass) {
  qtApp();
  Motion::SteppedTimeline timeline;
  BubbleState state(timeline);
  const Shaped s{{42.4, 243.6}, 56, QRectF(20, 54, 360, 218), 28};
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  std::vector<QRectF> drawnAt;
  const auto paintAt = [&](double t) {
    drawnAt.clear();
    QPainter painter(&image);
    SurfacePaint::bubble(painter, s, QPointF(42.4, 243.6), 0, state, t, ColorScheme::light,
                         [&](QPainter&, const QRectF& r) { drawnAt.push_back(r); });
  };
  paintAt(0);
  ASSERT_EQ(drawnAt.size(), 1u);
  EXPECT_EQ(drawnAt[0], s.rect(Beat::resting));
  state.setOpen(true);
  paintAt(0.05);
  const auto glass = state.layers(s, 0, 0.05);
  ASSERT_EQ(drawnAt.size(), 1u);
  EXPECT_GT(glass[0].rect.width(), 56);
  EXPECT_EQ(drawnAt[0].size(), s.rect(Beat::resting).size());
  EXPECT_EQ(drawnAt[0].center(), glass[0].rect.center());
}

// A plate drawn into a fresh picture at device scale `scale`, through
// `keep` when given, repainting only `region` (in logical pixels) when
// given, as a widget's paint does.
QImage plateImage(double scale, const QRectF& rect, const PlateShape& shape, ColorScheme scheme,
                  SurfacePaint::SurfaceKeep* keep, std::optional<QRect> region = std::nullopt) {
  const QSize size(int(rect.right() + 60), int(rect.bottom() + 90));
  QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::white);
  Motion::SteppedTimeline timeline;
  PlateState state(timeline);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  if (region) painter.setClipRect(*region);
  SurfacePaint::plate(painter, rect, shape, {scheme}, state, 0, 0, keep);
  return image;
}

TEST(SurfacePaint, AKeptPlateDrawsWhatAFreshPlateDraws) {
  qtApp();
  // The tunnels plate's kind: tall, a bite in its bottom edge, or in its
  // side part-way down (a long list scrolled under the status disc); a
  // short one with the bite at its middle; one with a hole, each at both
  // scales.
  struct Case {
    const char* what;
    QRectF rect;
    PlateShape shape;
  };
  const std::vector<Case> cases = {
      {"tall, bitten at the bottom", QRectF(30, 12, 400, 1200), {20, {{{330, 1200}, 34}}, 1.0 / 3.0}},
      {"tall, bitten in the side part-way down", QRectF(30, 12, 400, 1600), {20, {{{0, 700}, 36}}, 1.0 / 3.0}},
      {"short, bitten at the side", QRectF(30, 12, 300, 200), {20, {{{300, 100}, 34}}, 1.0 / 3.0}},
      {"tall, a hole near the top", QRectF(31, 13, 300, 600), {20, {{{150, 120}, 30}}, 1.0 / 3.0}},
      // A long list scrolled: the disc's bite far from either end, long
      // plain stretches above and below it.
      {"tall, bitten at the side far down", QRectF(30, 12, 400, 1600), {20, {{{30, 900}, 34}}, 1.0 / 3.0}},
  };
  for (const Case& c : cases) {
    for (const double scale : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(c.what) + " at scale " + std::to_string(int(scale)));
      SurfacePaint::SurfaceKeep keep;
      for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark, ColorScheme::light}) {
        const QImage fresh = plateImage(scale, c.rect, c.shape, scheme, nullptr);
        EXPECT_TRUE(plateImage(scale, c.rect, c.shape, scheme, &keep) == fresh);
        // Again from what was kept, and for a part of the plate only, as
        // a repaint of one card or of the bars does.
        EXPECT_TRUE(plateImage(scale, c.rect, c.shape, scheme, &keep) == fresh);
        const QRect part(int(c.rect.left()) + 100, int(c.rect.bottom()) - 60, 40, 100);
        const QImage repainted = plateImage(scale, c.rect, c.shape, scheme, &keep, part);
        const QRect pixels(part.topLeft() * scale, part.size() * scale);
        EXPECT_TRUE(repainted.copy(pixels) == fresh.copy(pixels));
      }
    }
  }
}

// Walks a bite down a tall plate through `steps`, with the bite on either
// side and at both scales, each walk with a keep of its own; `check` draws
// one step through the keep.
template <class Step, class Check>
void walkBite(const std::vector<Step>& steps, Check check) {
  for (const double side : {0.0, 400.0}) {
    for (const double scale : {1.0, 2.0}) {
      SCOPED_TRACE("bite at x " + std::to_string(int(side)) + ", scale " + std::to_string(int(scale)));
      SurfacePaint::SurfaceKeep keep;
      for (const Step& step : steps) check(keep, side, scale, step);
    }
  }
}

// A long list scrolled under the status disc moves its bite down a tall
// plate a wheel step at a time. Every step draws what a fresh plate draws;
// a step by whole device pixels along a plain stretch blurs no shadow
// anew, while a step by part of a pixel, or into a corner's rows, does.
TEST(SurfacePaint, ABiteSlidAlongAPlainStretchKeepsItsShadow) {
  qtApp();
  const QRectF rect(30, 12, 400, 1600);
  const auto bitten = [](double y) { return PlateShape{20, {{{0, y}, 36}}, 1.0 / 3.0}; };
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE("scale " + std::to_string(int(scale)));
    SurfacePaint::SurfaceKeep keep;
    const auto drawnAsFresh = [&](double y) {
      return plateImage(scale, rect, bitten(y), ColorScheme::light, &keep) ==
             plateImage(scale, rect, bitten(y), ColorScheme::light, nullptr);
    };
    EXPECT_TRUE(drawnAsFresh(700));
    const int blurs = keep.shadow.blurs();
    for (const double y : {760.0, 1000.0, 700.0}) EXPECT_TRUE(drawnAsFresh(y)) << y;
    EXPECT_EQ(keep.shadow.blurs(), blurs);
    for (const double y : {700.25, 60.0}) {
      const int before = keep.shadow.blurs();
      EXPECT_TRUE(drawnAsFresh(y)) << y;
      EXPECT_EQ(keep.shadow.blurs(), before + 1) << y;
    }
  }
}

// Along the plain stretch by whole device pixels, the slid bite's shadow
// layer is known to be the kept one, its rows standing for others: it is
// not drawn again. By part of a pixel, from or into a corner's rows, short
// of a stretch long enough to leave rows out, or in another scheme, it is,
// and every step draws what a fresh plate draws, with the bite on either
// side, at both scales.
TEST(SurfacePaint, ABiteSlidByWholePixelsDrawsNoShadowLayer) {
  qtApp();
  const QRectF rect(30, 12, 400, 1600);
  struct Step {
    double y;
    ColorScheme scheme;
    bool drawnAt1, drawnAt2;  // a layer drawn at scale 1, at scale 2
  };
  const auto light = ColorScheme::light, dark = ColorScheme::dark;
  const std::vector<Step> steps = {
      {700, light, true, true},      {760, light, false, false},
      {1000, light, false, false},   {700, light, false, false},
      {700.5, light, true, false},   {700.25, light, true, true},
      {640.25, light, false, false}, {640.25, dark, true, true},
      {580.25, dark, false, false},  {60, dark, true, true},  // into the top corner's rows
      {130, dark, true, true},                                // out of them: too near the top for rows left out above
      {1300, dark, true, true},      {1350, dark, false, false},
      {1500, dark, true, true},  // too near the bottom for rows left out below
      {1580, dark, true, true},  // the bottom corner's rows
  };
  walkBite(steps, [&](SurfacePaint::SurfaceKeep& keep, double side, double scale, const Step& step) {
    const PlateShape bitten{20, {{{side, step.y}, 36}}, 1.0 / 3.0};
    const int before = keep.shadow.layers();
    EXPECT_TRUE(plateImage(scale, rect, bitten, step.scheme, &keep) ==
                plateImage(scale, rect, bitten, step.scheme, nullptr))
        << step.y;
    EXPECT_EQ(keep.shadow.layers() - before, (scale == 1 ? step.drawnAt1 : step.drawnAt2) ? 1 : 0) << step.y;
  });
}

// The same slide moves the bitten outline's notch rather than cutting it
// again: whether from the top corner's rows, along the plain stretch by
// whole or part pixels, or into the bottom corner's, each step draws what a
// fresh outline draws, and only a step that starts or ends near a corner
// works the outline out anew.
TEST(SurfacePaint, ABiteSlidAlongAPlainStretchKeepsItsOutline) {
  qtApp();
  const QRectF rect(30, 12, 400, 1600);
  struct Step {
    double y;
    bool workedOut;
  };
  const std::vector<Step> steps = {
      {40, true},  // the top corner's rows
      {130, true},    {190, false},  {700.25, false},
      {699.5, false}, {1500, false}, {1580, true},  // the bottom corner's rows
      {1000, true},   {1040, false},
  };
  walkBite(steps, [&](SurfacePaint::SurfaceKeep& keep, double side, double scale, const Step& step) {
    const PlateShape bitten{20, {{{side, step.y}, 36}}, 1.0 / 3.0};
    const int before = keep.outline.worked();
    EXPECT_TRUE(plateImage(scale, rect, bitten, ColorScheme::light, &keep) ==
                plateImage(scale, rect, bitten, ColorScheme::light, nullptr))
        << step.y;
    EXPECT_EQ(keep.outline.worked() - before, step.workedOut ? 1 : 0) << step.y;
  });
}

// A lit card, as its glow shows.
struct LitCard {
  Motion::SteppedTimeline timeline{0, 1000};
  CardState card{timeline};
  LitCard() {
    CardLook look;
    look.lit = true;
    card.show(look);
  }
  // Drawn in the dark scheme into a fresh picture of `size` at device scale
  // `scale`, through `keep` when given.
  QImage image(double scale, QSize size, const QRectF& rect, const PlateShape& shape,
               SurfacePaint::SurfaceKeep* keep) const {
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    SurfacePaint::card(painter, rect, shape, ColorScheme::dark, false, card, 10, 0, keep);
    return image;
  }
  // One of a long list's cards with the status disc's bite at (20, y) in
  // its own frame, shaping it as a card view takes it: only where it
  // reaches the card.
  QImage passed(double scale, double y, SurfacePaint::SurfaceKeep* keep) const {
    const QRectF rect(8, 4, 520, 76);
    PlateShape shape{CardState::corner, {}, 1.0 / 3.0};
    if (const Bite bite{{20, y}, 34}; bite.reaches(QRectF(QPointF(0, 0), rect.size()), shape.filleting))
      shape.bites.push_back(bite);
    return image(scale, QSize(540, 100), rect, shape, keep);
  }
};

TEST(SurfacePaint, AKeptCardGlowsAsAFreshCard) {
  qtApp();
  const LitCard lit;
  ASSERT_GT(lit.card.paint(ColorScheme::dark, 10).glow.alphaF(), 0);
  const QRectF rect(8, 4, 300, 700);
  const PlateShape shape{CardState::corner, {{{280, 690}, 34}}, 1.0 / 3.0};
  SurfacePaint::SurfaceKeep keep;
  const QImage fresh = lit.image(2, QSize(330, 730), rect, shape, nullptr);
  EXPECT_TRUE(lit.image(2, QSize(330, 730), rect, shape, &keep) == fresh);
  EXPECT_TRUE(lit.image(2, QSize(330, 730), rect, shape, &keep) == fresh);
}

// The status disc's bite passes over a card as a long list scrolls: each
// step draws what a fresh card draws, and once the bite has come, blurs the
// glow again only around it, not the whole card.
TEST(SurfacePaint, ABitePassingOverACardBlursItsGlowOnlyAroundTheBite) {
  qtApp();
  const LitCard lit;
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE("scale " + std::to_string(int(scale)));
    SurfacePaint::SurfaceKeep keep;
    EXPECT_TRUE(lit.passed(scale, -90, &keep) == lit.passed(scale, -90, nullptr));
    const int blurs = keep.glow.blurs();
    // Its coming is blurred whole; its steps across the card by whole and
    // part pixels only around it.
    const std::vector<double> across = {-30, 10, 38, 38.5, 70};
    for (const double y : across) EXPECT_TRUE(lit.passed(scale, y, &keep) == lit.passed(scale, y, nullptr)) << y;
    EXPECT_EQ(keep.glow.blurs(), blurs + 1);
    EXPECT_EQ(keep.glow.patches(), int(across.size()) - 1);
    // And on, to below the card.
    for (const double y : {110.0, 170.0})
      EXPECT_TRUE(lit.passed(scale, y, &keep) == lit.passed(scale, y, nullptr)) << y;
  }
}

// Once the bite has passed, the card is as it was before it came: its
// outline, its glow and its shadow are the ones kept from then, however
// many places the bite took on the card, and drawn as a fresh card draws
// them.
TEST(SurfacePaint, ACardTheBiteHasPassedKeepsItsPlainOutlineAndShadows) {
  qtApp();
  const LitCard lit;
  struct Pass {
    const char* what;
    std::vector<double> across;
  };
  const std::vector<Pass> passes = {
      {"one place", {20}}, {"two places", {-20, 40}}, {"four places", {-40, 0, 30.5, 90}}};
  for (const Pass& pass : passes) {
    for (const double scale : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(pass.what) + " at scale " + std::to_string(int(scale)));
      SurfacePaint::SurfaceKeep keep;
      EXPECT_TRUE(lit.passed(scale, -150, &keep) == lit.passed(scale, -150, nullptr));
      for (const double y : pass.across) EXPECT_TRUE(lit.passed(scale, y, &keep) == lit.passed(scale, y, nullptr)) << y;
      const int outlines = keep.outline.worked(), glows = keep.glow.layers(), shadows = keep.shadow.layers();
      for (const double y : {150.0, -150.0})
        EXPECT_TRUE(lit.passed(scale, y, &keep) == lit.passed(scale, y, nullptr)) << y;
      EXPECT_EQ(keep.outline.worked(), outlines);
      EXPECT_EQ(keep.glow.layers(), glows);
      EXPECT_EQ(keep.shadow.layers(), shadows);
    }
  }
}

// At rest a card keeps only the pictures its last paint drew: not its look
// of before (a scheme it crossed, a bite that passed), nor the layers its
// glow was blurred from. What it keeps is enough to draw it again as a
// fresh card, with no blur.
TEST(SurfacePaint, ACardAtRestKeepsOnlyWhatItsLastPaintDrew) {
  qtApp();
  const LitCard lit;
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE("scale " + std::to_string(int(scale)));
    SurfacePaint::SurfaceKeep keep;
    for (const double y : {-150.0, 20.0, 40.0}) (void)lit.passed(scale, y, &keep);
    const qsizetype before = keep.keptBytes();
    keep.rest();
    const qsizetype after = keep.keptBytes();
    // A bitten card kept its plain pictures, and the layers its bitten
    // glow and shadow were blurred from.
    EXPECT_LT(after, before);
    // One picture of the glow and one of the shadow: what a card drawn
    // once in that look keeps at rest.
    SurfacePaint::SurfaceKeep once;
    (void)lit.passed(scale, 40, &once);
    once.rest();
    EXPECT_EQ(after, once.keptBytes());
    const int glows = keep.glow.blurs() + keep.glow.patches(), shadows = keep.shadow.blurs() + keep.shadow.patches();
    EXPECT_TRUE(lit.passed(scale, 40, &keep) == lit.passed(scale, 40, nullptr));
    EXPECT_EQ(keep.glow.blurs() + keep.glow.patches(), glows);
    EXPECT_EQ(keep.shadow.blurs() + keep.shadow.patches(), shadows);
    EXPECT_EQ(keep.keptBytes(), after);
    // The bite gone, the card is drawn anew as a fresh one.
    EXPECT_TRUE(lit.passed(scale, -150, &keep) == lit.passed(scale, -150, nullptr));
    EXPECT_GT(keep.keptBytes(), after);
  }
}

TEST(SurfacePaint, AKeptBubbleGlassDrawsWhatAFreshOneDraws) {
  qtApp();
  // The open panel, then the disc, at both scales and in both schemes: a
  // glass kept from the last paint must never stand in for a changed one.
  Motion::SteppedTimeline timeline{0, 1000};
  BubbleState open(timeline);
  open.setShowing(true);
  open.setOpen(true);
  BubbleState resting(timeline);
  resting.setShowing(true);
  timeline.advance(5);
  BubblePlacement placement;
  placement.inset = QMarginsF(20, 0, 0, 34);
  const Shaped shape = BubbleGeometry::shape(placement, QSizeF(420, 520));
  const auto draw = [&](const BubbleState& state, ColorScheme scheme, double scale, SurfacePaint::BubbleKeep* keep) {
    QImage image(QSize(420, 520) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    SurfacePaint::bubble(painter, shape, QPointF(20, 486), 0, state, timeline.now(), scheme, nullptr, keep);
    return image;
  };
  SurfacePaint::BubbleKeep keep;
  for (const double scale : {1.0, 2.0}) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
      for (const BubbleState* state : {&open, &resting, &open}) {
        SCOPED_TRACE(std::string(state == &open ? "open" : "resting") +
                     (scheme == ColorScheme::dark ? ", dark" : ", light") + " at scale " + std::to_string(int(scale)));
        const QImage fresh = draw(*state, scheme, scale, nullptr);
        EXPECT_TRUE(draw(*state, scheme, scale, &keep) == fresh);
        EXPECT_TRUE(draw(*state, scheme, scale, &keep) == fresh);
      }
    }
  }
}

TEST(SurfacePaint, AGrowingGlassShadowIsTheBlurredOnePulledApart) {
  // A shadow drawn from the square blurred once, against the shape blurred
  // at its own size, over white as on a light pane and over the dark
  // ground: sizes just past the square's, the panel's, whole and part
  // pixels, both schemes' shades, at both scales. What differs is one
  // level of rounding here and there, nothing an eye could find; a part
  // pixel's move taken as a whole one differs by up to five.
  qtApp();
  const double corner = 28, radius = Bubbling::shadowRadius;
  const QPointF offset(0, Bubbling::shadowY);
  const std::vector<QRectF> rects{
      {40, 30, 0, 0},  // side filled in below: the square's own size
      {40.5, 30.25, 171.3, 168.6},
      {40, 30, 420, 240.5},
      {43.75, 31.4, 560, 701.8},
  };
  for (const double scale : {1.0, 2.0}) {
    SurfacePaint::KeptRoundShadow kept;
    const double side = SurfacePaint::KeptRoundShadow::squareSide(corner, radius, scale);
    for (const double shade : {0.16, 0.45}) {
      const QColor colour = QColor::fromRgbF(0, 0, 0, float(shade));
      for (QRectF rect : rects) {
        if (rect.isEmpty()) rect.setSize(QSizeF(side, side));
        SCOPED_TRACE("a " + std::to_string(rect.width()) + " by " + std::to_string(rect.height()) + " rect, shade " +
                     std::to_string(shade) + ", scale " + std::to_string(int(scale)));
        for (const QColor ground : {QColor(Qt::white), Theme::ground(ColorScheme::dark)}) {
          const auto picture = [&](const std::function<void(QPainter&)>& draw) {
            const QSize size(int(rect.right() + 60), int(rect.bottom() + 60));
            QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(ground);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            draw(painter);
            return image;
          };
          const QImage pulled = picture([&](QPainter& p) { kept.draw(p, rect, corner, colour, radius, offset); });
          const QImage blurred = picture([&](QPainter& p) {
            SurfacePaint::shadow(p, continuousRoundedRect(rect, corner), colour, radius, offset);
          });
          int worst = 0;
          for (int y = 0; y < pulled.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(pulled.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(blurred.constScanLine(y));
            for (int x = 0; x < pulled.width(); ++x) {
              worst = std::max({worst, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                std::abs(qBlue(a[x]) - qBlue(b[x]))});
            }
          }
          EXPECT_LE(worst, 1);
        }
      }
    }
    // One square a scale and shade, whatever the sizes.
    EXPECT_EQ(kept.blurs(), 2);
  }
}

TEST(SurfacePaint, AGlassTooSmallToPullApartIsBlurredAsItIs) {
  qtApp();
  SurfacePaint::KeptRoundShadow kept;
  const double side = SurfacePaint::KeptRoundShadow::squareSide(28, Bubbling::shadowRadius, 1);
  QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  const QColor colour = QColor::fromRgbF(0, 0, 0, 0.16f);
  // The resting disc, then a glass just short of the square's side.
  kept.draw(painter, QRectF(20, 20, 56, 56), 28, colour, Bubbling::shadowRadius, QPointF(0, 6));
  kept.draw(painter, QRectF(20, 20, side - 0.5, 300), 28, colour, Bubbling::shadowRadius, QPointF(0, 6));
  EXPECT_EQ(kept.blurs(), 2);
  // Past it, the square is blurred once and no more.
  kept.draw(painter, QRectF(20, 20, side, 300), 28, colour, Bubbling::shadowRadius, QPointF(0, 6));
  kept.draw(painter, QRectF(20, 20, side + 40.3, 320.7), 28, colour, Bubbling::shadowRadius, QPointF(0, 6));
  EXPECT_EQ(kept.blurs(), 3);
}

}  // namespace
