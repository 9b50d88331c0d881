/*
 * Draws a tunnel's sparkline with Qt. Spark::paint saves the painter, draws the midline in the
 * card-edge colour, then calls side once for received rates and once for sent, and restores the
 * painter. side turns rates into points through Sparkline::points against the flow's scale, builds
 * a stroked outline and a filled area closed on the midline, and paints the fill before the
 * stroke.
 */
#include "status/spark.hpp"

#include <QPainterPath>

#include "status/status_panel_parts.hpp"

namespace {

void side(QPainter& painter, const QRectF& box, const std::vector<double>& rates, double scale, bool above,
          const QColor& colour, double areaOpacity, double lineOpacity) {
  // An empty series draws nothing.
  if (rates.empty()) return;
  const auto points = Sparkline::points(rates, scale, box.width(), box.height(), above);
  const double mid = box.top() + box.height() / 2;
  QPainterPath line;
  // The area starts on the midline at the left edge, follows the points, drops back to the midline
  // under the last point and closes. It is thus bounded by the line and the midline.
  QPainterPath area(QPointF(box.left(), mid));
  for (std::size_t i = 0; i < points.size(); ++i) {
    const QPointF p(box.left() + points[i].x, box.top() + points[i].y);
    if (i == 0) line.moveTo(p);
    else line.lineTo(p);
    area.lineTo(p);
  }
  area.lineTo(box.left() + points.back().x, mid);
  area.closeSubpath();
  QColor fill = colour;
  fill.setAlphaF(static_cast<float>(areaOpacity));
  painter.fillPath(area, fill);
  QColor stroke = colour;
  stroke.setAlphaF(static_cast<float>(lineOpacity));
  QPen pen(stroke, 1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter.strokePath(line, pen);
}

}  // namespace

void Spark::paint(QPainter& painter, const QRectF& box, const Transfer& flow, const QColor& colour,
                  ColorScheme scheme) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double mid = box.top() + box.height() / 2;
  painter.setPen(QPen(Theme::cardEdge(scheme), 1));
  painter.drawLine(QPointF(box.left(), mid), QPointF(box.right(), mid));
  side(painter, box, flow.received, flow.scale(), true, colour, 0.34, 1);
  side(painter, box, flow.sent, flow.scale(), false, colour, 0.16, 0.62);
  painter.restore();
}
