/*
 * Draws the app's named symbols from vector outlines kept in this file. A static table maps each
 * name to a drawer that fills a Sketch in a unit square. `combined` widens the Sketch's strokes
 * and applies its fills and cuts at a hundred times scale, then scales the result to the requested
 * size. `outline` caches each result per thread by name, size and weight. `paint`, `painter` and
 * `icon` all draw that cached filled path, centred on a point, centred in a box, or on a
 * double-density pixmap.
 */
#include "symbols.hpp"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QtMath>

#include <cmath>
#include <functional>
#include <map>
#include <tuple>

namespace Symbols {

namespace {

// One symbol, drawn in a unit square centred on the origin (x right, y down):
// `lines` are stroked with round caps at the weight's width, `solid` is
// filled as is, and `cut` is removed from the union of both.
struct Sketch {
  QPainterPath lines;
  QPainterPath solid;
  // Applied after `solid` and the widened `lines` are united, so a cut removes from both. An
  // exclamation mark cut from a filled triangle shows whatever lies beneath.
  QPainterPath cut;
  QPainterPath cutLines;  // stroked like `lines`, then cut out
};

using Drawer = std::function<void(Sketch&)>;

// Each call starts a new subpath with moveTo, so two calls in a row give two separate strokes.
// Without it, the stroker would join the end of one segment to the start of the next.
void line(QPainterPath& path, QPointF from, QPointF to) {
  path.moveTo(from);
  path.lineTo(to);
}

// Apex at the top (0, -0.40), base along y = 0.38 and 0.92 wide. It is stroked bare for the
// outlined warning sign and widened by roundedTriangle for the filled one.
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
  // The corner radius is half the bar's 0.09 width, so both ends are fully round. The bar ends at
  // y = 0.16 and the dot's top is at 0.255 - 0.055 = 0.2, leaving a gap of 0.04.
  path.addRoundedRect(QRectF(-0.045, -0.16, 0.09, 0.32), 0.045, 0.045);
  path.addEllipse(QPointF(0, 0.255), 0.055, 0.055);
  return path;
}

// Set operations flatten curves at a fixed tolerance; shapes built in the
// unit square are combined at a hundred times their size so they stay
// smooth when drawn large.
QPainterPath fine(const QPainterPath& a, const QPainterPath& b, bool unite) {
  QTransform up;
  up.scale(100, 100);
  QTransform down;
  down.scale(0.01, 0.01);
  // Both operands go through the same transform, so their relative placement is kept. The flag
  // picks union or difference, and the 0.01 scale returns the result exactly to unit size.
  const QPainterPath big = unite ? up.map(a).united(up.map(b)) : up.map(a).subtracted(up.map(b));
  return down.map(big);
}
QPainterPath unite(const QPainterPath& a, const QPainterPath& b) { return fine(a, b, true); }
QPainterPath subtract(const QPainterPath& a, const QPainterPath& b) { return fine(a, b, false); }

QPainterPath circle(QPointF centre, qreal r) {
  QPainterPath path;
  path.addEllipse(centre, r, r);
  return path;
}

// An arc of a circle about `centre`, from `start` degrees (counter-clockwise
// from 3 o'clock) sweeping `sweep` degrees (negative runs clockwise).
void arc(QPainterPath& path, QPointF centre, qreal r, qreal start, qreal sweep) {
  // The circle's bounding square. arcMoveTo jumps to the start angle without drawing, so each arc
  // begins its own subpath rather than joining the previous point.
  const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
  path.arcMoveTo(box, start);
  path.arcTo(box, start, sweep);
}

// A seal: a disc with twelve soft points.
QPainterPath seal() {
  QPainterPath path;
  // There are 24 vertices, alternating radius 0.47 on even steps and 0.40 on odd ones, which gives
  // twelve tips. The loop runs to i == points, so the last vertex repeats the first at a full
  // turn.
  constexpr int points = 24;
  for (int i = 0; i <= points; ++i) {
    const qreal angle = 2 * M_PI * i / points;
    const qreal r = (i % 2 == 0) ? 0.47 : 0.40;
    const QPointF at(r * std::cos(angle), r * std::sin(angle));
    if (i == 0) path.moveTo(at);
    else path.lineTo(at);
  }
  QPainterPathStroker soften;
  soften.setWidth(0.04);
  soften.setJoinStyle(Qt::RoundJoin);
  // Uniting the star with a 0.04 round-joined stroke of its edge rounds every corner and pushes
  // the outline out by 0.02, so the tips reach about 0.49.
  return unite(path, soften.createStroke(path));
}

// Scales the tick about the origin. At 0.55 it runs from (-0.198, 0.011) through (-0.055, 0.165)
// to (0.209, -0.176), which fits inside a 0.42 circle.
void check(QPainterPath& path, qreal scale) {
  path.moveTo(-0.36 * scale, 0.02 * scale);
  path.lineTo(-0.10 * scale, 0.30 * scale);
  path.lineTo(0.38 * scale, -0.32 * scale);
}

// `half` is half the width of the X. With 0.13 each arm spans 0.26 across, centred on the origin.
void cross(QPainterPath& path, qreal half) {
  line(path, {-half, -half}, {half, half});
  line(path, {half, -half}, {-half, half});
}

// A four-pointed sparkle of half-size `r` about `centre`.
QPainterPath star(QPointF centre, qreal r) {
  QPainterPath path;
  // The curves' control points sit near the centre at ±c, pulling each side inward so the sparkle
  // has concave edges. With r = 0.34, c is about 0.041.
  const qreal c = r * 0.12;
  path.moveTo(centre + QPointF(0, -r));
  path.quadTo(centre + QPointF(c, -c), centre + QPointF(r, 0));
  path.quadTo(centre + QPointF(c, c), centre + QPointF(0, r));
  path.quadTo(centre + QPointF(-c, c), centre + QPointF(-r, 0));
  path.quadTo(centre + QPointF(-c, -c), centre + QPointF(0, -r));
  path.closeSubpath();
  return path;
}

// A QR finder pattern: a square ring with a solid core.
void finder(Sketch& s, QPointF topLeft, qreal side) {
  // The ring is stroked, so its final thickness is the weight's stroke width. The core is 36% of
  // the side: with side 0.3 the core is 0.108 wide and inset 0.096 on each edge.
  s.lines.addRect(QRectF(topLeft, QSizeF(side, side)));
  const qreal core = side * 0.36;
  s.solid.addRect(QRectF(topLeft + QPointF((side - core) / 2, (side - core) / 2), QSizeF(core, core)));
}

// Finder patterns sit at three corners, and the bottom-right quadrant gets five dots. The middle
// dot spans 0.205 to 0.315, so it overlaps its four neighbours by 0.025; the winding fill rule set
// in combined keeps those overlaps filled.
void drawQrcode(Sketch& s) {
  const qreal side = 0.3;
  finder(s, QPointF(-0.4, -0.4), side);
  finder(s, QPointF(0.1, -0.4), side);
  finder(s, QPointF(-0.4, 0.1), side);
  const qreal dot = 0.11;
  for (QPointF at :
       {QPointF(0.12, 0.12), QPointF(0.29, 0.12), QPointF(0.205, 0.205), QPointF(0.12, 0.29), QPointF(0.29, 0.29)})
    s.solid.addRect(QRectF(at, QSizeF(dot, dot)));
}

// A 0.12 stroke with round joins adds 0.06 all round, turning the sharp corners into arcs. The
// union is made at fine scale so those arcs stay smooth.
QPainterPath roundedTriangle() {
  QPainterPathStroker stroker;
  stroker.setWidth(0.12);
  stroker.setJoinStyle(Qt::RoundJoin);
  const auto tri = triangle();
  return unite(tri, stroker.createStroke(tri));
}

// Built once, on the first call. Lookups match names exactly, and because the keys are QStrings in
// a std::map, known() lists them in QString order.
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
      {QStringLiteral("checkmark.circle"),
       [](Sketch& s) {
         s.lines.addEllipse(QPointF(0, 0), 0.42, 0.42);
         check(s.lines, 0.55);
       }},
      {QStringLiteral("checkmark.circle.fill"),
       [](Sketch& s) {
         s.solid = circle({0, 0}, 0.47);
         check(s.cutLines, 0.55);
       }},
      {QStringLiteral("checkmark.seal.fill"),
       [](Sketch& s) {
         s.solid = seal();
         check(s.cutLines, 0.5);
       }},
      {QStringLiteral("xmark.seal.fill"),
       [](Sketch& s) {
         s.solid = seal();
         cross(s.cutLines, 0.13);
       }},
      {QStringLiteral("arrow.clockwise"),
       [](Sketch& s) {
         // The arc starts at 20° and sweeps 290° clockwise, ending at 90°, the top of the circle
         // at (0, -0.32). The solid head there points right, its tip at (0.16, -0.32), showing the
         // direction of the sweep.
         arc(s.lines, {0, 0.02}, 0.34, 20, -290);
         QPainterPath head;
         head.moveTo(0.16, -0.32);
         head.lineTo(-0.02, -0.46);
         head.lineTo(-0.02, -0.18);
         head.closeSubpath();
         s.solid = head;
       }},
      {QStringLiteral("autostartstop"),
       [](Sketch& s) {
         // Sweeping 320° clockwise from 70° ends at 110°, leaving a 40° gap at the top, where the
         // solid head is placed. The strokes that follow draw an upturned V with a crossbar inside
         // the ring.
         arc(s.lines, {0, 0}, 0.42, 70, -320);
         QPainterPath head;
         head.moveTo(0.22, -0.36);
         head.lineTo(0.06, -0.50);
         head.lineTo(0.06, -0.22);
         head.closeSubpath();
         s.solid = head;
         s.lines.moveTo(-0.14, 0.17);
         s.lines.lineTo(0, -0.18);
         s.lines.lineTo(0.14, 0.17);
         line(s.lines, {-0.08, 0.04}, {0.08, 0.04});
       }},
      {QStringLiteral("camera.fill"),
       [](Sketch& s) {
         s.solid.addRoundedRect(QRectF(-0.46, -0.24, 0.92, 0.6), 0.1, 0.1);
         s.solid.addRoundedRect(QRectF(-0.16, -0.34, 0.32, 0.16), 0.05, 0.05);
         // The lens disc is cut out of the body after the fills, so the camera shows a hole rather
         // than a second shape.
         s.cut = circle({0, 0.07}, 0.17);
       }},
      {QStringLiteral("desktopcomputer"),
       [](Sketch& s) {
         s.lines.addRoundedRect(QRectF(-0.42, -0.36, 0.84, 0.56), 0.06, 0.06);
         line(s.lines, {0, 0.22}, {0, 0.36});
         line(s.lines, {-0.16, 0.38}, {0.16, 0.38});
       }},
      {QStringLiteral("doc.on.clipboard"),
       [](Sketch& s) {
         s.lines.addRoundedRect(QRectF(-0.3, -0.34, 0.6, 0.78), 0.07, 0.07);
         s.solid.addRoundedRect(QRectF(-0.14, -0.45, 0.28, 0.16), 0.04, 0.04);
         line(s.lines, {-0.14, 0.0}, {0.14, 0.0});
         line(s.lines, {-0.14, 0.16}, {0.14, 0.16});
       }},
      {QStringLiteral("doc.text.fill"),
       [](Sketch& s) {
         QPainterPath page;
         page.moveTo(-0.32, -0.44);
         page.lineTo(0.1, -0.44);
         page.lineTo(0.32, -0.22);
         page.lineTo(0.32, 0.44);
         page.lineTo(-0.32, 0.44);
         page.closeSubpath();
         s.solid = page;
         for (qreal y : {-0.08, 0.08, 0.24}) line(s.cutLines, {-0.17, y}, {0.17, y});
       }},
      {QStringLiteral("gearshape"),
       [](Sketch& s) {
         // Each tooth spans radius 0.27 to 0.47 and so overlaps the 0.33 disc, making the union a
         // single outline. Each tooth is united in turn at fine scale, and the centre hole is cut
         // last in combined.
         QPainterPath gear = circle({0, 0}, 0.33);
         for (int i = 0; i < 8; ++i) {
           QPainterPath tooth;
           tooth.addRoundedRect(QRectF(-0.07, -0.47, 0.14, 0.2), 0.03, 0.03);
           QTransform turn;
           turn.rotate(45.0 * i);
           gear = unite(gear, turn.map(tooth));
         }
         s.solid = gear;
         s.cut = circle({0, 0}, 0.13);
       }},
      {QStringLiteral("key"),
       [](Sketch& s) {
         s.lines.addEllipse(QPointF(-0.24, 0), 0.17, 0.17);
         line(s.lines, {-0.07, 0}, {0.42, 0});
         line(s.lines, {0.28, 0}, {0.28, 0.14});
         line(s.lines, {0.4, 0}, {0.4, 0.12});
       }},
      {QStringLiteral("line.3.horizontal"),
       [](Sketch& s) {
         for (qreal y : {-0.24, 0.0, 0.24}) line(s.lines, {-0.38, y}, {0.38, y});
       }},
      {QStringLiteral("line.3.horizontal.decrease.circle"),
       [](Sketch& s) {
         s.lines.addEllipse(QPointF(0, 0), 0.43, 0.43);
         line(s.lines, {-0.22, -0.13}, {0.22, -0.13});
         line(s.lines, {-0.13, 0.0}, {0.13, 0.0});
         line(s.lines, {-0.05, 0.13}, {0.05, 0.13});
       }},
      {QStringLiteral("lock.shield"),
       [](Sketch& s) {
         QPainterPath shield;
         shield.moveTo(0, -0.47);
         shield.lineTo(0.38, -0.33);
         shield.cubicTo(0.38, 0.06, 0.26, 0.32, 0, 0.47);
         shield.cubicTo(-0.26, 0.32, -0.38, 0.06, -0.38, -0.33);
         shield.closeSubpath();
         s.solid = shield;
         s.cut.addRoundedRect(QRectF(-0.13, -0.04, 0.26, 0.22), 0.03, 0.03);
         arc(s.cutLines, {0, -0.06}, 0.08, 0, 180);
         line(s.cutLines, {-0.08, -0.06}, {-0.08, -0.02});
         line(s.cutLines, {0.08, -0.06}, {0.08, -0.02});
       }},
      {QStringLiteral("moon"),
       [](Sketch& s) {
         // The crescent is the disc minus an offset disc. It is stored as `lines`, so combined
         // strokes its edge and the moon is drawn hollow.
         s.lines = subtract(circle({0, 0}, 0.38), circle({0.2, -0.16}, 0.32));
       }},
      {QStringLiteral("sun.max"),
       [](Sketch& s) {
         s.lines.addEllipse(QPointF(0, 0), 0.16, 0.16);
         for (int i = 0; i < 8; ++i) {
           const qreal angle = M_PI / 4 * i;
           const QPointF dir(std::cos(angle), std::sin(angle));
           // Each ray runs from radius 0.29 to 0.42 along one of eight 45° directions, leaving a
           // gap around the 0.16 disc.
           line(s.lines, dir * 0.29, dir * 0.42);
         }
       }},
      {QStringLiteral("qrcode"), [](Sketch& s) { drawQrcode(s); }},
      {QStringLiteral("qrcode.viewfinder"),
       [](Sketch& s) {
         // For each corner sign (x, y), a bracket starts l = 0.16 inward along y, turns at (0.44x,
         // 0.44y), and ends l inward along x. For example, (-1, -1) gives (-0.44, -0.28), then
         // (-0.44, -0.44), then (-0.28, -0.44).
         const qreal e = 0.44, l = 0.16;
         for (QPointF corner : {QPointF(-1, -1), QPointF(1, -1), QPointF(1, 1), QPointF(-1, 1)}) {
           const QPointF at = corner * e;
           s.lines.moveTo(at + QPointF(0, -corner.y() * l));
           s.lines.lineTo(at);
           s.lines.lineTo(at + QPointF(-corner.x() * l, 0));
         }
         // The code inside, reduced to its blocks.
         for (QPointF at : {QPointF(-0.22, -0.22), QPointF(0.04, -0.22), QPointF(-0.22, 0.04)})
           s.solid.addRect(QRectF(at, QSizeF(0.18, 0.18)));
         s.solid.addRect(QRectF(0.08, 0.08, 0.08, 0.08));
         s.solid.addRect(QRectF(0.16, 0.16, 0.06, 0.06));
       }},
      {QStringLiteral("sparkles"),
       [](Sketch& s) {
         // The three sparkles are united, not added, so where they overlap they fill as one shape.
         s.solid = unite(unite(star({-0.1, 0.08}, 0.34), star({0.27, -0.27}, 0.15)), star({0.3, 0.3}, 0.1));
       }},
      {QStringLiteral("square.and.pencil"),
       [](Sketch& s) {
         s.lines.moveTo(0.02, -0.34);
         s.lines.lineTo(-0.3, -0.34);
         s.lines.quadTo(-0.4, -0.34, -0.4, -0.24);
         s.lines.lineTo(-0.4, 0.3);
         s.lines.quadTo(-0.4, 0.4, -0.3, 0.4);
         s.lines.lineTo(0.24, 0.4);
         s.lines.quadTo(0.34, 0.4, 0.34, 0.3);
         s.lines.lineTo(0.34, -0.02);
         line(s.lines, {-0.1, 0.1}, {0.36, -0.36});
       }},
      {QStringLiteral("pencil.and.list.clipboard"),
       [](Sketch& s) {
         // A clipboard with a short list, a pencil leaning on its corner.
         s.lines.addRoundedRect(QRectF(-0.42, -0.32, 0.56, 0.74), 0.08, 0.08);
         s.solid.addRoundedRect(QRectF(-0.24, -0.43, 0.2, 0.15), 0.04, 0.04);
         line(s.lines, {-0.28, -0.1}, {0.0, -0.1});
         line(s.lines, {-0.28, 0.08}, {0.0, 0.08});
         line(s.lines, {-0.28, 0.26}, {-0.1, 0.26});
         QPainterPath pencil;
         // The body is a rectangle and the tip a triangle pointing to -x. Both are built about the
         // origin before the transform places them.
         pencil.addRect(QRectF(-0.22, -0.065, 0.42, 0.13));
         pencil.moveTo(-0.22, -0.065);
         pencil.lineTo(-0.34, 0);
         pencil.lineTo(-0.22, 0.065);
         pencil.closeSubpath();
         QTransform lean;
         lean.translate(0.29, 0.14);
         // The transform rotates the pencil by -60° about the origin, then moves it to (0.29,
         // 0.14): QTransform applies the last operation added first to the points.
         lean.rotate(-60);
         // Uniting folds the pencil into the same filled path as the clipboard's clip.
         s.solid = unite(s.solid, lean.map(pencil));
       }},
      {QStringLiteral("pencil"),
       [](Sketch& s) {
         QPainterPath body;
         body.moveTo(-0.38, 0.38);
         body.lineTo(-0.32, 0.18);
         body.lineTo(0.22, -0.36);
         body.lineTo(0.36, -0.22);
         body.lineTo(-0.18, 0.32);
         body.closeSubpath();
         s.solid = body;
       }},
      {QStringLiteral("slider.horizontal.3"),
       [](Sketch& s) {
         // Knob positions along each of the three rows, so each slider sits at a different
         // setting.
         const qreal knobs[] = {-0.16, 0.18, -0.04};
         const qreal rows[] = {-0.28, 0.0, 0.28};
         for (int i = 0; i < 3; ++i) {
           line(s.lines, {-0.4, rows[i]}, {0.4, rows[i]});
           s.solid.addEllipse(QPointF(knobs[i], rows[i]), 0.09, 0.09);
         }
       }},
      {QStringLiteral("icloud.and.arrow.down"),
       [](Sketch& s) {
         QPainterPath cloud;
         cloud.moveTo(-0.2, 0.22);
         cloud.lineTo(-0.28, 0.22);
         cloud.cubicTo(-0.52, 0.22, -0.5, -0.1, -0.28, -0.1);
         cloud.cubicTo(-0.24, -0.38, 0.14, -0.42, 0.2, -0.14);
         cloud.cubicTo(0.5, -0.16, 0.52, 0.22, 0.28, 0.22);
         cloud.lineTo(0.2, 0.22);
         // The cloud is an open path from (-0.2, 0.22) round to (0.2, 0.22). It leaves a gap at
         // its base where the arrow's shaft passes down to 0.42.
         s.lines = cloud;
         line(s.lines, {0, -0.06}, {0, 0.42});
         s.lines.moveTo(-0.12, 0.3);
         s.lines.lineTo(0, 0.42);
         s.lines.lineTo(0.12, 0.3);
       }},
      {QStringLiteral("exclamationmark.triangle.fill"),
       [](Sketch& s) {
         s.solid = roundedTriangle();
         // Moved down by 0.06, the bar spans -0.10 to 0.16 and the dot sits at 0.315, lower in the
         // triangle where it is wider.
         s.cut = exclamation().translated(0, 0.06);
       }},
      {QStringLiteral("exclamationmark.triangle"),
       [](Sketch& s) {
         s.lines = triangle();
         // The same mark as the filled variant, but solid inside a stroked, sharp-cornered
         // triangle.
         s.solid = exclamation().translated(0, 0.06);
       }},
      {QStringLiteral("terminal"),
       [](Sketch& s) {
         // A window with a prompt: a chevron and the cursor's underline.
         s.lines.addRoundedRect(QRectF(-0.44, -0.36, 0.88, 0.72), 0.1, 0.1);
         s.lines.moveTo(-0.26, -0.14);
         s.lines.lineTo(-0.1, 0.0);
         s.lines.lineTo(-0.26, 0.14);
         line(s.lines, {0.0, 0.16}, {0.24, 0.16});
       }},
      {QStringLiteral("wifi"),
       [](Sketch& s) {
         const QPointF base(0, 0.30);
         // Each arc about the base spans 45° to 135°, the quarter above it. arcMoveTo starts each
         // one separately, so the three arcs stay unjoined.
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
         // The back sheet is an open path that rises from (-0.34, 0.20) and turns right at its
         // rounded corner. It stops at x = 0.10, short of the front sheet's right edge, so it
         // reads as lying behind it.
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
         // Three short strokes fan out beyond the arrow's point, marking the click.
         line(s.lines, {-0.20, -0.24}, {-0.34, -0.38});
         line(s.lines, {-0.04, -0.28}, {-0.02, -0.44});
         line(s.lines, {-0.24, -0.08}, {-0.40, -0.06});
       }},
  };
  return drawers;
}

