#include "visual/theme.hpp"
#include "visual/themed.hpp"

#include "qt_app.hpp"
#include "visual/testing/contrast.hpp"

#include <gtest/gtest.h>

#include <QFontInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

using looptest::contrast;

const ColorScheme schemes[] = {ColorScheme::light, ColorScheme::dark};

// What the colour tokens owe a reader in either scheme, whatever their
// exact values: text is read easily, secondary text and the accent's label
// still pass, and marks in the accent and status colours stand out from the
// ground.
TEST(Theme, ColourTokensKeepTheirContrast) {
  struct Pair {
    const char* what;
    QColor (*fg)(ColorScheme);
    QColor (*bg)(ColorScheme);
    double least;
  };
  const Pair pairs[] = {
      {"ink on ground", Theme::ink, Theme::ground, 7},
      {"ink on a card", Theme::ink, Theme::plateSolid, 7},
      {"ink on a solid card", Theme::ink, Theme::solidCard, 7},
      {"muted on ground", Theme::muted, Theme::ground, 4.5},
      {"accent ink on accent", Theme::accentInk, Theme::accent, 4.5},
      {"go ink on go", Theme::goInk, Theme::go, 4.5},
      {"accent on ground", Theme::accent, Theme::ground, 3},
      {"warn on ground", Theme::warn, Theme::ground, 3},
      {"warn text on ground", Theme::warnText, Theme::ground, 4.5},
      {"warn text on a card", Theme::warnText, Theme::plateSolid, 4.5},
      {"bad on ground", Theme::bad, Theme::ground, 3},
      {"destructive words on ground", Theme::destructive, Theme::ground, 4.5},
      {"destructive words on a button", Theme::destructive, Theme::plateSolid, 4.5},
      {"destructive words on a solid card", Theme::destructive, Theme::solidCard, 4.5},
      {"go on ground", Theme::go, Theme::ground, 3},
  };
  for (const auto scheme : schemes) {
    for (const auto& p : pairs) {
      EXPECT_GE(contrast(p.fg(scheme), p.bg(scheme)), p.least)
          << p.what << (scheme == ColorScheme::dark ? " (dark)" : " (light)");
    }
  }
  // Dark is dark: the ground darker and the ink lighter than in light.
  EXPECT_LT(Theme::ground(ColorScheme::dark).lightnessF(), Theme::ground(ColorScheme::light).lightnessF());
  EXPECT_GT(Theme::ink(ColorScheme::dark).lightnessF(), Theme::ink(ColorScheme::light).lightnessF());
  // The glows are the accent, fainter.
  for (const auto scheme : schemes) {
    for (const auto glow : {Theme::glowTint(scheme), Theme::glow(scheme)}) {
      EXPECT_EQ(glow.rgb(), Theme::accent(scheme).rgb());
      EXPECT_LT(glow.alphaF(), 1.0);
    }
  }
}

