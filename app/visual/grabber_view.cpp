/*
 * Paints the sheet's grabber band across its whole width in the current scheme, never shorter than
 * Grabber::band.
 */
#include "visual/grabber_view.hpp"

#include <QPainter>

GrabberView::GrabberView(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QString());
  setMinimumHeight(int(Grabber::band));
}

void GrabberView::setScheme(ColorScheme next) {
  scheme = next;
  update();
}

void GrabberView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  SurfacePaint::grabber(painter, width(), scheme);
}
