#pragma once
// The aiming guide over the camera's window: the outline of a version-2 QR
// code (25 modules), its three finders and its alignment mark. Painted, so
// accessibility never sees it.

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <vector>

struct QRGuide {
  // A version-2 code is 25 modules a side.
  static constexpr int modules = 25;

  struct Shape {
    QRectF rect;    // from the guide's top-left corner
    double radius;  // corner radius
    bool ring;      // stroked one module wide along the rect, else filled
    bool operator==(const Shape&) const = default;
  };

  // The shapes of a guide `width` wide; none when a module would not be
  // above 0. Only the width counts: the guide is a square from the top-left.
  static std::vector<Shape> shapes(double width);

  // Paints the guide into the square of `width` at the painter's origin.
  static void paint(QPainter& painter, double width, const QColor& ink);
};
