/*
 * Builds the closed status button: a bars child centred in a disc-sized square and made
 * transparent to the mouse, so every press lands on the button itself. Each setter stores its
 * value and calls refresh, which rewrites the description, recolours the bars and sets whether
 * they move.
 */
#include "status/status_button.hpp"

#include <QPainter>

#include "status/status_panel_parts.hpp"
#include "visual/bubble.hpp"

StatusButton::StatusButton(QWidget* parent, Motion::Timeline& timeline)
    : QAbstractButton(parent), bars(new StatusBarsView(barsBox, this, timeline)) {
  setAccessibleName("Status");
  bars->setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
  bars->move((width() - bars->width()) / 2, (height() - bars->height()) / 2);
  refresh();
}

QSize StatusButton::sizeHint() const { return {static_cast<int>(Bubbling::side), static_cast<int>(Bubbling::side)}; }

void StatusButton::setReading(const StatusReading& value) {
  reading = value;
  refresh();
}
void StatusButton::setHidden(bool value) {
  panelOpen = value;
  refresh();
}
void StatusButton::setAttentive(bool value) {
  attentive = value;
  refresh();
}
void StatusButton::setAccess(Motion::Access value) {
  access = value;
  refresh();
}
void StatusButton::setScheme(ColorScheme value) {
  scheme = value;
  refresh();
}

bool StatusButton::live() const { return !reading.asked().empty() && !panelOpen && attentive; }

void StatusButton::refresh() {
  // Qt buttons carry no accessible value, so the count goes in the
  // description.
  setAccessibleDescription(QString::fromStdString(StatusPanelParts::buttonDescription(reading)));
  bars->setInk(Theme::accent(scheme));
  // Moving needs all of live's conditions and Reduce Motion off; the ink follows the scheme on
  // every refresh.
  bars->setMoving(live() && !access.reduceMotion);
}

// Deliberately empty: the bars child draws everything shown.
void StatusButton::paintEvent(QPaintEvent*) {}

bool StatusButton::hitButton(const QPoint& pos) const {
  const QPointF centre = QRectF(rect()).center();
  // Measuring from each pixel's centre keeps the disc symmetric: on a 56-point square the centre
  // is 28, so pixel 0 lies 27.5 away and pixel 55 lies 27.5 away too.
  const double dx = pos.x() + 0.5 - centre.x(), dy = pos.y() + 0.5 - centre.y();
  return dx * dx + dy * dy <= (width() / 2.0) * (width() / 2.0);
}
