#pragma once
// When a scroll indicator shows. Like the desktop's overlay scrollers, it
// shows only while its content moves (and a moment after), or while the
// pointer is on it or drags it; at rest it is hidden, and content that
// fits shows none at all.

#include <optional>

class ScrollerRest {
 public:
  // Seconds it stays after the last move (or after the pointer leaves it).
  static constexpr double linger = 1.0;

  // The content is longer than its view (or no longer is).
  void setScrollable(bool scrollable);
  // The content moved at `now`: a scroll, a drag, a key.
  void moved(double now);
  // The pointer is on the indicator or drags it; letting go at `now` counts
  // as a move, so it stays a moment before it goes.
  void setHeld(bool held, double now);

  bool shown(double now) const;
  // When it hides by time alone, if it shows now and nothing holds it.
  std::optional<double> hidesAt(double now) const;

 private:
  bool scrollable_ = false;
  bool held_ = false;
  std::optional<double> moved_;
};
