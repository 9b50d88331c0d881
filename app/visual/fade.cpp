/*
 * The widget is drawn at presence times dimming, two tweens, through an opacity effect. setPresent
 * and setLevel retarget a tween, eased or jumped, then call apply(). apply() sets the effect, runs
 * the frame timer while a tween runs, and arms a ticket at the later end so the fade settles on
 * its targets even if frames lag.
 */
#include "visual/fade.hpp"
#include "visual/rest.hpp"

#include <algorithm>

Fade::Fade(QWidget* widget, Motion::Timeline& timeline, Motion::Access access)
    : QObject(widget),
      widget(widget),
      timeline(timeline),
      access(access),
      effect(new QGraphicsOpacityEffect(widget)),
      shown(!widget->isHidden()),
      presence(shown ? 1 : 0) {
  effect->setEnabled(false);
  widget->setGraphicsEffect(effect);
  frames.setInterval(16);
  Rest::framesOf(&frames, widget);
  connect(&frames, &QTimer::timeout, this, [this] { apply(); });
}

void Fade::animate(Motion::Tween& tween, double target, std::optional<double> ease) {
  if (ease && !access.reduceMotion && *ease > 0) tween.set(target, timeline.now(), Motion::Curve::easeOut(*ease));
  else tween.jump(target);
}

void Fade::setPresent(bool present, std::optional<double> ease) {
  // Asking for the current state again leaves a running fade as it is.
  if (present == shown) return;
  shown = present;
  animate(presence, present ? 1 : 0, ease);
  // Shown first so a fade-in is seen; hiding waits for apply() once the fade is over.
  if (present) widget->show();
  apply();
}

void Fade::setLevel(double level, std::optional<double> ease) {
  if (level == dim) return;
  dim = level;
  animate(dimming, level, ease);
  apply();
}

double Fade::opacity() const {
  const double now = timeline.now();
  return presence.value(now) * dimming.value(now);
}

void Fade::apply() {
  const double now = timeline.now();
  const bool running = presence.running(now) || dimming.running(now);
  const double value = opacity();
  effect->setOpacity(value);
  // An effect costs a picture of the whole row on every paint: only while
  // the row is not fully opaque.
  effect->setEnabled(value < 1);
  // E.g. setPresent(false, 0.2): the row stays laid out for 0.2 s, then hides and whenGone runs.
  if (!shown && !running && !widget->isHidden()) {
    widget->hide();
    if (whenGone) whenGone();
  }
  if (running && !frames.isActive()) frames.start();
  if (!running) frames.stop();
  if (!running) {
    ending.reset();
    return;
  }
  const double end = std::max(presence.doneAt().value_or(now), dimming.doneAt().value_or(now));
  if (ending && end == endingAt) return;
  endingAt = end;
  ending = Rest::after(timeline, end - now, widget, [this] {
    // Over by now, though rounding may leave a tween a hair short of it.
    presence.jump(presence.target());
    dimming.jump(dimming.target());
    apply();
  });
}
