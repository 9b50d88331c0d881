#include "visual/focus_ring.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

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
  // Focus moved by the keyboard (Tab, Backtab, a shortcut) shows the ring;
  // a click takes it away.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    follow(rings(now) ? now : nullptr, byKeyboard_);
  });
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

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      byKeyboard_ = false;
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
      if (target_ && (watched == target_ || (watched->isWidgetType() &&
                                             static_cast<QWidget*>(watched)->isAncestorOf(target_))))
        place();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void FocusRing::follow(QWidget* widget, bool byKeyboard) {
  target_ = byKeyboard ? widget : nullptr;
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
