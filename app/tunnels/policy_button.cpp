/*
 * Paints and drives the round header button that opens the panel. BareButton is handed paintLabel
 * as its painter, and a click runs the stored action. Entering or leaving the widget eases a hover
 * level between 0 and 1, which grows the disc and tints it. The frame clock keeps repainting only
 * while that easing is still running.
 */
#include "tunnels/policy_button.hpp"

#include <QEnterEvent>
#include <QPainter>

#include "controls/symbols.hpp"
#include "tunnels/card_look.hpp"
#include "visual/platform.hpp"

PolicyButton::PolicyButton(std::function<void()> act, QWidget* parent, Motion::Timeline& timeline)
    : BareButton([this](QPainter& p, const QRectF& r) { paintLabel(p, r); }, parent, timeline),
      timeline(timeline),
      act(std::move(act)),
      frames(this, [this] { return hover.running(this->timeline.now()); }) {
  setAccessibleName(QString::fromUtf8(Tunnel::PlateWords::editTunnels));
  setToolTip(accessibleName());
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // The widget is fixed at its hint, a 44 by 44 square, so the hit circle in hitButton always fits
  // inside it.
  setFixedSize(sizeHint());
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (this->act) this->act();
  });
}

void PolicyButton::setScheme(ColorScheme next) {
  scheme = next;
  update();
}

bool PolicyButton::hitButton(const QPoint& pos) const {
  // The half pixel measures from the pixel's centre. In a 44 by 44 widget, pixel (0,22) lies at
  // (-21.5, 0.5), and 462.5 ≤ 484, so it hits. Corner pixel (0,0) gives 924.5, which misses.
  const QPointF offset = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
  return offset.x() * offset.x() + offset.y() * offset.y() <= (frame / 2) * (frame / 2);
}

void PolicyButton::enterEvent(QEnterEvent* event) {
  BareButton::enterEvent(event);
  setHovered(true);
}

void PolicyButton::leaveEvent(QEvent* event) {
  BareButton::leaveEvent(event);
  setHovered(false);
}

void PolicyButton::setHovered(bool next) {
  // A repeated enter or leave with no change returns early, so the tween is not restarted from its
  // current value.
  if (next == isHovered) return;
  isHovered = next;
  hover.set(next ? 1 : 0, timeline.now(), Motion::Curve::easeOut(hoverEase));
  frames.kick();
}

void PolicyButton::paintLabel(QPainter& painter, const QRectF& rect) {
  const double level = hover.value(timeline.now());
  // The disc grows in step with the hover level: level 0.5 gives scale 1.03, and a full hover
  // gives 1.06.
  const double scale = 1 + (hoverScale - 1) * level;
  painter.save();
  painter.translate(rect.center());
  painter.scale(scale, scale);
  const QRectF circle(-disc / 2, -disc / 2, disc, disc);
  const QColor accent = Theme::accent(scheme);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::card(scheme));
  painter.drawEllipse(circle);
  QColor edge = accent;
  edge.setAlphaF(0.7);
  painter.setPen(QPen(edge, 1));
  painter.setBrush(Qt::NoBrush);
  // The outline is inset by half a pixel so that its 1 px stroke lies wholly inside the filled
  // disc.
  painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
  QColor wash = accent;
  // The accent wash fades in with the hover, reaching alpha 0.08 at full hover and vanishing at
  // rest.
  wash.setAlphaF(0.08 * level);
  painter.setPen(Qt::NoPen);
  painter.setBrush(wash);
  painter.drawEllipse(circle);
  Symbols::paint(painter, Symbols::pencilAndListClipboard, QPointF(0, 0), glyph, Symbols::Weight::semibold, accent);
  painter.restore();
}
