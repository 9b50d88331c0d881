#pragma once
// The clock and timers the controls' own tasks run on. The app uses the
// event loop's timers; tests use a hand-stepped timeline, so no test waits
// for real time to pass.

#include <functional>
#include <memory>

namespace Timing {

// A timer that has been set; cancelling it keeps its action from running.
class Ticket {
 public:
  virtual ~Ticket() = default;
  virtual void cancel() = 0;
};

class Timeline {
 public:
  virtual ~Timeline() = default;
  // Seconds on a monotonic clock.
  virtual double now() const = 0;
  // Runs `fire` once, `seconds` from now, on the thread that owns the
  // timeline; a negative delay counts as zero.
  virtual std::unique_ptr<Ticket> after(double seconds, std::function<void()> fire) = 0;
};

// The event loop's timeline: QTimer for the waits, a steady clock for now().
Timeline& eventLoop();

// A waiting step of a cancellable task. A wait that is cut short by
// cancel() returns early: its continuation runs at once, and every later
// wait of the same task returns at once too, so steps that must follow a
// wait (putting a moved thing back) still happen.
class Task {
 public:
  explicit Task(Timeline& timeline) : timeline(timeline) {}
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  bool cancelled() const { return stopped; }
  void wait(double seconds, std::function<void()> then);
  void cancel();

 private:
  Timeline& timeline;
  std::unique_ptr<Ticket> pending;
  std::function<void()> resume;
  bool stopped = false;
};

}  // namespace Timing
