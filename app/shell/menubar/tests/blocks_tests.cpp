/*
 * Tests the Blocks helpers that the menu-bar mark is built from: how a tunnel's state maps to a
 * lit level and alpha, how many grid cells a count needs and where they sit in a square, how up
 * tiles take their slot colour, and how tiles are coloured, blended and made to breathe. Each test
 * feeds small hand-built inputs and checks exact or near-exact numbers. Expected colours come from
 * the theme's tunnel palette, so a change to the constants in Blocks or the theme shows up here.
 */
#include "shell/menubar/blocks.hpp"

#include "visual/pipes.hpp"
#include "visual/theme.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Blocks::Lit;
using Blocks::RGB;

// Sets only the fields whose combinations these cases vary; the name is fixed.
Proto::TunnelState tunnel(bool up, Proto::Reason reason, bool desired) {
  Proto::TunnelState t;
  t.name = "t";
  t.actuallyUp = up;
  t.reason = reason;
  t.desiredUp = desired;
  return t;
}

// The expected colour for a palette position, read from the theme's tunnel colours so the tests
// follow the theme rather than copying its values.
RGB palette(ColorScheme scheme, std::size_t index) { return RGB::of(Theme::tunnelColours(scheme)[index]); }

TEST(BlocksLit, StateOfATunnel) {
  using R = Proto::Reason;
  struct Case {
    bool up;
    R reason;
    bool desired;
    Lit want;
  };
  // The precedence checked is: actually up first, then the reasons fixed to associated or off,
  // then desiredUp decides.
  const Case cases[] = {
      // Carrying traffic wins over every reason.
      {true, R::termEnded, false, Lit::up},
      {true, R::auto_, false, Lit::up},
      // Excepted and awaiting a config are associated whatever is wanted.
      {false, R::excepted, false, Lit::associated},
      {false, R::awaitingConfig, false, Lit::associated},
      // An ended term and a held route are off even when wanted.
      {false, R::termEnded, true, Lit::off},
      {false, R::defaultRouteHeld, true, Lit::off},
      // The rest follow what is wanted.
      {false, R::auto_, true, Lit::associated},
      {false, R::byHand, true, Lit::associated},
      {false, R::override, true, Lit::associated},
      {false, R::stoodDown, true, Lit::associated},
      {false, R::auto_, false, Lit::off},
      {false, R::byHand, false, Lit::off},
      {false, R::override, false, Lit::off},
      {false, R::stoodDown, false, Lit::off},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Blocks::lit(tunnel(c.up, c.reason, c.desired)), c.want)
        << "up " << c.up << " reason " << int(c.reason) << " desired " << c.desired;
  }
  // These exact alphas (1.0, 0.68 and 0.46) reappear in the picture tests.
  EXPECT_EQ(Blocks::alpha(Lit::up), 1.0);
  EXPECT_EQ(Blocks::alpha(Lit::associated), 0.68);
  EXPECT_EQ(Blocks::alpha(Lit::off), 0.46);
}

TEST(BlocksGrid, SideGrowsWithTheSquareRoot) {
  // The side is the ceiling of the square root, never below three: 10 needs 4 because 3×3 holds
  // only 9, 17 needs 5, and zero or negative counts still give 3.
  const std::pair<long long, int> cases[] = {{-5, 3}, {0, 3},  {1, 3},  {9, 3},  {10, 4},
                                             {16, 4}, {17, 5}, {25, 5}, {26, 6}, {10000, 100}};
  for (auto [count, want] : cases) EXPECT_EQ(Blocks::gridSide(count), want) << count;
}

TEST(BlocksGrid, TileSideInEighteenPoints) {
  // A tile plus a gap of 0.26 tiles repeats across the side. For any count from one to nine that
  // is 18/(3 + 2×0.26) = 18/3.52 ≈ 5.113636.
  for (long long count = 1; count <= 9; ++count) EXPECT_NEAR(Blocks::side(18, count), 5.113636, 1e-6) << count;
  EXPECT_DOUBLE_EQ(Blocks::side(18, 10), 18 / (3 * 0.26 + 4));
  EXPECT_DOUBLE_EQ(Blocks::side(18, 17), 18 / (4 * 0.26 + 5));
}

