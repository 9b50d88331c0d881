#pragma once
// A timeline stepped by hand: timers fire in due order as time is advanced.

#include "controls/timing.hpp"

#include <map>
#include <memory>

class FakeTimeline final : public Timing::Timeline {
 public:
  double now() const override { return clock; }
  std::unique_ptr<Timing::Ticket> after(double seconds, std::function<void()> fire) override;

  // Moves the clock to `until`, firing every timer due by then, in order.
  void advanceTo(double until);
  void advance(double seconds) { advanceTo(clock + seconds); }
  std::size_t pendingCount() const { return timers.size(); }

 private:
  struct Key {
    double due;
    unsigned long order;
    bool operator<(const Key& other) const {
      return due != other.due ? due < other.due : order < other.order;
    }
  };
  double clock = 0;
  unsigned long next = 0;
  std::map<Key, std::function<void()>> timers;
  friend class FakeTicket;
};
