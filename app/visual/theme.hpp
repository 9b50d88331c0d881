#pragma once
// The app's look in one place: sizes, colours per colour scheme, and fonts.
// Every screen takes its tokens from here; nothing here reads a setting.

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPalette>
#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <vector>

// The colour scheme a view is drawn in. Every colour token has a light and
// a dark variant; anything that is not dark gets the light one.
enum class ColorScheme { light, dark };

// An opaque sRGB colour from a 24-bit 0xRRGGBB value; bits above the lowest
// 24 are ignored.
QColor Color(std::uint32_t hex);

// `hex` at the given opacity (0 to 1).
QColor Color(std::uint32_t hex, double opacity);

struct Theme {
  Theme() = delete;

  // Sizes, in logical pixels (one SwiftUI point is one logical pixel).
  static constexpr double plateVeil = 0.82;
  static constexpr double groundBlur = 14;
  static constexpr double sheetWidth = 560;
  static constexpr double plateRadius = 20;
  static constexpr double cardRadius = 14;
  static constexpr double actHeight = 44;
  static constexpr double wordLine = 20;
  static constexpr double wordPadH = 15;
  static constexpr double wordPadV = 16;
  static constexpr double wordRadius = 13;
  static constexpr double markRadius = 23;
  static constexpr double markSize = 104;
  static constexpr double pipeWeight = 8;
  static constexpr double pipeBend = 12;
  static constexpr double fade = 0.6;  // seconds
  static constexpr double cardTitleSize = 15.5;

  // Colours. The same scheme always gives the same colour.
  static QColor ground(ColorScheme);
  static QColor ink(ColorScheme);
  static QColor muted(ColorScheme);
  static QColor accent(ColorScheme);
  static QColor accentInk(ColorScheme);
  static QColor filter(ColorScheme);
  static QColor warn(ColorScheme);
  // Warn for words: darker than warn on the light scheme, where warn's
  // own shade is too faint for text; warn itself on the dark one.
  static QColor warnText(ColorScheme);
  static QColor bad(ColorScheme);
  // The words of a control that destroys something (a menu item, an
  // alert's button), as the desktop marks a destructive role: bad, which
  // reads as text on the menus' and buttons' grounds in either scheme.
  static QColor destructive(ColorScheme);
  static QColor go(ColorScheme);
  // A label on a button tinted go.
  static QColor goInk(ColorScheme);
  static QColor plate(ColorScheme);
  static QColor plateSolid(ColorScheme);
  static QColor plateEdge(ColorScheme);
  static QColor card(ColorScheme);
  static QColor cardEdge(ColorScheme);
  static QColor solidCard(ColorScheme);
  // An alert's edge, drawn over its ground: the alert's ground is the
  // window ground, which alone barely tells it from the window under it.
  static QColor alertEdge(ColorScheme);
  static QColor glowTint(ColorScheme);
  static QColor glow(ColorScheme);

  struct Shadow {
    QColor color;
    double radius;
    double y;
  };
  // The drop shadow of the square mark.
  static Shadow markShadow(ColorScheme);

  // Seven colours, one per tunnel in turn; a fresh vector on every call.
  static std::vector<QColor> tunnelColours(ColorScheme);
  // Entry `index` modulo seven of tunnelColours.
  static QColor tunnelColour(ColorScheme, std::size_t index);

  // Opacity of the background's pipe lines.
  static double pipeInk(ColorScheme);

  struct Halo {
    double width;
    double alpha;
    double blur;
  };
  // Glow strokes under the pipe lines, in drawing order (none in light).
  static std::vector<Halo> pipeHalos(ColorScheme);

  struct Gradient {
    QColor top;
    QColor bottom;
  };
  // The window ground, top edge to bottom edge, two evenly spaced stops.
  static Gradient groundGradient(ColorScheme);

  // `base` with the scheme's colours in the roles plain widgets paint with
  // (windows, menus, fields, buttons, selection), so the app's own menus
  // and dialogs wear the same scheme as its custom-drawn views.
  static QPalette palette(ColorScheme, QPalette base);

  // Fonts, built once on first read (thread-safe) and kept for the run.
  // Sizes are pixel sizes with fractions kept (15.5 stays 15.5).
  // `font` at `pixels` logical pixels (fractions kept), as every Theme
  // font is sized; a size written in points would draw a third larger.
  static QFont sized(QFont font, double pixels);
  static const QFont& title();
  static const QFont& brand();
  static const QFont& tag();
  static const QFont& cardTitle();
  static const QFont& cardNote();
  static const QFont& cta();
  static const QFont& meta();
  static const QFont& mono();
};

// `a` to `b` by `t` (0 gives a, 1 gives b): alpha and the premultiplied
// sRGB components interpolated linearly.
QColor mixColour(const QColor& a, const QColor& b, double t);

// `over` laid on the opaque `under` at its own alpha: the opaque colour
// that shows.
QColor laidOver(const QColor& over, const QColor& under);

// The WCAG 2 contrast ratio (1 to 21) of `ink` on the opaque `ground`, a
// translucent ink laid over the ground first.
double contrastRatio(const QColor& ink, const QColor& ground);

// `ink` as it shows on the opaque `ground` (opaque itself), made to read
// there at a contrast of at least `least` (WCAG 2 asks 4.5 of body text):
// as it is where it does; else of the same hue and saturation, its
// lightness moved away from the ground's, darker on a light ground and
// lighter on a dark one, no further than it must.
QColor readableOn(const QColor& ink, const QColor& ground, double least = 4.5);
