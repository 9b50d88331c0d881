/*
 * Turns card looks into timed tweens and paint values, trims plate bites to a card's outline,
 * picks tile colours and runs a button's press dip. show() jumps every tween straight to the
 * look's end state. update() animates only the values that differ from the stored look, then calls
 * changed. paint() reads the tweens at a time t to mix colours, scale and shadows. Dip sinks on
 * each press and has its task runner schedule the spring back.
 */
#include "visual/card.hpp"

#include "visual/pipe_views.hpp"

CardState::CardState(Motion::Timeline& timeline, Motion::Access access, std::function<std::uint32_t()> draw)
    : timeline(timeline), access(access), control(timeline, std::move(draw)) {
  // The sparkle control's changes pass out through the card's own changed hook, which may be
  // unset.
  control.changed = [this] {
    if (changed) changed();
  };
}

void CardState::show(const CardLook& look) {
  now = look;
  litT.jump(look.lit ? 1 : 0);
  raisedT.jump(look.raised ? 1 : 0);
  // With washT at 1, washAt returns washTo at once.
  washFrom = washTo = look.wash.value_or(QColor(Qt::transparent));
  washT.jump(1);
  liftT.jump(look.lifted ? 1 : 0);
  control.appear(look.sparkling, control.showing() && look.lit, access.reduceMotion);
}

void CardState::update(const CardLook& look) {
  // Told again with every status: the same look starts no frames.
  if (look == now) return;
  const CardLook before = now;
  now = look;
  const double t = timeline.now();
  if (look.wash != before.wash) {
    // Starts from the colour shown at t, so a wash changed mid-fade carries on from where it
    // stands instead of jumping.
    washFrom = washAt(t);
    washTo = look.wash.value_or(QColor(Qt::transparent));
    washT.jump(0);
    washT.set(1, t, Motion::Curve::easeOut(0.15));
  }
  if (look.lifted != before.lifted) liftT.set(look.lifted ? 1 : 0, t, Motion::Curve::easeOut(0.15));
  if (look.raised != before.raised) raisedT.set(look.raised ? 1 : 0, t, Motion::Curve::easeOut(0.12));
  if (look.lit != before.lit) {
    // Lighting eases in over 0.45 s, delayed by PipeSparkle::handover; dimming eases out over 0.25
    // s with no delay.
    litT.set(look.lit ? 1 : 0, t,
             look.lit ? Motion::Curve::easeOut(0.45).delayed(PipeSparkle::handover) : Motion::Curve::easeOut(0.25));
  }
  if (look.sparkling != before.sparkling) {
    control.sparklingChanged(look.sparkling, control.showing() && look.lit, access.reduceMotion);
  }
  // Only the false-to-true edge tells the sparkle control, not every update while lit.
  if (look.lit && !before.lit) control.litBecameTrue(access.reduceMotion);
  if (changed) changed();
}

PlateShape CardState::shape(const std::vector<Bite>& plateBites) const {
  PlateShape shape{corner, {}, filleting};
  // Only the bites that reach the card shape it: one far off leaves its
  // outline, and the shadows kept for it, as they are.
  const QRectF own(QPointF(0, 0), placed.size());
  for (const auto& bite : plateBites) {
    // Bites are in plate coordinates: a card placed at (100, 40) moves a bite at (110, 50) to (10,
    // 10).
    const Bite moved = bite.movedBy(-placed.topLeft());
    if (moved.reaches(own, shape.filleting)) shape.bites.push_back(moved);
  }
  return shape;
}

CardState::Paint CardState::paint(ColorScheme scheme, double t) const {
  const double lit = litT.value(t), lift = liftT.value(t);
  Paint p;
  // Lifted wins over lit for the base fill.
  p.base = mixColour(mixColour(Theme::card(scheme), Theme::glowTint(scheme), lit), Theme::solidCard(scheme), lift);
  p.ground = Theme::card(scheme);
  // The ground fades with lit and against lift: lit 1 and lift 0.5 leave half the card colour's
  // alpha.
  p.ground.setAlphaF(float(p.ground.alphaF() * std::clamp(lit, 0.0, 1.0) * std::clamp(1 - lift, 0.0, 1.0)));
  p.edge = now.alert ? *now.alert : mixColour(Theme::cardEdge(scheme), Theme::accent(scheme), lit);
  p.glow = Theme::glow(scheme);
  p.glow.setAlphaF(float(p.glow.alphaF() * std::clamp(lit, 0.0, 1.0)));
  p.raisedInk = Theme::ink(scheme);
  p.raisedInk.setAlphaF(float((scheme == ColorScheme::dark ? 0.05 : 0.035) * raisedT.value(t)));
  p.washTint = washAt(t);
  p.washTint.setAlphaF(float(p.washTint.alphaF() * washAlpha));
  // A lift of 0.5 gives 1 + 0.02 × 0.5 = 1.01.
  p.scale = 1 + (liftScale - 1) * lift;
  p.liftShadow = QColor::fromRgbF(0, 0, 0, float(liftShadowAlpha * std::clamp(lift, 0.0, 1.0)));
  p.sparkleOpacity = control.opacity(t);
  return p;
}

QColor CardState::washAt(double t) const { return mixColour(washFrom, washTo, washT.value(t)); }

bool CardState::animating(double t) const { return settling(t) || control.animating(t); }

bool CardState::settling(double t) const {
  // Leaves out the sparkle's ongoing animation, which animating() adds, keeping only what ends by
  // itself.
  return litT.running(t) || raisedT.running(t) || washT.running(t) || liftT.running(t) || control.fading(t);
}

TileLook TileLook::of(bool filled, ColorScheme s) {
  // A filled tile takes the accent as fill and shows no edge.
  if (filled) return {Theme::accent(s), Qt::transparent, Theme::accentInk(s), Theme::accentInk(s)};
  return {Theme::card(s), Theme::cardEdge(s), Theme::ink(s), Theme::accent(s)};
}

void Dip::pressedChanged(bool pressed) {
  if (!pressed) return;
  // A press during the previous dip's wait ends that wait first (its
  // spring-back runs), so the new press still sinks and dips in full.
  task.cancel();
  down = true;
  level.set(sunkScale, timeline.now(), Motion::Curve::easeOut(0.1));
  if (changed) changed();
  task.start([this](Motion::Step step) {
    step.wait(
        0.12,
        [this] {
          down = false;
          level.set(1, timeline.now(), Motion::Curve::spring(0.3, 0.55));
          if (changed) changed();
        },
        Motion::OnCancel::hurry);
  });
}
