#pragma once
// What a user would call broken on a screen of the running app, measured on
// its real widgets and the picture they render: a control outside its
// window or under a sibling, text too faint against what lies behind it,
// text cut without an ellipsis, a ground that is one flat colour, a window
// taller than the screen. Each finding is one line that says where.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace Screens {

// The WCAG contrast ratio of two colours (1 … 21); alpha is ignored.
double contrast(const QColor& a, const QColor& b);

// The colour most pixels of `area` have, counted in steps of 8 per channel
// so the anti-aliased edges of a ground do not split it.
QColor commonColour(const QImage& picture, const QRect& area);

// Whether `area` of a picture shows more than one flat colour: the
// backdrop's gradient and pipes, not a fill.
bool showsBackdrop(const QImage& picture, const QRect& area);

// How far apart the darkest and brightest pixels of `area` are, as the sum
// of their three channels (0 … 765).
int spread(const QImage& picture, const QRect& area);

// Whether two pictures of one size differ in at most one pixel of 200: a
// spinner or the status disc's bars may move for ever.
bool alike(const QImage& one, const QImage& two);

// The least contrast text of `pixelSize` (bold or not) must have.
double neededContrast(double pixelSize, bool bold);

struct Look {
  // The window's ground is the backdrop, not a flat fill.
  bool backdrop = false;
  // The screen's available height in the window's coordinates.
  int availableHeight = 0;
};

// The findings on one top-level window and the picture of it (its grab, at
// device pixel ratio 1).
QStringList check(QWidget* window, const QImage& picture, const Look& look);

// A name for a widget in findings: its class, its id and its text.
QString describe(const QWidget* widget);

// A window whose frame runs past `room`, the screen's available area (in
// screen coordinates): placed past an edge of it, or larger than it.
QStringList checkPlace(const QWidget* window, const QRect& room);

// Scroll bars of `window` that draw something while nothing scrolls: a
// desktop bar beside its content, or the thin indicator left standing.
QStringList checkScrollers(QWidget* window);

// The frames of `window` and of every widget seen in it, in the window's
// coordinates moved by `offset`: where a widget may have cut what it drew.
std::vector<QRect> surfaces(QWidget* window, QPoint offset = {});

// A straight line where a shadow stops short instead of fading out,
// measured on the picture's device pixels: along the edge of one of
// `surfaces` (logical, the picture's coordinates) the ground steps by more
// than a few levels from one row (or column) to the next, the shadow on
// the side inside that frame still growing lighter towards the line and
// the ground beyond it flat: a shadow drawn by a widget too small for it.
// A surface that lies over a shadow cuts it too, with the shadow outside
// its frame: that is no fault. Nor is a step that `backdrop` (the window's
// ground alone, its gradient and pipes, at the picture's size; none when
// null) shows on the same line and the same way round: a pipe's edge that
// a frame's edge happens to meet, which the backdrop drew before any
// widget lay on it. Also the picture's own edge where a shadow meets it
// still fading, but not inside `blurred` (logical): there the picture is a
// blur of what lies under it, which fades whatever it shows towards the
// edge, text and card edges alike, and casts nothing. `name` begins each
// finding.
QStringList checkShadows(const QImage& picture, const QString& name, const std::vector<QRect>& surfaces,
                         const QImage& backdrop = {}, const std::vector<QRect>& blurred = {});

// A plate at `plate` (logical, the picture's coordinates) on the ground
// that casts no shadow there: just beside it and just below it, where the
// picture lies, it is no darker than `backdrop` (the ground alone, at the
// picture's size). A shadow never drawn is never cut, so checkShadows
// passes it. `name` begins the finding.
QStringList checkCast(const QImage& picture, const QString& name, const QRect& plate, const QImage& backdrop);

}  // namespace Screens
