#include "visual/theme.hpp"
#include "visual/themed.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QFontInfo>

namespace {

struct Rgba {
  int r, g, b;
  double a;
};

void expectColour(const QColor& c, Rgba want, const char* what) {
  EXPECT_EQ(c.red(), want.r) << what;
  EXPECT_EQ(c.green(), want.g) << what;
  EXPECT_EQ(c.blue(), want.b) << what;
  EXPECT_NEAR(c.alphaF(), want.a, 0.002) << what;
  EXPECT_EQ(c.spec(), QColor::Rgb) << what;
}

struct TokenCase {
  const char* name;
  QColor (*token)(ColorScheme);
  Rgba light;
  Rgba dark;
};

TEST(Theme, ColourTokensPerScheme) {
  const TokenCase cases[] = {
      {"ground", Theme::ground, {0xE9, 0xED, 0xF1, 1}, {0x0F, 0x14, 0x1A, 1}},
      {"ink", Theme::ink, {0x11, 0x16, 0x1B, 1}, {0xF2, 0xF5, 0xF8, 1}},
      {"muted", Theme::muted, {0x11, 0x16, 0x1B, 0.60}, {0xF2, 0xF5, 0xF8, 0.62}},
      {"accent", Theme::accent, {0x00, 0x6D, 0x92, 1}, {0x00, 0xC6, 0xAD, 1}},
      {"accentInk", Theme::accentInk, {0xFF, 0xFF, 0xFF, 1}, {0x0F, 0x14, 0x1A, 1}},
      {"filter", Theme::filter, {0x8A, 0x86, 0xFF, 1}, {0x81, 0x79, 0xFF, 1}},
      {"warn", Theme::warn, {0xB4, 0x53, 0x09, 1}, {0xFB, 0xBF, 0x24, 1}},
      {"bad", Theme::bad, {0xB9, 0x1C, 0x1C, 1}, {0xF8, 0x71, 0x71, 1}},
      {"go", Theme::go, {0x15, 0x80, 0x3D, 1}, {0x4A, 0xDE, 0x80, 1}},
      {"plate", Theme::plate, {0xFF, 0xFF, 0xFF, 0.78}, {0x14, 0x1A, 0x21, 0.78}},
      {"plateSolid", Theme::plateSolid, {0xFF, 0xFF, 0xFF, 1}, {0x14, 0x1A, 0x21, 1}},
      {"plateEdge", Theme::plateEdge, {0x11, 0x16, 0x1B, 0.07}, {0xFF, 0xFF, 0xFF, 0.10}},
      {"card", Theme::card, {0xFF, 0xFF, 0xFF, 1}, {0xFF, 0xFF, 0xFF, 0.05}},
      {"cardEdge", Theme::cardEdge, {0x11, 0x16, 0x1B, 0.10}, {0xFF, 0xFF, 0xFF, 0.12}},
      {"solidCard", Theme::solidCard, {0xF4, 0xF6, 0xF8, 1}, {0x1A, 0x21, 0x29, 1}},
      {"glowTint", Theme::glowTint, {0x00, 0x6D, 0x92, 0.05}, {0x00, 0xC6, 0xAD, 0.08}},
      {"glow", Theme::glow, {0x00, 0x6D, 0x92, 0.40}, {0x00, 0xC6, 0xAD, 0.60}},
  };
  for (const auto& c : cases) {
    expectColour(c.token(ColorScheme::light), c.light, c.name);
    expectColour(c.token(ColorScheme::dark), c.dark, c.name);
  }
}

TEST(Theme, ColorFromHexTakesTheLow24BitsOpaque) {
  const QColor accent = Color(0x00C6AD);
  EXPECT_EQ(accent.redF(), 0.0f);
  EXPECT_FLOAT_EQ(accent.greenF(), 198.0f / 255.0f);
  EXPECT_FLOAT_EQ(accent.blueF(), 173.0f / 255.0f);
  EXPECT_EQ(accent.alphaF(), 1.0f);
  EXPECT_EQ(Color(0xFF00C6AD), accent);
  EXPECT_EQ(Color(0x12FFFFFF), Color(0xFFFFFF));
  expectColour(Color(0x11161B, 0.6), {0x11, 0x16, 0x1B, 0.6}, "with opacity");
}

TEST(Theme, TunnelPaletteHasSevenAndWraps) {
  const std::uint32_t light[] = {0xB2001B, 0xD19000, 0x527600, 0x00C6AD, 0x006D92, 0x8A86FF, 0x950086};
  const std::uint32_t dark[] = {0xBC001D, 0xC18500, 0x547A00, 0x00AA94, 0x007096, 0x8179FF, 0xA20093};
  ASSERT_EQ(Theme::tunnelColours(ColorScheme::light).size(), 7u);
  ASSERT_EQ(Theme::tunnelColours(ColorScheme::dark).size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(Theme::tunnelColours(ColorScheme::light)[i], Color(light[i])) << i;
    EXPECT_EQ(Theme::tunnelColours(ColorScheme::dark)[i], Color(dark[i])) << i;
  }
  EXPECT_EQ(Theme::tunnelColour(ColorScheme::light, 7), Color(0xB2001B));
  EXPECT_EQ(Theme::tunnelColour(ColorScheme::dark, 13), Color(0xA20093));
}

TEST(Theme, ShapedTokens) {
  const auto lightShadow = Theme::markShadow(ColorScheme::light);
  expectColour(lightShadow.color, {0x11, 0x16, 0x1B, 0.24}, "light shadow");
  EXPECT_EQ(lightShadow.radius, 10);
  EXPECT_EQ(lightShadow.y, 6);
  const auto darkShadow = Theme::markShadow(ColorScheme::dark);
  expectColour(darkShadow.color, {0, 0, 0, 0.42}, "dark shadow");
  EXPECT_EQ(darkShadow.radius, 11);
  EXPECT_EQ(darkShadow.y, 7);

  EXPECT_EQ(Theme::pipeInk(ColorScheme::light), 0.18);
  EXPECT_EQ(Theme::pipeInk(ColorScheme::dark), 0.9);
  EXPECT_TRUE(Theme::pipeHalos(ColorScheme::light).empty());
  const auto halos = Theme::pipeHalos(ColorScheme::dark);
  ASSERT_EQ(halos.size(), 2u);
  EXPECT_EQ(halos[0].width, 28.8);
  EXPECT_EQ(halos[0].alpha, 0.22);
  EXPECT_EQ(halos[0].blur, 16);
  EXPECT_EQ(halos[1].width, 15.2);
  EXPECT_EQ(halos[1].alpha, 0.5);
  EXPECT_EQ(halos[1].blur, 5);

  EXPECT_EQ(Theme::groundGradient(ColorScheme::light).top, Color(0xFFFFFF));
  EXPECT_EQ(Theme::groundGradient(ColorScheme::light).bottom, Color(0xE9EDF1));
  EXPECT_EQ(Theme::groundGradient(ColorScheme::dark).top, Color(0x0F141A));
  EXPECT_EQ(Theme::groundGradient(ColorScheme::dark).bottom, Color(0x171E26));
}

TEST(Theme, FontsKeepFractionalPixelSizesAndWeights) {
  qtApp();
  struct FontCase {
    const char* name;
    const QFont& font;
    double pixels;
    QFont::Weight weight;
  };
  const FontCase cases[] = {
      {"title", Theme::title(), 24, QFont::Bold},       {"brand", Theme::brand(), 20, QFont::Bold},
      {"tag", Theme::tag(), 15.5, QFont::Normal},       {"cardTitle", Theme::cardTitle(), 15.5, QFont::DemiBold},
      {"cardNote", Theme::cardNote(), 13, QFont::Normal}, {"cta", Theme::cta(), 15, QFont::DemiBold},
      {"meta", Theme::meta(), 12, QFont::Normal},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(c.font.pointSizeF() * 96.0 / 72.0, c.pixels) << c.name;
    EXPECT_EQ(c.font.weight(), c.weight) << c.name;
  }
  EXPECT_DOUBLE_EQ(Theme::mono().pointSizeF() * 96.0 / 72.0, 12);
  EXPECT_TRUE(Theme::mono().fixedPitch());
  EXPECT_EQ(&Theme::title(), &Theme::title());
}

TEST(Themed, CrossFadesOverPointSixSecondsEaseInOut) {
  Themed themed(ColorScheme::light);
  const auto ink = [](ColorScheme s) { return Theme::ink(s); };
  EXPECT_EQ(themed.colour(ink, 10), Theme::ink(ColorScheme::light));
  themed.set(ColorScheme::dark, 10);
  EXPECT_EQ(themed.colour(ink, 10), Theme::ink(ColorScheme::light));
  // Half-way in time is half-way in colour on a symmetric ease-in-out.
  EXPECT_EQ(themed.colour(ink, 10.3), mixColour(Theme::ink(ColorScheme::light), Theme::ink(ColorScheme::dark), 0.5));
  // A quarter in, the ease-in-out has covered about 13%.
  EXPECT_NEAR(themed.darkness(10.15), 0.1292, 0.001);
  EXPECT_TRUE(themed.running(10.59));
  EXPECT_EQ(themed.colour(ink, 10.6), Theme::ink(ColorScheme::dark));
  EXPECT_FALSE(themed.running(10.61));
}

TEST(Themed, TurningBackMidFadeStartsFromWhatIsOnScreen) {
  Themed themed(ColorScheme::light);
  themed.set(ColorScheme::dark, 0);
  themed.set(ColorScheme::light, 0.3);
  EXPECT_DOUBLE_EQ(themed.darkness(0.3), 0.5);
  EXPECT_GT(themed.darkness(0.5), 0.0);
  EXPECT_EQ(themed.darkness(0.9), 0.0);
  // Setting the scheme it already has changes nothing.
  themed.set(ColorScheme::light, 5);
  EXPECT_FALSE(themed.running(5));
}

}  // namespace