// A colour made to read on a ground: kept where it reads, else darkened
// on a light ground or lightened on a dark one, its hue kept, no further
// than it must (a step back toward it no longer reads).
TEST(Theme, ReadableOnMovesALightnessNoFurtherThanItMust) {
  struct Case {
    const char* what;
    QColor ink;
    QColor ground;
    bool moved;
  };
  const Case cases[] = {
      {"ink on white reads as it is", Color(0x11161B), Qt::white, false},
      {"a yellow on white darkens", Color(0xD19000), Qt::white, true},
      {"a dark red on a dark ground lightens", Color(0xBC001D), Color(0x1B2026), true},
      {"a faint ink is laid over the ground first", Color(0x11161B, 0.36), Qt::white, true},
      {"white on a dark ground reads", Qt::white, Color(0x0F141A), false},
  };
  for (const Case& c : cases) {
    const QColor read = readableOn(c.ink, c.ground);
    EXPECT_EQ(read.alphaF(), 1.0f) << c.what;
    EXPECT_GE(contrast(read, c.ground), 4.5) << c.what;
    if (!c.moved) {
      EXPECT_EQ(read.rgb(), c.ink.rgb()) << c.what;
      continue;
    }
    const bool lightGround = c.ground.lightnessF() > 0.5;
    const QColor shown = mixColour(c.ground, QColor(c.ink.rgb()), c.ink.alphaF());
    if (lightGround) {
      EXPECT_LT(read.lightnessF(), shown.lightnessF()) << c.what;
    } else {
      EXPECT_GT(read.lightnessF(), shown.lightnessF()) << c.what;
    }
    if (shown.hslSaturationF() > 0.2) {
      EXPECT_NEAR(read.hslHueF(), shown.hslHueF(), 0.02) << c.what;
    }
    const float back = lightGround ? 0.02f : -0.02f;
    const QColor nearer = QColor::fromHslF(read.hslHueF() < 0 ? 0 : read.hslHueF(), read.hslSaturationF(),
                                           std::clamp(read.lightnessF() + back, 0.0f, 1.0f));
    EXPECT_LT(contrast(nearer, c.ground), 4.5) << c.what << ": moved further than it must";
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

// Tunnels are told apart by colour: seven opaque colours, no two of a
// similar hue, taken in turn.
TEST(Theme, TunnelPaletteHasSevenDistinctColoursAndWraps) {
  for (const auto scheme : schemes) {
    const auto colours = Theme::tunnelColours(scheme);
    ASSERT_EQ(colours.size(), 7u);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      EXPECT_EQ(colours[i].alphaF(), 1.0f) << i;
      for (std::size_t j = i + 1; j < colours.size(); ++j) {
        const int apart = std::abs(colours[i].hsvHue() - colours[j].hsvHue());
        EXPECT_GE(std::min(apart, 360 - apart), 15) << i << " and " << j;
      }
      EXPECT_EQ(Theme::tunnelColour(scheme, i), colours[i]);
      EXPECT_EQ(Theme::tunnelColour(scheme, i + 7), colours[i]);
      EXPECT_EQ(Theme::tunnelColour(scheme, i + 14), colours[i]);
    }
  }
}

// The shaped tokens, by what they are for rather than their values: the
// mark's shadow is a soft, dark, translucent one falling below it, stronger
// on the dark ground; the pipes' halos glow only in dark, drawn wide and
// faint first; ink stays readable over the whole ground gradient.
TEST(Theme, ShapedTokensKeepTheirShape) {
  for (const auto scheme : schemes) {
    const char* name = scheme == ColorScheme::dark ? "dark" : "light";
    const auto shadow = Theme::markShadow(scheme);
    EXPECT_LT(shadow.color.lightnessF(), 0.2) << name;
    EXPECT_GT(shadow.color.alphaF(), 0.0) << name;
    EXPECT_LT(shadow.color.alphaF(), 0.6) << name;
    EXPECT_GT(shadow.y, 0) << name;
    EXPECT_GT(shadow.radius, shadow.y) << name;

    EXPECT_GT(Theme::pipeInk(scheme), 0.0) << name;
    EXPECT_LE(Theme::pipeInk(scheme), 1.0) << name;

    const auto ground = Theme::groundGradient(scheme);
    for (const auto& stop : {ground.top, ground.bottom}) {
      EXPECT_EQ(stop.alphaF(), 1.0f) << name;
      EXPECT_GE(contrast(Theme::ink(scheme), stop), 7) << name;
    }
  }
  EXPECT_GT(Theme::markShadow(ColorScheme::dark).color.alphaF(), Theme::markShadow(ColorScheme::light).color.alphaF());
  EXPECT_LT(std::max(Theme::groundGradient(ColorScheme::dark).top.lightnessF(),
                     Theme::groundGradient(ColorScheme::dark).bottom.lightnessF()),
            std::min(Theme::groundGradient(ColorScheme::light).top.lightnessF(),
                     Theme::groundGradient(ColorScheme::light).bottom.lightnessF()));

  EXPECT_TRUE(Theme::pipeHalos(ColorScheme::light).empty());
  const auto halos = Theme::pipeHalos(ColorScheme::dark);
  ASSERT_FALSE(halos.empty());
  for (std::size_t i = 0; i < halos.size(); ++i) {
    EXPECT_GT(halos[i].alpha, 0.0) << i;
    EXPECT_LT(halos[i].alpha, 1.0) << i;
    EXPECT_GT(halos[i].blur, 0.0) << i;
    EXPECT_LT(halos[i].blur, halos[i].width) << i;
    if (i > 0) {
      EXPECT_LT(halos[i].width, halos[i - 1].width) << i;
      EXPECT_GT(halos[i].alpha, halos[i - 1].alpha) << i;
    }
  }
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
      {"title", Theme::title(), 24, QFont::Bold},         {"brand", Theme::brand(), 20, QFont::Bold},
      {"tag", Theme::tag(), 15.5, QFont::Normal},         {"cardTitle", Theme::cardTitle(), 15.5, QFont::DemiBold},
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
