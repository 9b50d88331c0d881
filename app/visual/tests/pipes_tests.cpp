/*
 * Checks the pieces of the pipe backdrop. Pipes::field lays pipes along a grid centred in a size,
 * drawn from a seed, and Pipes::rounded turns one pipe into a path with rounded corners. PipeSeed
 * hands out nonzero seeds and signals each real change. PipeGround::Fade tracks the seed being
 * left and the scheme, and PipeGround::paint draws a seed's field in ink mixed between the
 * schemes. PipeSparkle gives each pipe's strokes at a moment, from a muted waiting pulse to a
 * flash in tunnel colours after landing.
 */
#include "visual/pipe_views.hpp"
#include "visual/pipes.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <memory>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <set>

namespace {

// Every grid cell a pipe passes through, in (column, row) of the grid.
std::vector<std::pair<long, long>> cellsOf(const Pipes::Pipe& pipe, double pitch, double marginX, double marginY) {
  // A centre lies at (k + 0.5) pitches past the margin, so taking off the half and rounding gives
  // k: with pitch 34 and margin 8.5, x = 25.5 gives 0.5 - 0.5, which is column 0.
  auto cell = [&](QPointF p) {
    return std::pair{std::lround((p.x() - marginX) / pitch - 0.5), std::lround((p.y() - marginY) / pitch - 0.5)};
  };
  // A pipe's first point gives the first cell, and each leg then adds only the cells past its
  // start, so a joint is not counted twice.
  std::vector<std::pair<long, long>> cells{cell(pipe.front())};
  for (std::size_t i = 1; i < pipe.size(); ++i) {
    auto [c0, r0] = cell(pipe[i - 1]);
    auto [c1, r1] = cell(pipe[i]);
    EXPECT_TRUE(c0 == c1 || r0 == r1) << "legs run along the grid";
    // Each of dc and dr is -1, 0 or 1, so the walk steps one cell at a time and records every cell
    // a leg crosses, not just its ends.
    const long dc = (c1 > c0) - (c1 < c0), dr = (r1 > r0) - (r1 < r0);
    while (c0 != c1 || r0 != r1) {
      c0 += dc;
      r0 += dr;
      cells.emplace_back(c0, r0);
    }
  }
  return cells;
}

TEST(Pipes, HashWrapsPerWord) {
  // Fixed values, so any change to how words are hashed or mixed shows here.
  EXPECT_EQ(Pipes::hash({}), 2166136261u);
  EXPECT_EQ(Pipes::hash({0}), 0x050C5D1Fu);
  EXPECT_EQ(Pipes::mix(0x80000000u), 0x80010000u);
}

TEST(Pipes, TooSmallOrBadSizesGiveNoPipes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double w, h, pitch;
  };
  // Each case is under four pitches one way (135.9 against 4 × 34 = 136), zero, negative or NaN.
  const Case cases[] = {
      {135.9, 600, 34}, {600, 135.9, 34}, {0, 600, 34},   {600, 600, 0},   {600, 600, -34},
      {-600, 600, 34},  {nan, 600, 34},   {600, nan, 34}, {600, 600, nan},
  };
  for (const auto& c : cases) {
    for (std::uint32_t seed : {1u, 7u, 99u, 0xFFFFFFFFu}) {
      EXPECT_TRUE(Pipes::field(c.w, c.h, c.pitch, seed).empty()) << c.w << "x" << c.h << " @" << c.pitch;
    }
  }
  // Exactly four pitches each way is enough for a grid.
  bool any = false;
  // 136 is exactly 4 × 34; the loop stops at the first seed from 1 to 199 that gives pipes.
  for (std::uint32_t seed = 1; seed < 200 && !any; ++seed) any = !Pipes::field(136, 136, 34, seed).empty();
  EXPECT_TRUE(any);
}

TEST(Pipes, SameSeedSameNetworkOtherSeedOther) {
  const auto a = Pipes::field(700, 520, 34, 12345);
  EXPECT_EQ(a, Pipes::field(700, 520, 34, 12345));
  EXPECT_FALSE(a.empty());
  // Seeds one apart give different networks.
  EXPECT_NE(a, Pipes::field(700, 520, 34, 12346));
}

