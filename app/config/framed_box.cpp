/*
 * Paints a card-filled rounded rectangle with a one-pixel edge behind a vertical layout. setScheme
 * and setFill only store their value and ask for a repaint. paintEvent calls the fill function on
 * every paint and falls back to the scheme's card colour when none is set.
 */
#include "config/framed_box.hpp"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <utility>

FramedBox::FramedBox(double radius, QWidget* parent) : QWidget(parent), radius(radius) {
  auto* inside = new QVBoxLayout(this);
  // Clear of the rounded corners, which the square editor would cover.
  inside->setContentsMargins(1, int(radius / 3), int(radius / 3), int(radius / 3));
}

void FramedBox::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
}

void FramedBox::setFill(std::function<QColor()> next) {
  fill = std::move(next);
  update();
}

void FramedBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half-unit inset centres the one-pixel pen on whole pixels and keeps the edge inside the
  // widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.fillPath(shape, fill ? fill() : Theme::card(drawnIn));
  p.setPen(QPen(Theme::cardEdge(drawnIn), 1));
  p.drawPath(shape);
}