// Widths are fractions of the symbol's size. At size 20 a regular stroke is 1.7 and a semibold one
// 2.3.
qreal strokeWidth(Weight weight) { return weight == Weight::semibold ? 0.115 : 0.085; }

}  // namespace

bool has(const QString& name) { return table().contains(name); }

// Iterates the map, so the order is the table's key order, the same on every call.
QStringList known() {
  QStringList names;
  for (const auto& [name, drawer] : table()) names.append(name);
  return names;
}

namespace {

QPainterPath combined(const QString& name, qreal size, Weight weight) {
  const auto found = table().find(name);
  // An unknown name or a size of zero or less gives an empty path, which outline then caches like
  // any other result.
  if (found == table().end() || size <= 0) return {};
  Sketch sketch;
  // Each call fills a fresh Sketch, so no drawer's output carries over into another symbol.
  found->second(sketch);
  // Combined at a hundred times the unit square, then brought to `size`:
  // set operations flatten curves, and working large keeps circles round.
  constexpr qreal work = 100;
  QTransform scale;
  scale.scale(work, work);
  QPainterPathStroker stroker;
  // The stroker works on the path already scaled up, so its width is scaled by the same factor.
  stroker.setWidth(strokeWidth(weight) * work);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  QPainterPath shape = scale.map(sketch.solid);
  // Winding fill keeps overlapping solid subpaths filled. The default odd-even rule would leave
  // holes where two added rectangles overlap, as in the qrcode dots.
  shape.setFillRule(Qt::WindingFill);
  // The empty checks skip set operations that would only cost time.
  if (!sketch.lines.isEmpty()) shape = shape.united(stroker.createStroke(scale.map(sketch.lines)));
  if (!sketch.cut.isEmpty()) shape = shape.subtracted(scale.map(sketch.cut));
  // Cuts come after the union so they remove from strokes and fills alike. The stroked cut lines
  // come last with the same width and caps as the strokes.
  if (!sketch.cutLines.isEmpty()) shape = shape.subtracted(stroker.createStroke(scale.map(sketch.cutLines)));
  QTransform toSize;
  // For size 20 the factor is 0.2: a point at 0.47 in the unit square is 47 while working and 9.4
  // in the result.
  toSize.scale(size / work, size / work);
  return toSize.map(shape);
}

}  // namespace

