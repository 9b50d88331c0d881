#include "visual/focus_in_sight.hpp"

#include "visual/scrolling.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

FocusInSight::FocusInSight(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

FocusInSight::~FocusInSight() { qApp->removeEventFilter(this); }

bool FocusInSight::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) return false;
  switch (static_cast<QFocusEvent*>(event)->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason: break;
    default: return false;
  }
  // Once the turn that moved the focus is over: a row built for it, or a
  // page turned to it, has its place by then.
  QMetaObject::invokeMethod(
      this,
      [widget = QPointer<QWidget>(static_cast<QWidget*>(watched))] {
        if (widget && widget->hasFocus() && widget->isVisible()) Scrolling::reveal(widget);
      },
      Qt::QueuedConnection);
  return false;
}
