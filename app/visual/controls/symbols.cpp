#include "symbols.hpp"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QtMath>

#include <functional>
#include <map>

namespace Symbols {

namespace {

// One symbol, drawn in a unit square centred on the origin (x right, y down):
// `lines` are stroked with round caps at the weight's width, `solid` is
// filled as is, and `cut` is removed from the union of both.
struct Sketch {
  QPainterPath lines;
  QPainterPath solid;
  QPainterPath cut;
};

using Drawer = std::function<void(Sketch&)>;

void line(QPainterPath& path, QPointF from, QPointF to) {
  path.moveTo(from);
  path.lineTo(to);
}

QPainterPath triangle() {
  QPainterPath path;
  path.moveTo(0, -0.40);
  path.lineTo(0.46, 0.38);
  path.lineTo(-0.46, 0.38);
  path.closeSubpath();
  return path;
}

// The exclamation mark inside a warning triangle.
QPainterPath exclamation() {
  QPainterPath path;
  path.addRoundedRect(QRectF(-0.045, -0.16, 0.09, 0.32), 0.045, 0.045);
  path.addEllipse(QPointF(0, 0.255), 0.055, 0.055);
  return path;
}

QPainterPath roundedTriangle() {
  QPainterPathStroker stroker;
  stroker.setWidth(0.12);
  stroker.setJoinStyle(Qt::RoundJoin);
  const auto tri = triangle();
  return tri.united(stroker.createStroke(tri)).simplified();
}

const std::map<QString, Drawer>& table() {
  static const std::map<QString, Drawer> drawers = {
      {QStringLiteral("plus"),
       [](Sketch& s) {
         line(s.lines, {0, -0.40}, {0, 0.40});
         line(s.lines, {-0.40, 0}, {0.40, 0});
       }},
      {QStringLiteral("xmark"),
       [](Sketch& s) {
         line(s.lines, {-0.32, -0.32}, {0.32, 0.32});
         line(s.lines, {0.32, -0.32}, {-0.32, 0.32});
       }},
      {QStringLiteral("checkmark"),
       [](Sketch& s) {
         s.lines.moveTo(-0.36, 0.02);
         s.lines.lineTo(-0.10, 0.30);
         s.lines.lineTo(0.38, -0.32);
       }},
      {QStringLiteral("chevron.right"),
       [](Sketch& s) {
         s.lines.moveTo(-0.14, -0.36);
         s.lines.lineTo(0.18, 0);
         s.lines.lineTo(-0.14, 0.36);
       }},
      {QStringLiteral("chevron.left"),
       [](Sketch& s) {
         s.lines.moveTo(0.14, -0.36);
         s.lines.lineTo(-0.18, 0);
         s.lines.lineTo(0.14, 0.36);
       }},
      {QStringLiteral("exclamationmark.triangle.fill"),
       [](Sketch& s) {
         s.solid = roundedTriangle();
         s.cut = exclamation().translated(0, 0.06);
       }},
      {QStringLiteral("exclamationmark.triangle"),
       [](Sketch& s) {
         s.lines = triangle();
         s.solid = exclamation().translated(0, 0.06);
       }},
      {QStringLiteral("wifi"),
       [](Sketch& s) {
         const QPointF base(0, 0.30);
         for (qreal r : {0.62, 0.42, 0.22}) {
           const QRectF box(base.x() - r, base.y() - r, 2 * r, 2 * r);
           s.lines.arcMoveTo(box, 45);
           s.lines.arcTo(box, 45, 90);
         }
         s.solid.addEllipse(base, 0.07, 0.07);
       }},
      {QStringLiteral("cable.connector"),
       [](Sketch& s) {
         // A plug head with two prongs, its cable running down.
         s.solid.addRoundedRect(QRectF(-0.24, -0.12, 0.48, 0.30), 0.06, 0.06);
         s.solid.addRect(QRectF(-0.15, -0.40, 0.08, 0.28));
         s.solid.addRect(QRectF(0.07, -0.40, 0.08, 0.28));
         line(s.lines, {0, 0.18}, {0, 0.44});
       }},
      {QStringLiteral("doc.on.doc"),
       [](Sketch& s) {
         s.lines.addRoundedRect(QRectF(-0.16, -0.26, 0.50, 0.62), 0.08, 0.08);
         s.lines.moveTo(0.12, -0.36);
         s.lines.lineTo(0.12, -0.38);
         s.lines.moveTo(-0.34, 0.20);
         s.lines.lineTo(-0.34, -0.30);
         s.lines.quadTo(-0.34, -0.40, -0.24, -0.40);
         s.lines.lineTo(0.10, -0.40);
       }},
      {QStringLiteral("cursorarrow.click"),
       [](Sketch& s) {
         QPainterPath arrow;
         arrow.moveTo(-0.10, -0.14);
         arrow.lineTo(0.34, 0.04);
         arrow.lineTo(0.12, 0.10);
         arrow.lineTo(0.26, 0.34);
         arrow.lineTo(0.18, 0.40);
         arrow.lineTo(0.04, 0.16);
         arrow.lineTo(-0.10, 0.30);
         arrow.closeSubpath();
         s.solid = arrow;
         line(s.lines, {-0.20, -0.24}, {-0.34, -0.38});
         line(s.lines, {-0.04, -0.28}, {-0.02, -0.44});
         line(s.lines, {-0.24, -0.08}, {-0.40, -0.06});
       }},
  };
  return drawers;
}

qreal strokeWidth(Weight weight) { return weight == Weight::semibold ? 0.115 : 0.085; }

}  // namespace

bool has(const QString& name) { return table().contains(name); }

QStringList known() {
  QStringList names;
  for (const auto& [name, drawer] : table()) names.append(name);
  return names;
}

QPainterPath outline(const QString& name, qreal size, Weight weight) {
  const auto found = table().find(name);
  if (found == table().end()) return {};
  Sketch sketch;
  found->second(sketch);
  QPainterPathStroker stroker;
  stroker.setWidth(strokeWidth(weight));
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  QPainterPath shape = sketch.solid;
  shape.setFillRule(Qt::WindingFill);
  if (!sketch.lines.isEmpty()) shape = shape.united(stroker.createStroke(sketch.lines));
  if (!sketch.cut.isEmpty()) shape = shape.subtracted(sketch.cut);
  QTransform scale;
  scale.scale(size, size);
  return scale.map(shape);
}

void paint(QPainter& painter, const QString& name, QPointF centre, qreal size,
           Weight weight, const QColor& colour) {
  const auto shape = outline(name, size, weight);
  if (shape.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawPath(shape.translated(centre));
  painter.restore();
}

QIcon icon(const QString& name, qreal size, const QColor& colour) {
  if (!has(name)) return {};
  constexpr qreal ratio = 2;  // sharp on high-density screens, fine on others
  const int side = qCeil(size * ratio);
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.scale(ratio, ratio);
    paint(painter, name, QPointF(size / 2, size / 2), size, Weight::regular, colour);
  }
  pixmap.setDevicePixelRatio(ratio);
  return QIcon(pixmap);
}

}  // namespace Symbols
