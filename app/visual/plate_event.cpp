#include "visual/plate_event.hpp"

QEvent::Type PlateEvent::kind() {
  static const auto registered = QEvent::Type(QEvent::registerEventType());
  return registered;
}
