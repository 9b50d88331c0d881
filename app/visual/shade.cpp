#include "visual/shade.hpp"

#include <QEvent>
#include <QPainter>

Shade::Shade(QWidget* owner, QMargins room, std::function<void(QPainter&)> paint)
    : QWidget(owner->parentWidget()), owner(owner), around(room), paint(std::move(paint)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  owner->installEventFilter(this);
  connect(owner, &QObject::destroyed, this, [this] { delete this; });
  place();
}

bool Shade::eventFilter(QObject* watched, QEvent* event) {
  if (watched != owner) return false;
  switch (event->type()) {
    case QEvent::ParentChange:
      // A parentless shade is never shown: it would be a window.
      setParent(owner->parentWidget());
      place();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
      place();
      break;
    default:
      break;
  }
  return false;
}

void Shade::place() {
  if (!owner || !parentWidget()) {
    hide();
    return;
  }
  setGeometry(owner->geometry().marginsAdded(around));
  setVisible(owner->isVisible());
  if (isVisible()) stackUnder(owner);
  update();
}

void Shade::paintEvent(QPaintEvent*) {
  if (!owner || !paint) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(around.left(), around.top());
  paint(painter);
}
