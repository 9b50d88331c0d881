#include "switch_toggle.hpp"

#include <QPainter>
#include <QPainterPath>

SwitchToggle::SwitchToggle(bool on, std::function<void(bool)> flipped, QWidget* parent, Motion::Timeline& timeline)
    : QAbstractButton(parent),
      timeline(timeline),
      flipped(std::move(flipped)),
      knob(on ? 1 : 0),
      frames(this, [this] { return knob.running(this->timeline.now()); }) {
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

void SwitchToggle::nextCheckState() {
  const bool to = !isChecked();
  setOn(to);
  if (flipped) flipped(to);
}

void SwitchToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(0, 0, trackWidth, trackHeight)
                           .translated((width() - trackWidth) / 2, (height() - trackHeight) / 2);
  const double level = knob.value(timeline.now());
  QColor off = Theme::muted(scheme);
  off.setAlphaF(off.alphaF() * 0.35f);
  QColor fill = mixColour(off, Theme::accent(scheme), level);
  if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.5f);
  QPainterPath capsule;
  capsule.addRoundedRect(track, trackHeight / 2, trackHeight / 2);
  painter.fillPath(capsule, fill);
  const double inset = 2;
  const double side = trackHeight - 2 * inset;
  const double x = track.left() + inset + level * (trackWidth - 2 * inset - side);
  const QRectF knobRect(x, track.top() + inset, side, side);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 40));
  painter.drawEllipse(knobRect.translated(0, 0.5));
  painter.setBrush(Qt::white);
  painter.drawEllipse(knobRect);
  if (hasFocus()) {
    painter.setPen(QPen(Theme::accent(scheme), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), trackHeight / 2 + 1.5, trackHeight / 2 + 1.5);
  }
}
