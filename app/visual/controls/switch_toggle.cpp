#include "switch_toggle.hpp"

#include <QPainter>
#include <QPainterPath>

SwitchToggle::SwitchToggle(bool on, std::function<void(bool)> flipped, QWidget* parent, Motion::Timeline& timeline)
    : QAbstractButton(parent), timeline(timeline), flipped(std::move(flipped)), knob(on ? 1 : 0), frames(this, [this] {
        return knob.running(this->timeline.now());
      }) {
  setCheckable(true);
  setChecked(on);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SwitchToggle::setOn(bool on, bool eased) {
  const bool was = isChecked();
  QSignalBlocker quiet(this);
  setChecked(on);
  if (was == on && knob.target() == (on ? 1 : 0)) return;
  knob.set(on ? 1 : 0, timeline.now(),
           eased ? std::optional<Motion::Curve>(Motion::Curve::easeOut(ease)) : std::nullopt);
  frames.kick();
  update();
}

void SwitchToggle::setScheme(ColorScheme next) {
  scheme = next;
  update();
}

void SwitchToggle::setTint(QColor (*next)(ColorScheme)) {
  tint = next;
  update();
}

void SwitchToggle::nextCheckState() {
  const bool to = !isChecked();
  setOn(to);
  if (flipped) flipped(to);
}

void SwitchToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double level = knob.value(timeline.now());
  QColor off = Theme::muted(scheme);
  off.setAlphaF(off.alphaF() * 0.35f);
  paintSwitch(painter, *this, level, mixColour(off, tint(scheme), level));
}

void paintSwitch(QPainter& painter, const QWidget& widget, double level, QColor fill) {
  constexpr double width = SwitchToggle::trackWidth, height = SwitchToggle::trackHeight;
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track =
      QRectF(0, 0, width, height).translated((widget.width() - width) / 2, (widget.height() - height) / 2);
  if (!widget.isEnabled()) fill.setAlphaF(fill.alphaF() * 0.5f);
  QPainterPath capsule;
  capsule.addRoundedRect(track, height / 2, height / 2);
  painter.fillPath(capsule, fill);
  const double inset = 2;
  const double side = height - 2 * inset;
  const double x = track.left() + inset + level * (width - 2 * inset - side);
  const QRectF knobRect(x, track.top() + inset, side, side);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 40));
  painter.drawEllipse(knobRect.translated(0, 0.5));
  painter.setBrush(Qt::white);
  painter.drawEllipse(knobRect);
}
