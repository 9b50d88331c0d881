/*
 * A chromeless button that paints only a caller-supplied label, scaled by its Dip. Press and
 * release drive the Dip, whose changed callback kicks the FrameClock, and the clock keeps frames
 * coming while the dip animates or stays sunk.
 */
#include "visual/bare_button.hpp"

#include <QPainter>

BareButton::BareButton(std::function<void(QPainter&, const QRectF&)> label, QWidget* parent, Motion::Timeline& timeline)
    : QAbstractButton(parent), timeline(timeline), label(std::move(label)), dipping(timeline), frames(this, [this] {
        return dipping.animating(this->timeline.now()) || dipping.sunk();
      }) {
  dipping.changed = [this] { frames.kick(); };
  connect(this, &QAbstractButton::pressed, this, [this] { dipping.pressedChanged(true); });
  connect(this, &QAbstractButton::released, this, [this] { dipping.pressedChanged(false); });
}

void BareButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double k = dipping.scale(timeline.now());
  const QRectF r = rect();
  // Translating to the centre and back scales the label about its middle rather than the top-left
  // corner.
  painter.translate(r.center());
  painter.scale(k, k);
  painter.translate(-r.center());
  if (label) label(painter, r);
}
