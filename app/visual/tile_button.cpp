/*
 * Paints a tile button through SurfacePaint::tile and animates its seal. A removed seal is kept as
 * leavingSeal so it can still be drawn while it shrinks away. sealLevel tweens between 0 and 1,
 * and the frame clock keeps repainting while that tween runs.
 */
#include "visual/tile_button.hpp"

#include <QPainter>

TileButton::TileButton(const QString& title, SymbolPainter symbol, QWidget* parent, Motion::Timeline& timeline)
    : QAbstractButton(parent),
      timeline(timeline),
      symbol(std::move(symbol)),
      frames(this, [this] { return sealLevel.running(this->timeline.now()); }) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
}

void TileButton::setFilled(bool value) {
  filled = value;
  update();
}

void TileButton::setSeal(SymbolPainter next) {
  // Only a change between having and not having a seal restarts the tween; swapping one seal for
  // another keeps the level where it is.
  const bool had = bool(seal);
  if (next) {
    seal = std::move(next);
  } else {
    leavingSeal = seal;
    seal = nullptr;
  }
  if (had != bool(seal)) sealLevel.set(seal ? 1 : 0, timeline.now(), Motion::Curve::easeOut(0.25));
  frames.kick();
}

void TileButton::setScheme(ColorScheme next) {
  scheme = next;
  update();
}

QSize TileButton::sizeHint() const { return QSize(120, 92); }

bool TileButton::hitButton(const QPoint& pos) const {
  return continuousRoundedRect(QRectF(rect()), TileLook::corner).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void TileButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double level = sealLevel.value(timeline.now());
  SurfacePaint::tile(painter, rect(), text(), symbol, filled, seal ? seal : leavingSeal, level, scheme);
}
