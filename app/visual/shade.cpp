#include "visual/shade.hpp"

#include <QEvent>
#include <QPainter>

Shade::Shade(QWidget* owner, QMargins room, std::function<void(QPainter&)> paint)
    : QWidget(owner->parentWidget()), owner(owner), around(room), paint(std::move(paint)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(owner, &QObject::destroyed, this, [this] { delete this; });
  place();
}

bool Shade::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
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
  (void)watched;
  return false;
}

void Shade::watch(std::vector<QPointer<QWidget>> chain) {
  for (const QPointer<QWidget>& each : watched)
    if (each) each->removeEventFilter(this);
  watched = std::move(chain);
  for (const QPointer<QWidget>& each : watched)
    if (each) each->installEventFilter(this);
}

void Shade::place() {
  if (!owner || !owner->parentWidget()) {
    // A parentless shade is never shown: it would be a window.
    watch(owner ? std::vector<QPointer<QWidget>>{owner} : std::vector<QPointer<QWidget>>{});
    hide();
    return;
  }
  // Climb from the owner's parent until a widget holds the whole shade (or
  // the window is reached); `under` is the owner's side of that widget.
  std::vector<QPointer<QWidget>> chain{owner};
  QWidget* under = owner;
  QWidget* holder = owner->parentWidget();
  QRect extent = owner->geometry().marginsAdded(around);
  while (!holder->rect().contains(extent) && !holder->isWindow() && holder->parentWidget()) {
    extent.translate(holder->pos());
    under = holder;
    chain.push_back(holder);
    holder = holder->parentWidget();
  }
  watch(std::move(chain));
  if (parentWidget() != holder) setParent(holder);
  setGeometry(extent);
  setVisible(owner->isVisible());
  if (isVisible()) stackUnder(under);
  update();
}

void Shade::paintEvent(QPaintEvent*) {
  if (!owner || !paint) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(around.left(), around.top());
  paint(painter);
}
