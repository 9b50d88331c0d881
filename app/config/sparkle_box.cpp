/*
 * Fills a rounded card, draws the pipe sparkle clipped to it at the timeline's date, and strokes
 * an optional edge. A timer repaints it only while the widget is shown.
 */
#include "config/sparkle_box.hpp"

#include "visual/pipe_views.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

SparkleBox::SparkleBox(std::uint32_t seed, Motion::Timeline& timeline, QWidget* parent, double radius, bool edged)
    : QWidget(parent), walk(seed), timeline(timeline), radius(radius), edged(edged), frames(new QTimer(this)) {
  // An interval of 33 ms gives about 30 repaints a second.
  frames->setInterval(33);
  connect(frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void SparkleBox::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
}

void SparkleBox::setSeed(std::uint32_t seed) {
  walk = seed;
  update();
}

void SparkleBox::showEvent(QShowEvent*) { frames->start(); }
void SparkleBox::hideEvent(QHideEvent*) { frames->stop(); }

void SparkleBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), radius, radius);
  p.fillPath(shape, Theme::card(drawnIn));
  p.save();
  // The clip keeps the sparkle inside the rounded corners; restore drops the clip before the edge
  // is stroked.
  p.setClipPath(shape);
  PipeSparkle{walk, std::nullopt, 260}.draw(p, QSizeF(size()), timeline.date(), drawnIn, false);
  p.restore();
  if (edged) {
    QPainterPath edge;
    // Inset by half a pixel so the 1-pixel pen falls inside the widget.
    edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setPen(QPen(Theme::cardEdge(drawnIn), 1));
    p.drawPath(edge);
  }
}