QPainterPath outline(const QString& name, qreal size, Weight weight) {
  // The set operations cost far more than the fill, and the same few
  // symbols are painted again on every repaint of the cards that show them.
  using Key = std::tuple<QString, qreal, Weight>;
  // Each thread keeps its own cache, so no locking is needed. The key holds the exact size, so 20
  // and 20.0001 are separate entries.
  thread_local std::map<Key, QPainterPath> made;
  Key key{name, size, weight};
  if (const auto found = made.find(key); found != made.end()) return found->second;
  // Sizes come from layouts, so only a few ever occur; this bound is never
  // reached in use and only keeps a caller that animates a size in check.
  if (made.size() >= 512) made.clear();
  // emplace returns an iterator to the new entry. The returned path is copied out of the cache,
  // and an empty result for an unknown name is cached too.
  return made.emplace(std::move(key), combined(name, size, weight)).first->second;
}

void paint(QPainter& painter, const QString& name, QPointF centre, qreal size, Weight weight, const QColor& colour) {
  const auto shape = outline(name, size, weight);
  // An unknown name yields an empty path, so nothing is drawn and the painter's state is not
  // touched.
  if (shape.isEmpty()) return;
  // save and restore put back the pen, brush and hints changed below, so callers see their painter
  // as it was.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  // The outline is centred on the origin, so translating by `centre` places its middle there.
  painter.drawPath(shape.translated(centre));
  painter.restore();
}