TEST(BlocksGrid, RectanglesFillTheGridRowByRow) {
  const QRectF square(0, 0, 18, 18);
  const double s = 18 / 3.52;
  const double step = s * 1.26;

  // There are no tiles for a non-positive count or for a square with zero or negative width or
  // height.
  EXPECT_TRUE(Blocks::rects(square, 0, true).empty());
  EXPECT_TRUE(Blocks::rects(square, -1, true).empty());
  EXPECT_TRUE(Blocks::rects(QRectF(0, 0, 0, 0), 4, true).empty());
  EXPECT_TRUE(Blocks::rects(QRectF(0, 0, 18, 0), 4, true).empty());
  EXPECT_TRUE(Blocks::rects(QRectF(0, 0, -18, 18), 4, true).empty());

  // With true, y grows downwards: index i sits at column i % 3 and row i / 3. The last tile ends
  // at 2×1.26s + s = 3.52s = 18.
  const auto down = Blocks::rects(square, 1, true);
  ASSERT_EQ(down.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(down[i].x(), step * (i % 3), 1e-12) << i;
    EXPECT_NEAR(down[i].y(), step * (i / 3), 1e-12) << i;
    EXPECT_NEAR(down[i].width(), s, 1e-12);
    EXPECT_NEAR(down[i].height(), s, 1e-12);
  }
  // The grid reaches the far edge exactly.
  EXPECT_NEAR(down[8].right(), 18, 1e-12);
  EXPECT_NEAR(down[8].bottom(), 18, 1e-12);

  // Mirrored rows: the first tile lies at the top of an upward-y space.
  const auto up = Blocks::rects(square, 1, false);
  ASSERT_EQ(up.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(up[i].x(), down[i].x(), 1e-12);
    EXPECT_NEAR(up[i].y(), step * (2 - i / 3), 1e-12) << i;
  }

  // The number of rectangles is the whole grid, gridSide squared, not the tunnel count: 10 gives
  // 16 and 26 gives 36.
  EXPECT_EQ(Blocks::rects(square, 9, true).size(), 9u);
  EXPECT_EQ(Blocks::rects(square, 10, true).size(), 16u);
  EXPECT_EQ(Blocks::rects(square, 26, true).size(), 36u);
}

TEST(BlocksGrid, NonSquareRectangleUsesTheShorterSideAndCentres) {
  // The grid uses the shorter side and is centred on the longer one. A width of 40 less 18 leaves
  // 22, so 11 goes on each side, the first tile starts at x 21 and the last ends at 39.
  const auto wide = Blocks::rects(QRectF(10, 20, 40, 18), 1, true);
  ASSERT_EQ(wide.size(), 9u);
  const double s = 18 / 3.52;
  EXPECT_NEAR(wide[0].width(), s, 1e-12);
  EXPECT_NEAR(wide[0].x(), 10 + 11, 1e-12);  // (40 − 18) / 2 on each side
  EXPECT_NEAR(wide[0].y(), 20, 1e-12);
  EXPECT_NEAR(wide[8].right(), 10 + 29, 1e-12);

  // A rect taller than wide centres the grid vertically: (30 − 18) / 2 = 6.
  const auto tall = Blocks::rects(QRectF(0, 0, 18, 30), 1, true);
  EXPECT_NEAR(tall[0].x(), 0, 1e-12);
  EXPECT_NEAR(tall[0].y(), 6, 1e-12);
}

TEST(BlocksTints, UpTilesTakeTheirSlotColour) {
  const RGB ground = Blocks::white;
  const std::vector<Lit> states = {Lit::up, Lit::associated, Lit::up, Lit::up, Lit::up, Lit::off};
  // Slot 9 wraps around the seven colours; a negative slot counts by its
  // magnitude; the most negative one too; the sixth has no slot: its position.
  const std::vector<std::int64_t> slotNumbers = {9, 4, -3, std::numeric_limits<std::int64_t>::min(), 0};
  // An up tile takes palette entry slot mod 7, so 9 gives 2 and -3 gives 3; tiles that are not up
  // get the ground colour.
  const auto dark = Blocks::tints(slotNumbers, states, true, ground);
  ASSERT_EQ(dark.size(), states.size());
  EXPECT_EQ(dark[0], palette(ColorScheme::dark, 2));
  EXPECT_EQ(dark[1], ground);
  EXPECT_EQ(dark[2], palette(ColorScheme::dark, 3));
  EXPECT_EQ(dark[3], palette(ColorScheme::dark, 1));  // 2^63 mod 7 = 1
  EXPECT_EQ(dark[4], palette(ColorScheme::dark, 0));
  EXPECT_EQ(dark[5], ground);

  // The light scheme's own palette is used here, and with no slot numbers an up tile falls back to
  // its position.
  const auto light = Blocks::tints({}, {Lit::off, Lit::up}, false, Blocks::black);
  EXPECT_EQ(light[0], Blocks::black);
  EXPECT_EQ(light[1], palette(ColorScheme::light, 1));  // by position
  EXPECT_NE(palette(ColorScheme::light, 1), palette(ColorScheme::dark, 1));

  // The palette's channels are the tokens' own: #B2001B.
  EXPECT_DOUBLE_EQ(palette(ColorScheme::light, 0).red, 0xB2 / 255.0);
  EXPECT_DOUBLE_EQ(palette(ColorScheme::light, 0).blue, 0x1B / 255.0);
  // An invalid QColor converts to black.
  EXPECT_EQ(RGB::of(QColor()), Blocks::black);
}

