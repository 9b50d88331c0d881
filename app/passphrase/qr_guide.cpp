/*
 * Builds and paints a 25-module aiming outline scaled to a given width: finder rings with filled
 * centres at three corners, and a smaller alignment ring with its dot near the fourth. paint()
 * draws exactly what shapes() returns, stroking rings one module wide and filling the rest.
 */
#include "passphrase/qr_guide.hpp"

#include <QPainterPath>

std::vector<QRGuide::Shape> QRGuide::shapes(double width) {
  const double c = width / modules;
  // The negated test also rejects NaN, so a zero, negative or NaN width yields no shapes.
  if (!(c > 0)) return {};
  const auto at = [c](double x, double y, double side, double radius, bool ring) {
    return Shape{QRectF(x * c, y * c, side * c, side * c), radius * c, ring};
  };
  // With 25 modules, far finders start at 18 and the alignment mark at 16; a 250-wide guide has c
  // = 10, so the top-right ring starts at x = 185.
  const double far = modules - 7;    // where the far finders start
  const double align = modules - 9;  // where the alignment mark starts
  return {
      at(0.5, 0.5, 6, 0.6, true),
      at(2, 2, 3, 0.5, false),
      at(far + 0.5, 0.5, 6, 0.6, true),
      at(far + 2, 2, 3, 0.5, false),
      at(0.5, far + 0.5, 6, 0.6, true),
      at(2, far + 2, 3, 0.5, false),
      at(align + 0.5, align + 0.5, 4, 0.5, true),
      at(align + 2, align + 2, 1, 0.3, false),
  };
}

void QRGuide::paint(QPainter& painter, double width, const QColor& ink) {
  const double c = width / modules;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (const Shape& shape : shapes(width)) {
    QPainterPath path;
    path.addRoundedRect(shape.rect, shape.radius, shape.radius);
    if (shape.ring) {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(ink, c));
      painter.drawPath(path);
    } else {
      painter.fillPath(path, ink);
    }
  }
  painter.restore();
}
