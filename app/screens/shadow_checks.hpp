#pragma once
// Shadows as a user sees them wrong on a screen of the running app: one
// that stops short along a straight line instead of fading out, and a
// plate on the ground that casts none. Measured on the picture alone.

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

namespace Screens {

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
// edge, text and card edges alike, and casts nothing. Nor, inside
// `veiled` (logical: the bands under the folds' fades), a step that
// `unveiled` (the same picture drawn without the fades; none when null)
// shows as no cut shadow: the fade's own gradient over a flat control
// whose edge lies under the fold. `name` begins each finding.
QStringList checkShadows(const QImage& picture, const QString& name, const std::vector<QRect>& surfaces,
                         const QImage& backdrop = {}, const std::vector<QRect>& blurred = {},
                         const QImage& unveiled = {}, const std::vector<QRect>& veiled = {});

// A plate at `plate` (logical, the picture's coordinates) on the ground
// that casts no shadow there: just beside it and just below it, where the
// picture lies, it is no darker than `backdrop` (the ground alone, at the
// picture's size). A shadow never drawn is never cut, so checkShadows
// passes it. `name` begins the finding.
QStringList checkCast(const QImage& picture, const QString& name, const QRect& plate, const QImage& backdrop);

}  // namespace Screens
