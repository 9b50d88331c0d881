/*
 * Tests for the platform layer: a clipboard hold that clears a held copy after 120 seconds unless
 * the clipboard has changed since, the desktop clipboard's concealment hint, fixed words and touch
 * sizes, how a colour scheme is chosen, the waiting blur, and the sheet glass. Clipboard tests use
 * a MemoryBoard with a SteppedTimeline, so time moves only when a test advances it. Tests that
 * reach the desktop clipboard, images or painters call qtApp() first.
 */
#include "visual/backdrops.hpp"
#include "visual/memory_board.hpp"
#include "visual/platform.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QMimeData>

namespace {

using namespace PlatformPasteboard;

// The hold writes and hides the copy at once. At 119.9 s it is still there; the next 0.1 s reaches
// 120 s, which clears the content and the hidden flag together.
TEST(Pasteboard, HoldClearsAfter120SecondsWhenUntouched) {
  MemoryBoard board;
  Motion::SteppedTimeline timeline;
  hold(board, timeline, "abandon ability able");
  EXPECT_EQ(board.content, "abandon ability able");
  EXPECT_TRUE(board.hidden);
  timeline.advance(119.9);
  EXPECT_EQ(board.content, "abandon ability able");
  timeline.advance(0.1);
  EXPECT_FALSE(board.content);
  EXPECT_FALSE(board.hidden);
}

// The write at 30 s replaces the held copy, so the clear due at 120 s finds a different copy and
// leaves it.
TEST(Pasteboard, HoldLeavesALaterCopyAlone) {
  MemoryBoard board;
  Motion::SteppedTimeline timeline;
  hold(board, timeline, "secret");
  timeline.advance(30);
  board.write("someone else's", false);
  timeline.advance(200);
  EXPECT_EQ(board.content, "someone else's");
}

// "first" is due to clear at 120 s and "second" at 180 s. At 120 s the board holds "second", so
// the first hold does nothing; at 180 s the second hold clears its own copy.
TEST(Pasteboard, OverlappingHoldsEachGuardOnlyTheirOwnCopy) {
  MemoryBoard board;
  Motion::SteppedTimeline timeline;
  hold(board, timeline, "first");
  timeline.advance(60);
  hold(board, timeline, "second");
  timeline.advance(60);  // the first hold's time: the clipboard changed since
  EXPECT_EQ(board.content, "second");
  timeline.advance(60);
  EXPECT_FALSE(board.content);
}

TEST(Pasteboard, DesktopClipboardMarksConcealedCopies) {
  qtApp();
  copy("plain");
  EXPECT_EQ(general().text(), "plain");
  // A plain copy carries no concealed data; only a hold adds the hint checked below.
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->data(concealedType).isEmpty());
  Motion::SteppedTimeline timeline;
  hold(general(), timeline, "hidden");
  EXPECT_EQ(general().text(), "hidden");
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("x-kde-passwordManagerHint"), "secret");
  timeline.advance(120);
  // After the clear, the text may be absent or empty; both pass.
  EXPECT_FALSE(general().text().has_value() && !general().text()->isEmpty());
  // An image only: no string.
  QImage image(2, 2, QImage::Format_RGB32);
  QGuiApplication::clipboard()->setImage(image);
  // A clipboard holding only an image gives no text at all, not an empty string.
  EXPECT_FALSE(general().text());
}

