/*
 * Keeps hand-stepped timers in a map ordered by due time, then by the order they were set, so
 * timers due at the same moment fire in setting order. Each ticket removes its own entry when
 * cancelled or destroyed.
 */
#include "fake_timeline.hpp"

#include <algorithm>

class FakeTicket final : public Timing::Ticket {
 public:
  FakeTicket(FakeTimeline& timeline, FakeTimeline::Key key) : timeline(timeline), key(key) {}
  ~FakeTicket() override { cancel(); }
  void cancel() override { timeline.timers.erase(key); }

 private:
  FakeTimeline& timeline;
  FakeTimeline::Key key;
};

std::unique_ptr<Timing::Ticket> FakeTimeline::after(double seconds, std::function<void()> fire) {
  const Key key{clock + std::max(seconds, 0.0), next++};
  timers.emplace(key, std::move(fire));
  return std::make_unique<FakeTicket>(*this, key);
}

void FakeTimeline::advanceTo(double until) {
  while (!timers.empty() && timers.begin()->first.due <= until + 1e-9) {
    auto first = timers.begin();
    clock = std::max(clock, first->first.due);
    // The timer is taken out of the map before it runs, so its callback can set or cancel other
    // timers.
    auto fire = std::move(first->second);
    timers.erase(first);
    fire();
  }
  clock = std::max(clock, until);
}
