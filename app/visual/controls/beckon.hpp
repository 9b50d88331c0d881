#pragma once
// The Plus disc's beckoning: every 3.5 s one full turn, then two small
// dips. Plain state driven by a timeline; the widget only draws the
// moving values it reads here.

#include "timing.hpp"

#include <functional>
#include <memory>

// The curves a move eases along.
enum class Ease { easeInOut, easeOut, easeIn };

// One animated change of a value: from `from` to `to`, starting at `start`
// (timeline seconds), over `duration` seconds along `ease`.
struct Move {
  double from = 0;
  double to = 0;
  double start = 0;
  double duration = 0;
  Ease ease = Ease::easeInOut;

  bool finished(double now) const { return now >= start + duration; }
  // The value at `now`, with `curve` mapping linear progress 0..1 to eased
  // progress.
  double at(double now, const std::function<double(Ease, double)>& curve) const;
};

class Beckon {
 public:
  static constexpr double rest = 3.5;        // wait before each beckon
  static constexpr double turnTime = 0.45;   // the full turn
  static constexpr double turnHold = 0.55;   // from the turn's start to the first dip
  static constexpr double dipDepth = 7;      // points
  static constexpr double dipTime = 0.1;     // going down
  static constexpr double riseTime = 0.12;   // coming back up
  static constexpr double downHold = 0.1;    // from going down to rising
  static constexpr double upHold = 0.16;     // from rising to what follows

  explicit Beckon(Timing::Timeline& timeline);
  ~Beckon();
  Beckon(const Beckon&) = delete;
  Beckon& operator=(const Beckon&) = delete;

  // The loop is keyed by (beckons and not stillness): a change of that
  // value cancels the running loop and starts a new one, which waits 3.5 s
  // before its first beckon. A loop cancelled mid-dip still brings the
  // disc back up.
  void set(bool beckons, bool stillness);

  // Degrees; grows by 360 per beckon, only its value modulo 360 shows.
  const Move& spin() const { return spinning; }
  // Points the disc is moved down by.
  const Move& dip() const { return dipping; }
  bool running() const { return static_cast<bool>(task); }

  // Called whenever a move starts.
  std::function<void()> changed;
  // Maps linear progress to eased progress for each curve; a new move
  // starts from the value the old one shows at that moment.
  std::function<double(Ease, double)> curve;

 private:
  // Each step takes its own task: a cancelled task finishes its steps
  // while a new one may already be set.
  void restThenBeckon(Timing::Task* current);
  void beckonOnce(Timing::Task* current, std::function<void()> done);
  void dipRound(Timing::Task* current, int round, std::function<void()> done);
  void animate(Move& move, double to, double duration, Ease ease);

  Timing::Timeline& timeline;
  bool beckons = false;
  bool stillness = false;
  bool keyed = false;
  std::unique_ptr<Timing::Task> task;
  Move spinning;
  Move dipping;
};
