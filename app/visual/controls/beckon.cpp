#include "beckon.hpp"

#include <algorithm>

double Move::at(double now, const std::function<double(Ease, double)>& curve) const {
  if (duration <= 0 || now >= start + duration) return to;
  if (now <= start) return from;
  const double progress = std::clamp((now - start) / duration, 0.0, 1.0);
  return from + (to - from) * curve(ease, progress);
}

Beckon::Beckon(Timing::Timeline& timeline) : timeline(timeline) {}

Beckon::~Beckon() {
  // The disc goes away: its loop ends without touching anything.
  changed = nullptr;
  task.reset();
}

void Beckon::set(bool wantBeckons, bool wantStillness) {
  const bool key = wantBeckons && !wantStillness;
  const bool first = !keyed;
  keyed = true;
  beckons = wantBeckons;
  stillness = wantStillness;
  if (!first && key == (task != nullptr)) return;
  if (task) {
    // Cancelling runs the steps left behind the current wait, at once.
    auto ending = std::move(task);
    ending->cancel();
  }
  if (!key) return;
  task = std::make_unique<Timing::Task>(timeline);
  restThenBeckon(task.get());
}

void Beckon::restThenBeckon(Timing::Task* current) {
  current->wait(rest, [this, current] {
    if (current->cancelled()) return;
    beckonOnce(current, [this, current] {
      if (current->cancelled()) return;
      restThenBeckon(current);
    });
  });
}

void Beckon::beckonOnce(Timing::Task* current, std::function<void()> done) {
  animate(spinning, spinning.to + 360, turnTime, Ease::easeInOut);
  current->wait(turnHold, [this, current, done = std::move(done)] {
    if (current->cancelled()) return done();
    dipRound(current, 0, done);
  });
}

void Beckon::dipRound(Timing::Task* current, int round, std::function<void()> done) {
  if (round > 0 && current->cancelled()) return done();
  animate(dipping, dipDepth, dipTime, Ease::easeOut);
  // Waits cut short by cancellation fall through to the rise: the disc
  // always comes back up.
  current->wait(downHold, [this, current, round, done] {
    animate(dipping, 0, riseTime, Ease::easeIn);
    current->wait(upHold, [this, current, round, done] {
      if (round == 0)
        dipRound(current, 1, done);
      else
        done();
    });
  });
}

void Beckon::animate(Move& move, double to, double duration, Ease ease) {
  const double now = timeline.now();
  // A move that interrupts another starts from where the value shows now.
  const double from = curve ? move.at(now, curve) : move.to;
  move = Move{from, to, now, duration, ease};
  if (changed) changed();
}