TEST(BlocksTiles, NoTunnelsGiveNoTilesAtAll) {
  // No tunnels give no tiles, spares included, even while breathing; a zero-size square gives none
  // either.
  EXPECT_TRUE(
      Blocks::tiles(QRectF(0, 0, 18, 18), {}, std::nullopt, Blocks::black, Blocks::barLight, 0.5, false).empty());
  EXPECT_TRUE(
      Blocks::tiles(QRectF(0, 0, 0, 0), {Lit::up}, std::nullopt, Blocks::black, Blocks::barLight, {}, false).empty());
}

TEST(BlocksTiles, TemplateMarkIsBlackAtEachAlpha) {
  // Without tints every tile is black whatever ground is passed: the tunnel's tile at its lit
  // alpha, the other eight as spares.
  const auto tiles = Blocks::tiles(QRectF(0, 0, 18, 18), {Lit::associated}, std::nullopt, Blocks::white,
                                   Blocks::barDark, {}, true);
  ASSERT_EQ(tiles.size(), 9u);
  EXPECT_EQ(tiles[0].alpha, 0.68);
  // Spare tiles: fixed per position, from 0.2 up to 0.3.
  EXPECT_DOUBLE_EQ(tiles[1].alpha, 0.25774902039207315);
  EXPECT_DOUBLE_EQ(tiles[2].alpha, 0.20331629517923472);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    EXPECT_EQ(tiles[i].colour, Blocks::black) << i;
    if (i > 0) {
      EXPECT_GE(tiles[i].alpha, 0.2) << i;
      EXPECT_LT(tiles[i].alpha, 0.3) << i;
    }
  }
  // The same position keeps its spare alpha whatever the number of tunnels.
  const auto more = Blocks::tiles(QRectF(0, 0, 18, 18), {Lit::up, Lit::up}, std::nullopt, Blocks::white,
                                  Blocks::barDark, {}, true);
  // Index 2 is a spare both with one tunnel and with two, and its alpha is the same in each.
  EXPECT_EQ(more[2].alpha, tiles[2].alpha);

  // Nine tunnels: no spare tile. Ten: four by four with six spares.
  const std::vector<Lit> nine(9, Lit::off);
  const auto full = Blocks::tiles(QRectF(0, 0, 18, 18), nine, std::nullopt, Blocks::black, Blocks::barLight, {}, true);
  ASSERT_EQ(full.size(), 9u);
  for (const auto& t : full) EXPECT_EQ(t.alpha, 0.46);
  const std::vector<Lit> ten(10, Lit::off);
  const auto ten16 = Blocks::tiles(QRectF(0, 0, 18, 18), ten, std::nullopt, Blocks::black, Blocks::barLight, {}, true);
  ASSERT_EQ(ten16.size(), 16u);
  for (std::size_t i = 10; i < 16; ++i) EXPECT_LT(ten16[i].alpha, 0.3) << i;
}

TEST(BlocksTiles, ColouredMarkIsOpaqueAndBlendedIntoTheBar) {
  const std::vector<Lit> states = {Lit::up, Lit::off, Lit::up};
  const RGB ground = Blocks::white;
  const RGB behind = Blocks::barDark;
  const std::vector<RGB> tints = {palette(ColorScheme::dark, 5), ground};  // fewer tints than states
  // With tints every tile is opaque, and its alpha is folded into the colour by blending from the
  // bar toward the tint, or toward the ground where a tile has no tint of its own.
  const auto tiles = Blocks::tiles(QRectF(0, 0, 18, 18), states, tints, ground, behind, {}, false);
  ASSERT_EQ(tiles.size(), 9u);
  for (const auto& t : tiles) EXPECT_EQ(t.alpha, 1.0);
  EXPECT_EQ(tiles[0].colour, behind.toward(palette(ColorScheme::dark, 5), 1.0));  // up at full alpha: its colour
  EXPECT_EQ(tiles[1].colour, behind.toward(ground, 0.46));
  EXPECT_EQ(tiles[2].colour, behind.toward(ground, 1.0));  // up, but no tint of its own
  // The spare alpha is 0.2 plus a tenth of scatter for the index and Blocks::spareSeed.
  EXPECT_EQ(tiles[3].colour, behind.toward(ground, 0.2 + 0.1 * Blocks::scatter(3, Blocks::spareSeed)));

  // toward blends linearly: halfway from black to white is grey at 0.5 in each channel.
  const RGB half = Blocks::black.toward(Blocks::white, 0.5);
  EXPECT_EQ(half, (RGB{0.5, 0.5, 0.5}));
}