TEST(Pipes, NoCellInTwoPipesAndEveryPipeHasTwoPoints) {
  struct Case {
    double w, h, pitch;
  };
  for (const auto& c : {Case{700, 520, 34}, Case{331, 1200, 14}, Case{140, 140, 34}, Case{1000, 300, 14}}) {
    // Whole cells only, with the leftover split into two equal margins: 700 / 34 gives 20 columns,
    // and 700 - 680 = 20 leaves mx = 10.
    const long columns = long(c.w / c.pitch), rows = long(c.h / c.pitch);
    const double mx = (c.w - double(columns) * c.pitch) / 2, my = (c.h - double(rows) * c.pitch) / 2;
    for (std::uint32_t seed : {1u, 2u, 3u, 4242u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
      std::set<std::pair<long, long>> seen;
      for (const auto& pipe : Pipes::field(c.w, c.h, c.pitch, seed)) {
        ASSERT_GE(pipe.size(), 2u);
        for (const auto& cell : cellsOf(pipe, c.pitch, mx, my)) {
          EXPECT_GE(cell.first, 0);
          EXPECT_LT(cell.first, columns);
          EXPECT_GE(cell.second, 0);
          EXPECT_LT(cell.second, rows);
          // insert returns false on a repeat, so a cell crossed twice, by two pipes or by one,
          // fails here.
          EXPECT_TRUE(seen.insert(cell).second) << "cell shared, seed " << seed;
        }
      }
    }
  }
}

TEST(Pipes, PointsSitOnCentredCellCentres) {
  // 10.5 columns' worth: margins of a quarter pitch each side.
  for (const auto& pipe : Pipes::field(357, 357, 34, 77)) {
    for (auto p : pipe) {
      // 357 / 34 gives 10 columns, and 357 - 340 = 17 leaves margins of 8.5, so centres lie at 8.5
      // + 17 + 34k.
      EXPECT_DOUBLE_EQ(std::fmod(p.x() - 8.5, 34), 17);
      EXPECT_DOUBLE_EQ(std::fmod(p.y() - 8.5, 34), 17);
    }
  }
}

TEST(Pipes, CornersAreRoundedByHalfTheShorterLegAtMostTheBend) {
  // Legs of 68 and 34: radius min(34/2, bend).
  const auto path = Pipes::rounded({QPointF(0, 0), QPointF(68, 0), QPointF(68, 34)}, 12);
  // move, line, the quadratic as a cubic (3 elements), line
  ASSERT_EQ(path.elementCount(), 6);
  // The radius is min(34 / 2, 12) = 12: the straight leg stops 12 short of the corner at (68, 0),
  // and the curve ends 12 past it.
  EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(56, 0));
  EXPECT_EQ(QPointF(path.elementAt(4)), QPointF(68, 12));
  EXPECT_EQ(QPointF(path.elementAt(5)), QPointF(68, 34));
  // Qt keeps the quadratic as a cubic: its control points lie two thirds
  // of the way toward the corner, (68, 0).
  EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(64, 0));
  // From (68, 12), two thirds of the way toward (68, 0) is (68, 4); from (56, 0) it is (64, 0).
  EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(68, 4));
  // A short leg limits the radius below the bend.
  const auto tight = Pipes::rounded({QPointF(0, 0), QPointF(10, 0), QPointF(10, 40)}, 12);
  // A first leg of 10 gives min(10 / 2, 12) = 5, so the curve runs from (5, 0) to (10, 5).
  EXPECT_EQ(QPointF(tight.elementAt(1)), QPointF(5, 0));
  EXPECT_EQ(QPointF(tight.elementAt(4)), QPointF(10, 5));
}

TEST(Pulse, ScatterIsSplitMix) {
  EXPECT_DOUBLE_EQ(Pulse::scatter(1, 0), 0.8833108082136426);
  for (std::uint64_t i = 0; i < 200; ++i) {
    const double x = Pulse::scatter(i, 9332547);
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
  }
  // scatter gives the same value with its two arguments swapped.
  EXPECT_EQ(Pulse::scatter(5, 3), Pulse::scatter(3, 5));
}

TEST(Pulse, SmoothstepAndFlare) {
  const std::pair<double, double> smooth[] = {{-1, 0}, {0, 0}, {0.5, 0.5}, {0.25, 0.15625}, {1, 1}, {2, 1}};
  // smoothstep clamps to 0 and 1 outside its range; 0.25 gives 3 × 0.0625 - 2 × 0.015625 =
  // 0.15625.
  for (auto [x, y] : smooth) EXPECT_DOUBLE_EQ(Pulse::smoothstep(x), y) << x;
  const std::pair<double, double> flare[] = {{0, 0}, {0.1, 0.5}, {0.2, 1}, {0.6, 0.5}, {1, 0}, {1.5, 0}};
  // flare reaches 1 at 0.2 and is 0 from 1 on; it is 0.5 at 0.1 on the way up and at 0.6 on the
  // way down.
  for (auto [x, y] : flare) EXPECT_NEAR(Pulse::flare(x), y, 1e-12) << x;
}