TEST(Platform, WordsSizesAndAppearance) {
  // The verb starts a sentence that an ending completes: one capitalised
  // word, no space of its own.
  ASSERT_FALSE(PlatformWords::press.isEmpty());
  EXPECT_TRUE(PlatformWords::press.front().isUpper());
  EXPECT_EQ(PlatformWords::press.trimmed(), PlatformWords::press);
  EXPECT_FALSE(PlatformWords::press.contains(' '));
  // A disc fills its click target, a glyph fits inside what it marks, and
  // a header's targets are no smaller than the rest.
  EXPECT_EQ(PlatformTouch::disc, PlatformTouch::hit);
  EXPECT_LT(PlatformTouch::glyph, PlatformTouch::disc);
  EXPECT_LT(PlatformTouch::headGlyph, PlatformTouch::head);
  EXPECT_GE(PlatformTouch::head, PlatformTouch::hit);
  struct Case {
    const char* setting;
    ColorScheme system, want;
  };
  // Only "light" and "dark" override the system scheme; "system", "" and "Dark" all follow it, so
  // the match is case sensitive.
  for (auto c :
       {Case{"light", ColorScheme::dark, ColorScheme::light}, Case{"dark", ColorScheme::light, ColorScheme::dark},
        Case{"system", ColorScheme::dark, ColorScheme::dark}, Case{"", ColorScheme::light, ColorScheme::light},
        Case{"Dark", ColorScheme::light, ColorScheme::light}}) {
    EXPECT_EQ(PlatformAppearance::scheme(c.setting, c.system), c.want) << c.setting;
  }
  qtApp();
  EXPECT_FALSE(PlatformImage::loose("no-such-image-anywhere"));
  EXPECT_GT(PlatformDisplay::scale(), 0);
}

// The System theme: the desktop's palette as it is unless the desktop
// prefers the other scheme.
TEST(PlatformAppearance, SystemPutsThePreferredSchemeOnlyOverAPaletteOfTheOther) {
  qtApp();
  const QPalette light = Theme::palette(ColorScheme::light, QPalette());
  const QPalette dark = Theme::palette(ColorScheme::dark, QPalette());
  using Scheme = std::optional<ColorScheme>;
  struct Case {
    const QPalette* desktop;
    Scheme preferred, want;
  };
  for (const Case& c :
       {Case{&light, ColorScheme::dark, ColorScheme::dark}, Case{&dark, ColorScheme::light, ColorScheme::light},
        Case{&light, ColorScheme::light, std::nullopt}, Case{&dark, ColorScheme::dark, std::nullopt},
        Case{&light, std::nullopt, std::nullopt}, Case{&dark, std::nullopt, std::nullopt}}) {
    // A scheme comes back only when the preferred one differs from the desktop palette's; a
    // matching or missing preference gives nullopt.
    EXPECT_EQ(PlatformAppearance::systemOver(*c.desktop, c.preferred), c.want);
  }
}

TEST(GroundBlur, WaitingBlursThePipesOverPointFourFiveSecondsEaseOut) {
  GroundLook::Blur blur;
  EXPECT_EQ(blur.radius(0), 0);
  blur.setWaiting(true, 1);
  EXPECT_EQ(blur.radius(1), 0);
  // Halfway through the 0.45 s, at 1.225, the radius is already past half of 14, as an ease-out
  // curve gives.
  EXPECT_NEAR(blur.radius(1.225), 14 * 0.6846432, 1e-5);
  EXPECT_EQ(blur.radius(1.45), 14);
  blur.setWaiting(false, 2);
  // Turning waiting off at 2 s takes the same 0.45 s to return to zero.
  EXPECT_EQ(blur.radius(2.45), 0);
}

TEST(SheetGlass, TintIsGroundAtStrengthOrOpaqueWhenPlain) {
  EXPECT_EQ(SheetGlass::tint(ColorScheme::dark, false), Color(0x0F141A, 0.82));
  EXPECT_EQ(SheetGlass::tint(ColorScheme::light, false), Color(0xE9EDF1, 0.82));
  // Not plain: the ground colour at 0.82 alpha. Plain: the same colour, opaque.
  EXPECT_EQ(SheetGlass::tint(ColorScheme::light, true), Color(0xE9EDF1));
  // Plain: no glass, whatever lies behind stays hidden under an opaque fill.
  qtApp();
  QImage behind(40, 40, QImage::Format_ARGB32_Premultiplied);
  behind.fill(Qt::red);
  QImage out(40, 40, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  {
    QPainter painter(&out);
    SheetGlass::paint(painter, QRectF(0, 0, 40, 40), ColorScheme::dark, true, behind);
  }
  // The red painted behind does not show through the plain sheet; the centre pixel is the opaque
  // dark tint.
  EXPECT_EQ(out.pixelColor(20, 20), Color(0x0F141A));
}

}  // namespace