TEST(BlocksTiles, EveryTileBreathesSparesIncluded) {
  const std::vector<Lit> states = {Lit::up};
  const double at = 0.7;
  const auto still = Blocks::tiles(QRectF(0, 0, 18, 18), states, std::nullopt, Blocks::black, Blocks::barLight, {},
                                   true);
  const auto breathing = Blocks::tiles(QRectF(0, 0, 18, 18), states, std::nullopt, Blocks::black, Blocks::barLight, at,
                                       true);
  ASSERT_EQ(breathing.size(), still.size());
  for (std::size_t i = 0; i < still.size(); ++i) {
    // Breathing replaces each alpha, spares included, with breath of the resting alpha, the tile
    // index and the time.
    EXPECT_EQ(breathing[i].alpha, Blocks::breath(still[i].alpha, i, at)) << i;
  }
}

TEST(BlocksBreath, KnownValuesAndBounds) {
  // Pinned values catch any change to the curve's constants.
  EXPECT_DOUBLE_EQ(Blocks::breath(1, 0, 0), 0.5736555378895607);
  EXPECT_DOUBLE_EQ(Blocks::breath(1, 0, 1.0), 0.6347195335511515);

  // Sweeps 20 seconds at 30 frames per second over 16 tile indices. A full tile stays between 0.3
  // and 1, a tile already at 0.04 is left exactly as it is, and one at 0.1 stays between 0.05 and
  // 0.1.
  for (std::size_t index = 0; index < 16; ++index) {
    for (int frame = 0; frame < 600; ++frame) {
      const double secs = frame / 30.0;
      const double full = Blocks::breath(1, index, secs);
      EXPECT_GE(full, 0.3 - 1e-12);
      EXPECT_LE(full, 1.0);
      const double faint = Blocks::breath(0.04, index, secs);
      EXPECT_GE(faint, 0.04);  // below the floor: never dimmer than at rest
      EXPECT_LE(faint, 0.04);
      const double spare = Blocks::breath(0.1, index, secs);
      EXPECT_GE(spare, 0.05);
      EXPECT_LE(spare, 0.1);
    }
  }
  // Each tile has its own speed between 0.66 and 1.34 and its own phase.
  EXPECT_NE(Blocks::breath(1, 0, 0.5), Blocks::breath(1, 1, 0.5));
}

TEST(BlocksBreath, CurveRisesOverAFifthAndFallsOverTheRest) {
  // flare is a tent: 0 at 0, a peak of 1 at 0.2, back to 0 at 1, and 0 outside that range.
  const std::pair<double, double> cases[] = {{0, 0}, {0.1, 0.5}, {0.2, 1}, {0.6, 0.5}, {1, 0}, {-0.3, 0}, {1.5, 0}};
  for (auto [x, want] : cases) EXPECT_NEAR(Blocks::flare(x), want, 1e-12) << x;
  // smoothstep clamps its input and maps NaN to 0; at 0.25 it gives 3×0.0625 − 2×0.015625 =
  // 0.15625.
  EXPECT_EQ(Blocks::smoothstep(std::nan("")), 0);
  EXPECT_EQ(Blocks::smoothstep(-1), 0);
  EXPECT_EQ(Blocks::smoothstep(2), 1);
  EXPECT_DOUBLE_EQ(Blocks::smoothstep(0.25), 0.15625);
  // A breathing time that is not a number rests at the dip.
  EXPECT_DOUBLE_EQ(Blocks::breath(1, 0, std::nan("")), 0.3);
  // Blocks::scatter must give the same value as Pulse::scatter for the same index and seed.
  for (std::uint64_t i = 0; i < 8; ++i) EXPECT_EQ(Blocks::scatter(i, 4332550), Pulse::scatter(i, 4332550));
}

}  // namespace
