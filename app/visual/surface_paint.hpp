#pragma once
// The painting of the kit's surfaces (plate, card, tile, bubble, close
// button, grabber), shared by their widgets and the gallery, so the gallery
// draws exactly what the widgets draw.

#include "visual/backdrops.hpp"
#include "visual/bubble.hpp"
#include "visual/card.hpp"
#include "visual/plate.hpp"

#include <QPainterPath>

#include <functional>

// Draws a symbol into a square in a colour (the controls' symbol seam
// supplies these; the kit only needs the hook).
using SymbolPainter = std::function<void(QPainter&, const QRectF&, const QColor&)>;

namespace SurfacePaint {

// A drop shadow of `shape`: `colour`, blurred by `radius` (a shadow radius
// spreads over about half its value as a Gaussian deviation), moved by
// `offset`.
void shadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius, QPointF offset);
// The same for a translucent view: the shadow takes the alpha of what
// `source` paints (its colours are ignored), so a faint fill casts a faint
// shadow and an opaque edge a full one.
void shadowOf(QPainter& painter, const QRectF& bounds, const QColor& colour, double radius, QPointF offset,
              const std::function<void(QPainter&)>& source);

struct PlateInputs {
  ColorScheme scheme = ColorScheme::light;
  bool plain = false;
  bool stillness = false;
  double veil = Theme::plateVeil;
};
// The plate over `rect` (its padded box) with its layers, edge and shadow.
void plate(QPainter& painter, const QRectF& rect, const PlateShape& shape, const PlateInputs& in,
           const PlateState& state, double t, double date);

// The card over `rect` with its layers, edge, glow, lift and shadow; the
// content is the caller's, drawn after.
void card(QPainter& painter, const QRectF& rect, const PlateShape& shape, ColorScheme scheme, bool stillness,
          const CardState& state, double t, double date);

void tile(QPainter& painter, const QRectF& rect, const QString& title, const SymbolPainter& symbol, bool filled,
          const SymbolPainter& seal, double sealLevel, ColorScheme scheme);

// The bubble's glass (disc or panel or in between) and the close button
// when open; `control` draws the resting control into the disc.
void bubble(QPainter& painter, const Shaped& shape, QPointF anchor, double squeeze, const BubbleState& state,
            double t, ColorScheme scheme, const std::function<void(QPainter&, const QRectF&)>& control);
// The close button's circle and cross in a 34 × 34 square.
void closeButton(QPainter& painter, const QRectF& square, ColorScheme scheme);

void grabber(QPainter& painter, double width, ColorScheme scheme);

// Paints `draw` for the scheme the colours stand at: mid-way through a
// scheme change, the light picture with the dark one over it at the
// fade's darkness, so the whole view cross-fades.
void themed(QPainter& painter, const QRectF& bounds, const Themed& themed, double now,
            const std::function<void(QPainter&, ColorScheme)>& draw);

}  // namespace SurfacePaint
