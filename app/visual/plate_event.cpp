/*
 * Gives plate events one registered type, and on each show has a follower join every PlateView
 * above it, up to its window.
 */
#include "visual/plate_event.hpp"

#include "visual/plate_view.hpp"

QEvent::Type PlateEvent::kind() {
  // Registered once, on the first call; every later call returns the same type.
  static const auto registered = QEvent::Type(QEvent::registerEventType());
  return registered;
}

bool PlateFollower::event(QEvent* event) {
  if (event->type() == QEvent::Show) {
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
      if (auto* plate = qobject_cast<PlateView*>(up)) plate->adopt(this);
      if (up->isWindow()) break;
    }
  }
  return QWidget::event(event);
}
