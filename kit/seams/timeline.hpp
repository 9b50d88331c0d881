#pragma once
// The one seam through which the program reads time and sets timers: the
// models' waits and wall-clock readings and the views' animations alike.
// The app plugs in its Qt event loop; tests and the gallery a timeline
// stepped by hand, so a 20 s trouble window or a 6 s overlay runs in
// microseconds and no test waits for a timer.

#include <cstddef>
#include <memory>
#include <vector>

#include "seams/seams.hpp"

namespace seams {

// A timer that has been set. Cancelling or dropping it keeps its job from
// running.
class Ticket {
 public:
  virtual ~Ticket() = default;
  virtual void cancel() = 0;
};

// The clocks and timers of one thread (the main thread in the app). Its
// calls are made on that thread only.
class Timeline {
 public:
  virtual ~Timeline() = default;
  // Seconds on the continuous (monotonic) clock: animations and waits.
  virtual double now() const = 0;
  // Wall-clock time: overlay ages, the trouble window and the Wi-Fi cache
  // are differences of two readings. May go backwards when the user sets
  // the clock.
  virtual Instant wall() const = 0;
  // Wall-clock seconds since 2001-01-01 00:00:00 UTC, the epoch that the
  // decorative phases (sparkle pulses) are counted from.
  double date() const;
  // Runs `fire` once, `seconds` from now on the monotonic clock (negative
  // counts as zero). Dropping or cancelling the ticket first keeps it from
  // running.
  virtual std::unique_ptr<Ticket> after(double seconds, Job fire) = 0;
  // Runs `job` once after at least `delay`, with no ticket: nothing
  // cancels it, so a job whose owner may go first holds its owner weakly.
  virtual void later(Seconds delay, Job job) = 0;
  // As `later`, for a wait whose end may move by up to 5 % of `delay`
  // either way, as the system likes: a wakeup it can fold into another's
  // (the status poll's pause into the one-second beat's). This one is
  // `later`.
  virtual void laterAbout(Seconds delay, Job job) { later(delay, std::move(job)); }
  // Runs `fire` every `seconds` (at least a millisecond) from now until the
  // ticket is cancelled or dropped, each run counted from the last one's
  // due time so late runs do not add up. This one sets one timer after
  // another; a timeline with a repeating timer of its own uses that.
  virtual std::unique_ptr<Ticket> every(double seconds, Job fire);
};

// A timeline stepped by hand, for tests and the gallery. Timers run in
// order of their due time (ties in the order they were set). The wall
// clock moves with the monotonic one unless set by hand.
class SteppedTimeline final : public Timeline {
 public:
  // Starts the monotonic clock at `start` and the wall clock at `date`
  // seconds since 2001-01-01 00:00:00 UTC.
  explicit SteppedTimeline(double start = 0, double date = 800000000);
  SteppedTimeline(const SteppedTimeline&) = delete;
  SteppedTimeline& operator=(const SteppedTimeline&) = delete;
  double now() const override { return clock; }
  Instant wall() const override;
  std::unique_ptr<Ticket> after(double seconds, Job fire) override;
  void later(Seconds delay, Job job) override;

  // Moves time forward by `seconds`, running every timer that falls due; a
  // timer set by a running timer runs in the same advance when it falls due
  // within it.
  void advance(double seconds);
  // Runs the earliest timer alone, first moving time forward to its due
  // time unless `keepClock` (the test has set the time itself); false when
  // none waits.
  bool runNext(bool keepClock = false);
  // Timers still waiting.
  std::size_t pending() const;
  // The delay the earliest waiting timer was set with; -1 when none waits.
  double nextDelay() const;
  // Sets the wall clock, as a user setting the clock does; the monotonic
  // clock stays where it is.
  void setWall(Instant at);

 private:
  struct Entry;
  std::shared_ptr<Entry> earliest() const;
  void moveTo(double at);
  double clock;
  // The wall clock at monotonic 0.
  Instant wallAtZero;
  unsigned long serial = 0;
  std::shared_ptr<std::vector<std::shared_ptr<Entry>>> entries;
};

}  // namespace seams