std::function<void(QPainter&, const QRectF&, const QColor&)> painter(const QString& name, qreal size, Weight weight) {
  // The outline is computed once, when the function is made, and captured by value. The box
  // supplies only its centre: the shape keeps its own size whatever box it is given.
  return [shape = outline(name, size, weight)](QPainter& p, const QRectF& box, const QColor& colour) {
    if (shape.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(shape.translated(box.center()), colour);
    p.restore();
  };
}

QIcon icon(const QString& name, qreal size, const QColor& colour) {
  if (!has(name)) return {};
  constexpr qreal ratio = 2;  // sharp on high-density screens, fine on others
  // The pixel side is rounded up. For example, size 17.3 gives qCeil(34.6) = 35 pixels.
  const int side = qCeil(size * ratio);
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  {
    // The painter lives in its own block so it finishes before the pixmap is given a ratio and
    // wrapped in an icon. The scale lets paint work in points, centred at size / 2, always at
    // regular weight.
    QPainter painter(&pixmap);
    painter.scale(ratio, ratio);
    paint(painter, name, QPointF(size / 2, size / 2), size, Weight::regular, colour);
  }
  // With ratio 2, a 35-pixel pixmap reports itself as 17.5 points, so the icon lays out at its
  // intended size.
  pixmap.setDevicePixelRatio(ratio);
  return QIcon(pixmap);
}

}  // namespace Symbols
