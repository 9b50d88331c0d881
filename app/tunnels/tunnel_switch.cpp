#include "tunnels/tunnel_switch.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>

#include "tunnels/card_look.hpp"

namespace {

// Reads the switch as a switch with the tunnel's state as its value; the
// name is the card's title, set as the widget's accessible name.
class SwitchAccessible : public QAccessibleWidget {
 public:
  explicit SwitchAccessible(TunnelSwitch* widget) : QAccessibleWidget(widget, QAccessible::CheckBox) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return static_cast<const TunnelSwitch*>(object())->value();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = static_cast<const TunnelSwitch*>(object())->on();
    return s;
  }
};

QAccessibleInterface* switchAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("TunnelSwitch") && object && object->isWidgetType())
    return new SwitchAccessible(static_cast<TunnelSwitch*>(object));
  return nullptr;
}

}  // namespace

TunnelSwitch::TunnelSwitch(bool on, std::function<void(bool)> toggle, bool raising, QWidget* parent,
                           Motion::Timeline& timeline)
    : QAbstractButton(parent),
      timeline(timeline),
      toggle(std::move(toggle)),
      isOn(on),
      isRaising(raising),
      knob(on ? 1 : 0),
      frames(this, [this] { return knob.running(this->timeline.now()); }) {
  static const bool installed = [] {
    QAccessible::installFactory(switchAccessible);
    return true;
  }();
  (void)installed;
  setCursor(Qt::PointingHandCursor);
  // Tab reaches it; a click leaves focus on the pane, whose keys act on the pick.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] { flipTo(!isOn); });
}

void TunnelSwitch::setOn(bool on) {
  if (on == isOn) return;
  isOn = on;
  if (!on) isGoingOff = false;
  knob.set(on ? 1 : 0, timeline.now(), Motion::Curve::easeOut(ease));
  frames.kick();
  QAccessibleValueChangeEvent event(this, value());
  QAccessible::updateAccessibility(&event);
}

void TunnelSwitch::setRaising(bool raising) {
  if (raising == isRaising) return;
  isRaising = raising;
  update();
}

void TunnelSwitch::setScheme(ColorScheme next) {
  scheme = next;
  update();
}

QColor TunnelSwitch::tint() const { return Tunnel::switchTint(isOn, isRaising, isGoingOff, scheme); }

QString TunnelSwitch::value() const { return QString::fromStdString(Tunnel::switchValue(isRaising, isOn)); }

void TunnelSwitch::flipTo(bool to) {
  if (Tunnel::flip(to, isOn, isRaising) == Tunnel::Flip::now) {
    if (toggle) toggle(to);
    return;
  }
  // Mute now, tell the pane once this event is done: the switch answers the
  // click before whatever the pane's work costs. The switch is the call's
  // context, so a redraw that drops the card first drops the call with it.
  isGoingOff = true;
  update();
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (toggle) toggle(false);
      },
      Qt::QueuedConnection);
}

void TunnelSwitch::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      !(event->modifiers() & ~Qt::KeypadModifier)) {
    event->accept();
    if (isEnabled()) click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void TunnelSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double level = knob.value(timeline.now());
  // The muted track is the muted ink made faint; the tint fills it solid.
  QColor fill = tint();
  if (fill == Theme::muted(scheme)) fill.setAlphaF(fill.alphaF() * (0.35 + 0.25 * level));
  paintSwitch(painter, *this, level, fill);
}
