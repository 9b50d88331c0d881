#include "seams/timeline.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

namespace seams {

namespace {

// 2001-01-01 00:00:00 UTC on the system clock.
constexpr std::chrono::seconds referenceEpoch(978307200);

Instant::duration span(double seconds) {
  return std::chrono::round<Instant::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

double Timeline::date() const {
  return std::chrono::duration<double>(wall().time_since_epoch() - referenceEpoch).count();
}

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
  explicit SteppedTicket(std::weak_ptr<bool> live) : live(std::move(live)) {}
  ~SteppedTicket() override { cancel(); }
  void cancel() override {
    if (auto flag = live.lock()) *flag = false;
  }

 private:
  std::weak_ptr<bool> live;
};

}  // namespace

SteppedTimeline::SteppedTimeline(double start, double date)
    : clock(start),
      wallAtZero(Instant(referenceEpoch) + span(date) - span(start)),
      entries(std::make_shared<std::vector<std::shared_ptr<Entry>>>()) {}

Instant SteppedTimeline::wall() const { return wallAtZero + span(clock); }

void SteppedTimeline::setWall(Instant at) { wallAtZero = at - span(clock); }

std::unique_ptr<Ticket> SteppedTimeline::after(double seconds, Job fire) {
  const double delay = std::max(seconds, 0.0);
  auto entry = std::make_shared<Entry>(Entry{clock + delay, seconds, serial++, std::move(fire)});
  entries->push_back(entry);
  return std::make_unique<SteppedTicket>(std::shared_ptr<bool>(entry, &entry->live));
}

void SteppedTimeline::later(Seconds delay, Job job) {
  const double seconds = delay.count();
  entries->push_back(std::make_shared<Entry>(Entry{clock + std::max(seconds, 0.0), seconds, serial++, std::move(job)}));
}

std::shared_ptr<SteppedTimeline::Entry> SteppedTimeline::earliest() const {
  std::erase_if(*entries, [](const auto& e) { return !e->live; });
  auto next = std::min_element(entries->begin(), entries->end(), [](const auto& a, const auto& b) {
    return a->due != b->due ? a->due < b->due : a->serial < b->serial;
  });
  return next == entries->end() ? nullptr : *next;
}

void SteppedTimeline::moveTo(double at) { clock = std::max(clock, at); }

void SteppedTimeline::advance(double seconds) {
  const double end = clock + std::max(seconds, 0.0);
  for (;;) {
    auto entry = earliest();
    if (!entry || entry->due > end) break;
    std::erase(*entries, entry);
    moveTo(entry->due);
    entry->live = false;
    entry->fire();
  }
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
  return std::size_t(std::count_if(entries->begin(), entries->end(), [](const auto& e) { return e->live; }));
}

double SteppedTimeline::nextDelay() const {
  auto entry = earliest();
  return entry ? entry->delay : -1;
}

Scheduler laterOn(Timeline& timeline) {
  return [&timeline](Seconds delay, Job job) { timeline.later(delay, std::move(job)); };
}

}  // namespace seams
