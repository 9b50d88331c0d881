/*
 * Draws a 28 by 16 switch whose knob position is a tween read at the timeline's current time.
 * setOn retargets the tween and kicks a frame clock that is handed a check of whether the knob is
 * still moving. paintEvent uses that one level both to place the knob and to mix the track colour.
 */
#include "config/small_switch.hpp"

#include <QPainter>

#include <algorithm>

SmallSwitch::SmallSwitch(std::function<void(bool)> flip, QWidget* parent, Motion::Timeline& timeline)
    : QAbstractButton(parent), timeline(timeline), frames(this, [this] { return knob.running(this->timeline.now()); }) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // A click only reports !isOn to the owner; the switch itself moves only when the owner calls
  // setOn.
  connect(this, &QAbstractButton::clicked, this, [this, flip = std::move(flip)] {
    if (flip) flip(!isOn);
  });
}

void SmallSwitch::setOn(bool on, std::optional<double> ease) {
  if (on == isOn) return;
  isOn = on;
  knob.set(on ? 1 : 0, timeline.now(),
           ease ? std::optional<Motion::Curve>(Motion::Curve::easeOut(*ease)) : std::nullopt);
  frames.kick();
}

void SmallSwitch::setTint(const QColor& colour) {
  tint = colour;
  update();
}

void SmallSwitch::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
}

void SmallSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(0, 0, 28, 16);
  const double r = track.height() / 2;
  const double level = std::clamp(knob.value(timeline.now()), 0.0, 1.0);
  QColor off = Theme::muted(drawnIn);
  off.setAlphaF(0.35f);
  p.setPen(Qt::NoPen);
  p.setBrush(mixColour(off, tint, level));
  p.drawRoundedRect(track, r, r);
  const double knobSide = track.height() - 3;
  // knobSide is 13, so x runs from 1.5 at level 0 to 13.5 at level 1, leaving 1.5 on each side.
  const double x = track.left() + 1.5 + level * (track.width() - 3 - knobSide);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(x, track.top() + 1.5, knobSide, knobSide));
}
