/*
 * Decides when a scroll indicator shows, from a scrollable flag, a held flag and the time of the
 * last move.
 */
#include "visual/scroller_rest.hpp"

void ScrollerRest::setScrollable(bool scrollable) { scrollable_ = scrollable; }

void ScrollerRest::moved(double now) { moved_ = now; }

void ScrollerRest::setHeld(bool held, double now) {
  if (held_ && !held) moved_ = now;
  held_ = held;
}

bool ScrollerRest::shown(double now) const {
  if (!scrollable_) return false;
  // For example, a move at 3.0 keeps it shown until 4.0.
  return held_ || (moved_ && now < *moved_ + linger);
}

std::optional<double> ScrollerRest::hidesAt(double now) const {
  if (!shown(now) || held_) return std::nullopt;
  return *moved_ + linger;
}
