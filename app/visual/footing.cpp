/*
 * Holds a row in a zero-spacing vertical layout inside fixed margins, draws a 1-pixel hairline at
 * its top only while ruled, and shows or hides itself with the row through an event filter on that
 * row.
 */
#include "visual/footing.hpp"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

Footing::Footing(QWidget* row, QMargins margins, QWidget* parent) : QWidget(parent), row_(row), margins_(margins) {
  setObjectName(QStringLiteral("footing"));
  auto* holding = new QVBoxLayout(this);
  holding->setContentsMargins(margins);
  holding->setSpacing(0);
  row->setParent(this);
  holding->addWidget(row);
  row->installEventFilter(this);
  // The filter sees only later show and hide changes, so a row already hidden must hide the footer
  // here.
  if (row->isHidden()) hide();
}

void Footing::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  update();
}

void Footing::setRuled(bool ruled) {
  if (ruled == ruled_) return;
  ruled_ = ruled;
  update();
}

void Footing::paintEvent(QPaintEvent*) {
  if (!ruled_) return;
  QPainter painter(this);
  painter.setPen(QPen(Theme::cardEdge(scheme_), 1));
  // At y 0.5 the 1-pixel pen covers exactly the first pixel row, keeping the line sharp.
  painter.drawLine(QPointF(margins_.left(), 0.5), QPointF(width() - margins_.right(), 0.5));
}

bool Footing::eventFilter(QObject* watched, QEvent* event) {
  // The row comes and goes with its page's step; the footer with it.
  if (watched == row_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
    setVisible(event->type() == QEvent::ShowToParent);
  return QWidget::eventFilter(watched, event);
}
