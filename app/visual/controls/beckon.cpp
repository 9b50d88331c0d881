/*
 * Runs the disc's beckon as a chain of timeline waits on one keyed task: a rest, a 360° turn of
 * the spin tween, then two dips of the dip tween, and round again. Every move goes through
 * animate, which sets a tween and reports through changed so the widget can draw.
 */
#include "beckon.hpp"

using Motion::Curve;
using Motion::OnCancel;
using Motion::Step;

Beckon::Beckon(Motion::Timeline& timeline) : timeline(timeline), task(timeline) {}

Beckon::~Beckon() {
  // The disc goes away: whatever its loop still does is not reported.
  changed = nullptr;
  task.cancel();
}

void Beckon::set(bool beckons, bool stillness) {
  const bool key = beckons && !stillness;
  task.run(key, [this, key](Step step) {
    // A false key only ends the previous loop; no new one begins.
    if (!key) return;
    restThenBeckon(step);
  });
}

void Beckon::restThenBeckon(Step step) {
  step.wait(rest, [this, step] {
    beckonOnce(step, [this, step] {
      if (step.cancelled()) return;
      restThenBeckon(step);
    });
  });
}

void Beckon::beckonOnce(Step step, std::function<void()> done) {
  animate(spinning, spinning.target() + 360, Curve::easeInOut(turnTime));
  step.wait(turnHold, [this, step, done] { dipRound(step, 0, done); });
}

void Beckon::dipRound(Step step, int round, std::function<void()> done) {
  // A loop cancelled after its first dip skips the second but still calls done, so the chain ends
  // rather than stalls.
  if (round > 0 && step.cancelled()) return done();
  animate(dipping, dipDepth, Curve::easeOut(dipTime));
  // Waits cut short by cancellation hurry on to the rise, so the disc
  // always comes back up.
  step.wait(
      downHold,
      [this, step, round, done] {
        animate(dipping, 0, Curve::easeIn(riseTime));
        step.wait(
            upHold,
            [this, step, round, done] {
              if (round == 0) dipRound(step, 1, done);
              else done();
            },
            OnCancel::hurry);
      },
      OnCancel::hurry);
}

void Beckon::animate(Motion::Tween& tween, double to, Curve curve) {
  tween.set(to, timeline.now(), curve);
  if (changed) changed();
}
