#pragma once
// The animation base every view of the kit runs on: timing curves, springs,
// animated values, keyed cancellable tasks and the accessibility flags that
// still them. Nothing here paints; everything reads time from a Timeline, so
// tests step time by hand instead of waiting for it.

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "seams/timeline.hpp"

namespace Motion {

// ---- time -------------------------------------------------------------

// The kit's one time seam, under the names the views have always used.
using Ticket = seams::Ticket;
using Timeline = seams::Timeline;
using SteppedTimeline = seams::SteppedTimeline;

// The event loop's timeline: QTimer for the waits, a steady clock for now()
// and the system clock for wall(). Lives for the run.
Timeline& eventLoop();

// How fast the event loop's now() runs against the steady clock: 1 in the
// app. A program that only looks at views at rest (the screens tour) sets
// it higher before anything moves, so a motion nobody looks at midway is
// painted in a few frames rather than dozens; the waits (after(), later())
// keep to the steady clock, so nothing that waits for a peer is hurried.
inline double& eventLoopPace() {
  static double pace = 1;
  return pace;
}

// ---- curves ------------------------------------------------------------

// A cubic Bézier timing curve through (0,0), (x1,y1), (x2,y2), (1,1):
// value(x) gives the progress y at time fraction x, clamped to [0, 1].
struct Bezier {
  double x1, y1, x2, y2;
  double value(double x) const;
};

inline constexpr Bezier linearCurve{0, 0, 1, 1};
inline constexpr Bezier easeOutCurve{0, 0, 0.58, 1};
inline constexpr Bezier easeInCurve{0.42, 0, 1, 1};
inline constexpr Bezier easeInOutCurve{0.42, 0, 0.58, 1};

// A spring from 0 to 1 with unit mass, given as the period of its undamped
// swing (`response`, seconds) and its damping fraction (1 = critical).
// Below critical damping it overshoots.
struct Spring {
  double response;
  double damping;
  double value(double seconds) const;
  // Seconds until it stays within 0.001 of its target.
  double settling() const;
};

// One animation: a curve (timed Bézier or spring) and a delay before it
// starts.
class Curve {
 public:
  static Curve linear(double duration) { return Curve(linearCurve, duration); }
  static Curve easeOut(double duration) { return Curve(easeOutCurve, duration); }
  static Curve easeIn(double duration) { return Curve(easeInCurve, duration); }
  static Curve easeInOut(double duration) { return Curve(easeInOutCurve, duration); }
  static Curve spring(double response, double damping);

  // The same animation started `seconds` later.
  Curve delayed(double seconds) const;

  // Progress at `elapsed` seconds since the animation was started:
  // 0 before the delay has passed, 1 once done; a spring may overshoot.
  double progress(double elapsed) const;
  // Seconds from start to done, delay included.
  double total() const;

 private:
  Curve(Bezier b, double duration) : timed(b), length(duration) {}
  explicit Curve(Spring s) : springy(s) {}
  std::optional<Bezier> timed;
  std::optional<Spring> springy;
  double length = 0;
  double wait = 0;
};

// A number that animates to each new target from wherever it stands.
class Tween {
 public:
  explicit Tween(double value = 0) : from(value), to(value) {}
  // Sets the value at once, ending any animation.
  void jump(double value);
  // Animates from the current value at `now` to `target` along `curve`.
  // Without a curve it jumps.
  void set(double target, double now, std::optional<Curve> curve);
  double value(double now) const;
  double target() const { return to; }
  bool running(double now) const;
  // When the running animation is done (its start plus its total), if any.
  std::optional<double> doneAt() const;

 private:
  double from;
  double to;
  double start = 0;
  std::optional<Curve> curve;
};

// ---- tasks -------------------------------------------------------------

// What a wait does when its task is cancelled while it waits.
enum class OnCancel {
  stop,   // the continuation never runs
  hurry,  // the continuation runs at once (cleanup that must follow a wait)
};

// One run of a task: the steps it schedules are cancelled together.
class Step {
 public:
  // Runs `then` after `seconds`, unless the run is cancelled first (then as
  // `onCancel` says). Waits after a cancellation return at once when
  // hurrying and never run when stopping.
  void wait(double seconds, std::function<void()> then, OnCancel onCancel = OnCancel::stop) const;
  bool cancelled() const;

 private:
  friend class TaskRunner;
  struct Run;
  explicit Step(std::shared_ptr<Run> run) : run(std::move(run)) {}
  std::shared_ptr<Run> run;
};

// Starts and cancels runs; the base of KeyedTask.
class TaskRunner {
 public:
  explicit TaskRunner(Timeline& timeline) : timeline(timeline) {}
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  // The owner going away ends the run without running hurried waits: what
  // they would tidy up goes away with the owner.
  ~TaskRunner() { abandon(); }
  // Cancels the current run, if any, and starts `body` as a new one.
  void start(const std::function<void(Step)>& body);
  void cancel();
  // Cancels the run without running its hurried continuations.
  void abandon();
  Timeline& clock() const { return timeline; }

 private:
  Timeline& timeline;
  std::shared_ptr<Step::Run> current;
};

// A view-owned task keyed by a value: running it again with an equal key
// leaves the current run alone; a different key cancels it and starts
// anew. It ends, quietly, when its owner goes away.
template <class Key>
class KeyedTask {
 public:
  explicit KeyedTask(Timeline& timeline) : runner(timeline) {}
  void run(const Key& key, const std::function<void(Step)>& body) {
    if (last && *last == key) return;
    last = key;
    runner.start(body);
  }
  // Cancels the run and forgets the key, so the next run() starts.
  void cancel() {
    runner.cancel();
    last.reset();
  }
  const std::optional<Key>& key() const { return last; }

 private:
  TaskRunner runner;
  std::optional<Key> last;
};

// ---- accessibility ----------------------------------------------------

// The reduce-motion and reduce-transparency flags, as the desktop and the
// user's own settings set them (DesktopPreference, AccessSettings).
struct Access {
  bool reduceMotion = false;
  bool reduceTransparency = false;

  bool operator==(const Access&) const = default;
};

}  // namespace Motion
