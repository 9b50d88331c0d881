#include "visual/focus_ring.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace {

class RingOverlay : public QWidget {
 public:
  RingOverlay(QWidget* parent, const FocusRing& ring, std::function<ColorScheme()>& scheme)
      : QWidget(parent), ring(ring), scheme(scheme) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QWidget* target = ring.ringed();
    if (!target) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = FocusRing::width / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double r = FocusRing::radius(QSizeF(target->size())) + FocusRing::gap + inset;
    QColor accent = Theme::accent(scheme ? scheme() : ColorScheme::light);
    p.setPen(QPen(accent, FocusRing::width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, std::min(r, box.height() / 2), std::min(r, box.height() / 2));
  }

 private:
  const FocusRing& ring;
  std::function<ColorScheme()>& scheme;
};

}  // namespace

FocusRing::FocusRing(std::function<ColorScheme()> scheme, QObject* parent)
    : QObject(parent), scheme_(std::move(scheme)) {
  qApp->installEventFilter(this);
}

FocusRing::~FocusRing() {
  qApp->removeEventFilter(this);
  delete overlay_.data();
}

double FocusRing::radius(QSizeF size) {
  // Round shapes (capsules, discs) are at most 56 tall; tiles and cards
  // keep the kit's 14-point rounding.
  return size.height() <= 56 ? size.height() / 2 : 14;
}

bool FocusRing::rings(const QWidget* widget) {
  if (!widget || !qobject_cast<const QAbstractButton*>(widget)) return false;
  // The desktop's own push buttons (in system alerts) keep the style's focus.
  if (qobject_cast<const QPushButton*>(widget)) return false;
  return !widget->property("ownFocusRing").toBool();
}

namespace {

FocusRule::Came came(Qt::FocusReason reason) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason: return FocusRule::Came::keyboard;
    case Qt::MouseFocusReason: return FocusRule::Came::pointer;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason: return FocusRule::Came::returned;
    default: return FocusRule::Came::other;
  }
}

// Where the focus a control held is remembered: its window, or a sheet that
// stands inside its window (a dialog that is no window of its own). The
// sheet takes the focus while it is up and gives it back when it goes, as
// a window of its own would, so what the keys did in it leaves the ring
// the window's control wore alone.
QWidget* scopeOf(QWidget* widget) {
  for (QWidget* at = widget; at; at = at->parentWidget())
    if (at->isWindow() || qobject_cast<QDialog*>(at)) return at;
  return widget->window();
}

// Where focus that a button may not keep goes: the nearest widget around
// it that takes focus at all (a pane that handles keys of its own), else
// its window.
QWidget* holderAround(QWidget* widget) {
  QWidget* holder = widget->parentWidget();
  while (holder && !holder->isWindow() && !(holder->focusPolicy() & Qt::ClickFocus)) holder = holder->parentWidget();
  return holder;
}

}  // namespace

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: byKeyboard_ = false; break;
    case QEvent::Polish:
      // A click presses a button without taking the focus to it.
      if (auto* widget = qobject_cast<QWidget*>(watched);
          widget && rings(widget) && (widget->focusPolicy() & Qt::ClickFocus))
        widget->setFocusPolicy(Qt::TabFocus);
      break;
    case QEvent::FocusIn:
      if (auto* widget = qobject_cast<QWidget*>(watched)) arrived(widget, static_cast<QFocusEvent*>(event)->reason());
      break;
    case QEvent::Destroy:
      // A sheet is past telling apart from other widgets by now.
      if (watched->isWidgetType()) rule_.forget(watched);
      break;
    case QEvent::KeyPress: {
      byKeyboard_ = true;
      auto* key = static_cast<QKeyEvent*>(event);
      auto* button = qobject_cast<QAbstractButton*>(watched);
      if (button && rings(button) && button->hasFocus() && key->modifiers() == Qt::NoModifier &&
          (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (button->isEnabled()) button->click();
        return true;
      }
      break;
    }
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::Show:
      if (target_ &&
          (watched == target_ || (watched->isWidgetType() && static_cast<QWidget*>(watched)->isAncestorOf(target_))))
        place();
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

void FocusRing::arrived(QWidget* widget, Qt::FocusReason reason) {
  QWidget* window = scopeOf(widget);
  if (!rings(widget)) {
    rule_.elsewhere(window);
    follow(nullptr);
    return;
  }
  const FocusRule::Verdict verdict = rule_.arrived(window, widget, came(reason), byKeyboard_);
  follow(verdict.ring ? widget : nullptr);
  if (verdict.keep) return;
  // Not inside its own focus-in: Qt is still giving the focus there.
  QPointer<QWidget> dropped(widget);
  QTimer::singleShot(0, this, [dropped] {
    if (!dropped || !dropped->hasFocus()) return;
    if (QWidget* holder = holderAround(dropped)) holder->setFocus(Qt::OtherFocusReason);
    else dropped->clearFocus();
  });
}

void FocusRing::follow(QWidget* widget) {
  target_ = widget;
  place();
}

void FocusRing::place() {
  QWidget* target = target_;
  if (!target || !target->isVisible()) {
    if (overlay_) overlay_->hide();
    return;
  }
  QWidget* window = target->window();
  if (!overlay_ || overlay_->parentWidget() != window) {
    delete overlay_.data();
    overlay_ = new RingOverlay(window, *this, scheme_);
  }
  const int room = int(std::ceil(gap + width));
  const QRect frame(target->mapTo(window, QPoint(0, 0)), target->size());
  overlay_->setGeometry(frame.adjusted(-room, -room, room, room));
  overlay_->show();
  overlay_->raise();
  overlay_->update();
}
