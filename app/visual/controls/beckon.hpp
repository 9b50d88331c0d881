#pragma once
// The Plus disc's beckoning: every 3.5 s one full turn, then two small
// dips. Plain state driven by a timeline; the widget only draws the
// moving values it reads here.

#include "visual/animation.hpp"

#include <functional>

class Beckon {
 public:
  static constexpr double rest = 3.5;       // wait before each beckon
  static constexpr double turnTime = 0.45;  // the full turn
  static constexpr double turnHold = 0.55;  // from the turn's start to the first dip
  static constexpr double dipDepth = 7;     // points
  static constexpr double dipTime = 0.1;    // going down
  static constexpr double riseTime = 0.12;  // coming back up
  static constexpr double downHold = 0.1;   // from going down to rising
  static constexpr double upHold = 0.16;    // from rising to what follows

  explicit Beckon(Motion::Timeline& timeline);
  ~Beckon();
  Beckon(const Beckon&) = delete;
  Beckon& operator=(const Beckon&) = delete;

  // The loop is keyed by (beckons and not stillness): a change of that
  // value cancels the running loop and starts a new one, which waits 3.5 s
  // before its first beckon. A loop cancelled mid-dip still brings the
  // disc back up.
  void set(bool beckons, bool stillness);
  // The disc went away: the loop ends (a disc that was down comes back up)
  // and the next set() starts afresh.
  void stop() { task.cancel(); }

  // Degrees; grows by 360 per beckon, only its value modulo 360 shows.
  const Motion::Tween& spin() const { return spinning; }
  // Points the disc is moved down by.
  const Motion::Tween& dip() const { return dipping; }

  // Called whenever a move starts.
  std::function<void()> changed;

 private:
  void restThenBeckon(Motion::Step step);
  void beckonOnce(Motion::Step step, std::function<void()> done);
  void dipRound(Motion::Step step, int round, std::function<void()> done);
  void animate(Motion::Tween& tween, double to, Motion::Curve curve);

  Motion::Timeline& timeline;
  Motion::Tween spinning;
  Motion::Tween dipping;
  // Last, so it ends first: a loop cut short by the disc going away still
  // finds its values.
  Motion::KeyedTask<bool> task;
};
