#include "visual/kept_at_rest.hpp"

#include <memory>
#include <set>
#include <vector>

#include "visual/blur.hpp"

namespace KeptAtRest {

namespace {

// Whether any of `widget` lies inside its window's area and every
// ancestor's: a card scrolled out of its list's view lies outside the
// view's.
bool inSight(const QWidget* widget) {
  if (!widget->isVisible()) return false;
  QRect area = widget->rect();
  for (const QWidget* at = widget; !at->isWindow() && at->parentWidget(); at = at->parentWidget()) {
    area = area.translated(at->pos()) & at->parentWidget()->rect();
    if (area.isEmpty()) return false;
  }
  return true;
}

}  // namespace

// The keepers holding pictures, the one wait for the rest after the latest
// paint, on the timeline that paint ran on, and the keepers still to let go
// in the rest under way, with the wait for its next slice.
struct Watch {
  std::set<Keeper*> keepers;
  Motion::Timeline* timeline = nullptr;
  std::unique_ptr<Motion::Ticket> waiting;
  double latest = 0;
  std::set<Keeper*> pending;
  std::unique_ptr<Motion::Ticket> nextSlice;

  static Watch& one() {
    static Watch watch;
    return watch;
  }

  void arm(double wait) {
    waiting = timeline->after(wait, [this] { rested(); });
  }

  void rested() {
    // A millisecond short counts as rested: a wait for less could come due
    // at the same instant on a clock that far from its start.
    const double quiet = timeline->now() - latest;
    if (quiet < rest - 0.001) return arm(rest - quiet);
    waiting.reset();
    pending = keepers;
    letGoSlice();
  }

  // Whether it is in sight is asked as its turn comes: the list may have
  // moved since the rest began.
  void letGoSlice() {
    for (int n = 0; n < slice && !pending.empty(); ++n) {
      Keeper* keeper = *pending.begin();
      pending.erase(pending.begin());
      const QWidget* widget = keeper->widget_;
      const bool seen = widget && inSight(widget);
      keeper->letGo(seen);
      if (!seen) keepers.erase(keeper);
    }
    if (!pending.empty()) {
      // Whatever else waits (a paint, a key, a status) comes first.
      nextSlice = timeline->after(0, [this] { letGoSlice(); });
      return;
    }
    nextSlice.reset();
    Blur::forgetKept();
  }

  // No rest is under way any more.
  void stop() {
    waiting.reset();
    nextSlice.reset();
    pending.clear();
  }
};

Keeper::~Keeper() {
  Watch& watch = Watch::one();
  watch.keepers.erase(this);
  watch.pending.erase(this);
  if (watch.keepers.empty()) {
    // The timeline may go with the last keeper (a test's, the gallery's).
    watch.stop();
    watch.timeline = nullptr;
  }
}

bool Keeper::watched() const { return Watch::one().keepers.contains(const_cast<Keeper*>(this)); }

void Keeper::painted(QWidget* self, Motion::Timeline& timeline) {
  Watch& watch = Watch::one();
  widget_ = self;
  watch.keepers.insert(this);
  // Painted again, it keeps what it drew until the next rest.
  watch.pending.erase(this);
  if (watch.timeline != &timeline) {
    watch.stop();
    watch.timeline = &timeline;
  }
  watch.latest = timeline.now();
  if (!watch.waiting) watch.arm(rest);
}

void Keeper::hidden() {
  Watch& watch = Watch::one();
  if (!watch.keepers.contains(this) || !watch.timeline || watch.waiting) return;
  watch.arm(rest);
}

int watchedCount() { return int(Watch::one().keepers.size()); }

}  // namespace KeptAtRest
