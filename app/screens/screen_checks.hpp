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

// The shadow checks, kept apart, are the screen checks' too.
#include "shadow_checks.hpp"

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

// Whether a widget of `window` is seen at all: shown, with a size, and not
// faded out by an opacity effect of its own or of a parent up to `window`.
bool seen(const QWidget* widget, const QWidget* window);

// A name for a widget in findings: its class, its id and its text.
QString describe(const QWidget* widget);

// A window whose frame runs past `room`, the screen's available area (in
// screen coordinates): placed past an edge of it, or larger than it.
QStringList checkPlace(const QWidget* window, const QRect& room);

// Plates that moved under the user's eye: each plate's frame (in the
// window's coordinates) in `screen` against its frame in `was`, an earlier
// state of the same page, plate by plate in order. A plate that grows,
// shrinks or moves as its content changes is a finding; its content
// scrolls inside it instead.
QStringList checkPlatesHeld(const std::vector<QRect>& was, const std::vector<QRect>& now, const QString& screen,
                            const QString& before);

// Scroll bars of `window` that draw something while nothing scrolls: a
// desktop bar beside its content, or the thin indicator left standing.
QStringList checkScrollers(QWidget* window);

// The frames of `window` and of every widget seen in it, in the window's
// coordinates moved by `offset`: where a widget may have cut what it drew.
std::vector<QRect> surfaces(QWidget* window, QPoint offset = {});

}  // namespace Screens