TEST(PipeSeed, NeverZeroAndAnnouncesRealChanges) {
  // The constructor skips the two zeros and takes 5; the first again draws 5 once more, and the
  // second skips a 0 and takes 9.
  std::vector<std::uint32_t> draws{0, 0, 5, 5, 0, 9};
  std::size_t next = 0;
  PipeSeed seed([&] { return draws[next++]; });
  EXPECT_EQ(seed.seed(), 5u);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> changes;
  // Connected after construction, so the first seed is never announced.
  QObject::connect(&seed, &PipeSeed::changed, [&](std::uint32_t a, std::uint32_t b) { changes.emplace_back(a, b); });
  seed.again();  // draws 5 again: no change
  EXPECT_TRUE(changes.empty());
  seed.again();  // 0 is skipped, 9 taken
  EXPECT_EQ(seed.seed(), 9u);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], (std::pair<std::uint32_t, std::uint32_t>{5, 9}));
  EXPECT_NE(PipeSeed::shared().seed(), 0u);
}

// Two runs given generators of one seed draw the same pipes throughout.
TEST(PipeSeed, AFixedDrawGivesTheSameSeedsEveryRun) {
  const auto run = [] {
    PipeSeed seed;
    auto fixed = std::make_shared<std::uint32_t>(40);
    // The counter lives in a shared_ptr that the lambda holds by value, so every copy of the draw
    // counts on from 40: 41, then 42.
    seed.drawWith([fixed] { return ++*fixed; });
    std::vector<std::uint32_t> seen{seed.seed()};
    seed.again();
    seen.push_back(seed.seed());
    return seen;
  };
  EXPECT_EQ(run(), (std::vector<std::uint32_t>{41, 42}));
  EXPECT_EQ(run(), run());
}

TEST(PipeGroundFade, CrossFadesAndRestartsOnAnotherSeed) {
  PipeGround::Fade fade(1, ColorScheme::light);
  EXPECT_FALSE(fade.leaving());
  EXPECT_EQ(fade.over(0), 1);
  // Seed 1 becomes the one leaving, and the new seed shows not at all at the moment of the change.
  fade.seedChanged(2, 10);
  EXPECT_EQ(fade.leaving(), 1u);
  EXPECT_EQ(fade.over(10), 0);
  EXPECT_NEAR(fade.over(10.3), 0.5, 1e-9);
  // A restart keeps only the seed being replaced (2), not the one before it; its half-shown fade
  // starts again at 0.
  fade.seedChanged(3, 10.3);  // during the fade: starts anew from the seed it replaces
  EXPECT_EQ(fade.leaving(), 2u);
  EXPECT_EQ(fade.over(10.3), 0);
  fade.settle(10.8);
  EXPECT_EQ(fade.leaving(), 2u);
  // 0.5 s after the restart it is still leaving; 0.61 s after, it is gone and seed 3 stands alone.
  fade.settle(10.91);
  EXPECT_FALSE(fade.leaving());
  EXPECT_EQ(fade.seed(), 3u);
}

TEST(PipeGroundFade, HalosComeInLateForDarkAndLeaveQuicklyForLight) {
  PipeGround::Fade fade(1, ColorScheme::light);
  EXPECT_EQ(fade.haloOpacity(0), 0);
  fade.schemeChanged(ColorScheme::dark, 0);
  // Going dark, halos stay out for a hold and then rise to full by 1.5; going light, they are gone
  // within 0.2 s.
  EXPECT_EQ(fade.haloOpacity(0.6), 0);  // held for Theme::fade
  EXPECT_NEAR(fade.haloOpacity(0.6 + 0.45), 0.6846, 0.001);
  EXPECT_EQ(fade.haloOpacity(1.5), 1);
  fade.schemeChanged(ColorScheme::light, 2);
  EXPECT_NEAR(fade.haloOpacity(2.1), 1 - 0.3154, 0.001);
  EXPECT_EQ(fade.haloOpacity(2.2), 0);
  // A fade made in the dark scheme shows halos at full from the start.
  EXPECT_EQ(PipeGround::Fade(1, ColorScheme::dark).haloOpacity(0), 1);
}

TEST(PipeGround, InkCrossFadesBetweenTheSchemes) {
  struct Case {
    std::size_t index;
    double darkness;
    QColor want;
  } cases[] = {
      {0, 0, Color(0xB2001B, 0.18)}, {0, 1, Color(0xBC001D, 0.9)},
      {7, 0, Color(0xB2001B, 0.18)},  // the palette wraps
      {6, 1, Color(0xA20093, 0.9)},  {3, 0.5, mixColour(Color(0x00C6AD, 0.18), Color(0x00AA94, 0.9), 0.5)},
  };
  for (const auto& c : cases) {
    // Index 7 ink equals index 0 ink, and index 6 differs from it, so the palette repeats every
    // seven.
    const QColor got = PipeGround::ink(c.index, c.darkness);
    EXPECT_EQ(got.rgba(), c.want.rgba()) << c.index << " at " << c.darkness;
  }
  // Half-way between alphas of 0.18 and 0.9 is 0.54.
  EXPECT_NEAR(PipeGround::ink(0, 0.5).alphaF(), 0.54, 1e-3);

  // Painted mid-way, a pipe's middle carries the blended ink's opacity,
  // not either scheme's.
  QImage image(340, 340, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const PipeGround::Fade fade(7, ColorScheme::light);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The field is drawn at darkness 0.5; PipeGround::field with the same size and seed 7 gives
    // the pipes drawn, so the first point lies on ink.
    PipeGround::paint(painter, image.size(), fade, 0.5, 0);
  }
  const auto pipes = PipeGround::field(image.size(), 7);
  ASSERT_FALSE(pipes.empty());
  const QPointF start = pipes[0][0];
  EXPECT_NEAR(image.pixelColor(int(start.x()), int(start.y())).alphaF(), 0.54, 0.01);
}

