/*
 * Gives the program one clock-and-timer interface: `date` turns a wall-clock reading into seconds
 * since the 2001 reference, and `every` builds a repeating timer out of one-shot `after` timers
 * that share a `Repeating::State`. `SteppedTimeline` keeps its timers in a shared list of entries
 * and runs them only when a test calls `advance` or `runNext`. `earliest` first drops cancelled
 * entries, then picks the earliest due time, breaking ties by serial. A ticket cancels by clearing
 * the entry's `live` flag through a weak pointer.
 */
#include "seams/timeline.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

namespace seams {

namespace {

// 2001-01-01 00:00:00 UTC on the system clock.
constexpr std::chrono::seconds referenceEpoch(978307200);

// Rounds to the nearest tick instead of truncating, so a double such as 0.1 s that falls just
// short in binary still lands on its intended tick.
Instant::duration span(double seconds) {
  return std::chrono::round<Instant::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

double Timeline::date() const {
  // Both sides count from the system-clock epoch, so a wall reading 90 s past `referenceEpoch`
  // gives 90.0.
  return std::chrono::duration<double>(wall().time_since_epoch() - referenceEpoch).count();
}

namespace {

// One timer after another, each set for the next due time. The state
// outlives a cancel made while its job runs: the running timer holds it.
class Repeating final : public Ticket {
 public:
  struct State {
    Timeline* timeline;
    double period;
    double due;
    Job fire;
    std::unique_ptr<Ticket> waiting;
    bool live = true;
  };

  Repeating(Timeline& timeline, double period, Job fire)
      : state(std::make_shared<State>(State{&timeline, period, timeline.now() + period, std::move(fire), nullptr})) {
    arm(state);
  }
  ~Repeating() override { cancel(); }
  void cancel() override {
    // Repeated calls, such as the destructor after an explicit cancel, return here.
    if (!state->live) return;
    state->live = false;
    // Dropped after the flag, so a job running now that ends the ticket
    // finds nothing more to set.
    state->waiting.reset();
  }

 private:
  static void arm(const std::shared_ptr<State>& state) {
    const double wait = state->due - state->timeline->now();
    // The weak capture lets a dropped `Repeating` free its state; `held` keeps it alive only while
    // a run is in progress.
    state->waiting = state->timeline->after(wait, [weak = std::weak_ptr<State>(state)] {
      const std::shared_ptr<State> held = weak.lock();
      if (!held || !held->live) return;
      // A run more than a period late (the machine slept) starts the count
      // afresh instead of running once for each period it missed.
      held->due += held->period;
      // With period 1 and due 10, a run at 10.2 sets due to 11; a run at 13.5 gives 11 ≤ 13.5, so
      // due becomes 14.5.
      if (const double now = held->timeline->now(); held->due <= now) held->due = now + held->period;
      held->fire();
      // A job that cancelled the ticket leaves `live` false, so no further timer is set.
      if (held->live) arm(held);
    });
  }

  std::shared_ptr<State> state;
};

}  // namespace

std::unique_ptr<Ticket> Timeline::every(double seconds, Job fire) {
  // A zero or negative period becomes 1 ms, so a single `advance` cannot keep refiring the same
  // timer at one instant.
  return std::make_unique<Repeating>(*this, std::max(seconds, 0.001), std::move(fire));
}

// `due` is absolute, `delay` is the value as given before clamping (reported by `nextDelay`), and
// `serial` orders timers that share a due time.
struct SteppedTimeline::Entry {
  double due;
  double delay;
  unsigned long serial;
  Job fire;
  bool live = true;
};

namespace {

class SteppedTicket final : public Ticket {
 public:
  // Once the entry is gone, `lock` fails, so a late cancel does nothing.
  explicit SteppedTicket(std::weak_ptr<bool> live) : live(std::move(live)) {}
  ~SteppedTicket() override { cancel(); }
  void cancel() override {
    if (auto flag = live.lock()) *flag = false;
  }

 private:
  std::weak_ptr<bool> live;
};

}  // namespace

// `wallAtZero` is chosen so that `wall()` at monotonic `start` reads `date` seconds past the
// reference.
SteppedTimeline::SteppedTimeline(double start, double date)
    : clock(start),
      wallAtZero(Instant(referenceEpoch) + span(date) - span(start)),
      entries(std::make_shared<std::vector<std::shared_ptr<Entry>>>()) {}

Instant SteppedTimeline::wall() const { return wallAtZero + span(clock); }

// Keeps the offset so that `wall()` returns `at` now and moves forward with the clock from there.
void SteppedTimeline::setWall(Instant at) { wallAtZero = at - span(clock); }

std::unique_ptr<Ticket> SteppedTimeline::after(double seconds, Job fire) {
  const double delay = std::max(seconds, 0.0);
  // `after(-2)` is due at the current clock but records a delay of -2.
  auto entry = std::make_shared<Entry>(Entry{clock + delay, seconds, serial++, std::move(fire)});
  entries->push_back(entry);
  // This aliasing pointer shares ownership of the entry while pointing at its `live` flag; the
  // ticket keeps it only weakly.
  return std::make_unique<SteppedTicket>(std::shared_ptr<bool>(entry, &entry->live));
}

void SteppedTimeline::later(Seconds delay, Job job) {
  const double seconds = delay.count();
  entries->push_back(std::make_shared<Entry>(Entry{clock + std::max(seconds, 0.0), seconds, serial++, std::move(job)}));
}

std::shared_ptr<SteppedTimeline::Entry> SteppedTimeline::earliest() const {
  // This is allowed in a const method because `entries` is a pointer, and the vector it points to
  // can be changed.
  std::erase_if(*entries, [](const auto& e) { return !e->live; });
  auto next = std::min_element(entries->begin(), entries->end(), [](const auto& a, const auto& b) {
    return a->due != b->due ? a->due < b->due : a->serial < b->serial;
  });
  return next == entries->end() ? nullptr : *next;
}

// Time never moves backwards, even when `keepClock` left the clock ahead of a due time.
void SteppedTimeline::moveTo(double at) { clock = std::max(clock, at); }

void SteppedTimeline::advance(double seconds) {
  const double end = clock + std::max(seconds, 0.0);
  for (;;) {
    auto entry = earliest();
    // `earliest` is asked again on each pass, so timers set by a job that just ran are included.
    if (!entry || entry->due > end) break;
    std::erase(*entries, entry);
    moveTo(entry->due);
    // Clearing `live` before the job runs means a cancel made from inside the job does nothing,
    // and `pending` no longer counts this timer.
    entry->live = false;
    entry->fire();
  }
  // After all due timers have run, the clock lands exactly on `end`, even if the last timer was
  // due earlier.
  clock = end;
}

bool SteppedTimeline::runNext(bool keepClock) {
  auto entry = earliest();
  if (!entry) return false;
  std::erase(*entries, entry);
  if (!keepClock) moveTo(entry->due);
  entry->live = false;
  entry->fire();
  return true;
}

std::size_t SteppedTimeline::pending() const {
  // Counts without pruning; cancelled entries may still be in the list but are not counted.
  return std::size_t(std::count_if(entries->begin(), entries->end(), [](const auto& e) { return e->live; }));
}

double SteppedTimeline::nextDelay() const {
  auto entry = earliest();
  return entry ? entry->delay : -1;
}

}  // namespace seams
