#pragma once
// The symbol seam: every small glyph the app names ("plus", "xmark",
// "wifi", ...) is drawn here from vector outlines that ship with the
// project, so no view depends on an icon theme being installed.

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>

#include "visual/symbol_names.hpp"

class QPainter;

namespace Symbols {

// The weights the app draws symbols in; they set the stroke width.
enum class Weight { regular, semibold };

// True when `name` has an outline here.
bool has(const QString& name);

// Every name that has an outline, in a fixed order.
QStringList known();

// The symbol's outline, as a filled shape (strokes already widened) in a
// square of side `size` centred on the origin. Empty for an unknown name.
QPainterPath outline(const QString& name, qreal size, Weight weight);

// Fills the outline of `name` at `size` points centred on `centre`.
// An unknown name draws nothing.
void paint(QPainter& painter, const QString& name, QPointF centre, qreal size, Weight weight, const QColor& colour);

// A painter of `name` at `size` points, centred in whatever square it is
// given, in the colour it is given: the shape the kit's surfaces (tiles,
// bubbles) take their symbols in.
std::function<void(QPainter&, const QRectF&, const QColor&)> painter(const QString& name, qreal size, Weight weight);

// An icon of the symbol in `colour`, for menus and other places that take
// images. Null for an unknown name.
QIcon icon(const QString& name, qreal size, const QColor& colour);

}  // namespace Symbols