TEST(PipeSparkle, StillWaitingShowsEveryPipeMutedAtFixedOpacity) {
  // The seed, no landing yet, and a reach of 260.
  const PipeSparkle sparkle{42, std::nullopt, 260};
  for (double date : {0.0, 1.7, 1234.5}) {
    for (std::size_t i = 0; i < 20; ++i) {
      const auto strokes = sparkle.strokes(i, date, ColorScheme::dark, true);
      ASSERT_EQ(strokes.size(), 1u);
      EXPECT_EQ(strokes[0].colour, Theme::muted(ColorScheme::dark));
      EXPECT_EQ(strokes[0].opacity, 0.34);
      EXPECT_EQ(strokes[0].bloom, 1);
    }
  }
  // Animation stops only while the last flag, the still one, is set.
  EXPECT_FALSE(sparkle.animating(5, true));
  EXPECT_TRUE(sparkle.animating(5, false));
}

TEST(PipeSparkle, WaitingPulseStaysWithinEachPipesRange) {
  const PipeSparkle sparkle{42, std::nullopt, 260};
  for (std::size_t i = 0; i < 10; ++i) {
    // Each pipe's pulse tops out at 0.22 + 0.33 × scatter, so between 0.22 and 0.55; 340 steps of
    // 0.01 s sample it.
    const double peak = 0.22 + 0.33 * Pulse::scatter(i, 9332550);
    double low = 1, high = 0;
    for (int step = 0; step < 340; ++step) {
      const double opacity = sparkle.strokes(i, step * 0.01, ColorScheme::light, false)[0].opacity;
      low = std::min(low, opacity);
      high = std::max(high, opacity);
    }
    EXPECT_NEAR(low, 0.05, 0.01);
    EXPECT_NEAR(high, peak, 0.01);
  }
}

TEST(PipeSparkle, LandingFlashesInTunnelColoursThenGoesDark) {
  const double landed = 0;
  const PipeSparkle sparkle{7, landed, 260};
  const std::size_t i = 3;
  // The flash's top lies between 0.82 and 1, set for each pipe by scatter.
  const double top = 1 - 0.18 * Pulse::scatter(i, 9332553);
  // At the handover the flash peaks at `top`, with full bloom for it.
  const auto peak = sparkle.strokes(i, landed + 0.26, ColorScheme::light, false);
  ASSERT_FALSE(peak.empty());
  const auto& colour = peak.back();
  EXPECT_EQ(colour.colour, Theme::tunnelColour(ColorScheme::light, i));
  EXPECT_NEAR(colour.bloom, 1 + 0.9 * top, 1e-12);
  // Opacity eases in by smoothstep over 0.55 s, so 0.26 s in it has reached top × smoothstep(0.26
  // / 0.55).
  EXPECT_NEAR(colour.opacity, top * Pulse::smoothstep(0.26 / 0.55), 1e-12);
  // Colour fully in, muted gone.
  const auto later = sparkle.strokes(i, landed + 0.6, ColorScheme::light, false);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].colour, Theme::tunnelColour(ColorScheme::light, i));
  // Gone at 1.6 s, and nothing drawn from then on.
  EXPECT_TRUE(sparkle.strokes(i, landed + 1.6, ColorScheme::light, false).empty());
  // The sparkle animates right up to 1.6 s after landing, when its strokes end.
  EXPECT_TRUE(sparkle.animating(landed + 1.59, false));
  EXPECT_FALSE(sparkle.animating(landed + 1.6, false));
}

TEST(PipeSparkle, CoversOnlyTheTopReach) {
  qtApp();
  QImage image(300, 600, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A reach of 200 in a 600-tall picture; rows from 200 to 260 are not checked, so strokes may
    // spill a little past the reach.
    PipeSparkle{99, std::nullopt, 200}.draw(painter, QSizeF(300, 600), 0.7, ColorScheme::light, true);
  }
  auto inkAt = [&](int y0, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
    return count;
  };
  EXPECT_GT(inkAt(0, 200), 0);
  EXPECT_EQ(inkAt(260, 600), 0);
}

}  // namespace
