#pragma once
// Pictures a widget keeps between its paints (a card's blurred shadow and
// glow) spare a blur each time it is painted again, which is often while
// something moves over it or it moves. A long list scrolled through leaves
// hundreds of cards out of sight, each with the pictures of every look it
// last took, and a run of switches leaves each card with two looks: kept
// for good, they came to tens of megabytes. Once no keeper has painted for
// `rest` seconds (or one was hidden), those out of sight let go of all
// they keep, those in sight of all but what their last paint drew, and the
// blur's own kept layers go. Their pixels lie in mappings of their own
// (MappedPixels), which go back to the system as each picture is let go:
// no walk over the heap is needed, nor its lock held. A thousand cards
// letting go at once held the window's thread for some 60 ms: they let go
// a slice at a time, one slice a turn of the event loop.

#include <QPointer>
#include <QWidget>

#include "visual/animation.hpp"

namespace KeptAtRest {

// Seconds without a keeper's paint before the pictures are let go.
inline constexpr double rest = 1.0;
// The most keepers that let go on one turn of the event loop.
inline constexpr int slice = 64;

// A widget that keeps pictures between its paints. It tells painted() after
// each paint and hidden() when it hides; it leaves the watch when it goes.
class Keeper {
 public:
  Keeper() = default;
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;
  virtual ~Keeper();

  // Whether this keeper is among those whose pictures are let go at rest.
  bool watched() const;

 protected:
  // `self` (this keeper's widget) painted now on `timeline`'s clock.
  void painted(QWidget* self, Motion::Timeline& timeline);
  // `self` hid: out of sight, it lets go at the next rest.
  void hidden();
  // Lets go of every picture kept, or, `inSight`, of all but what the last
  // paint drew.
  virtual void letGo(bool inSight) = 0;

 private:
  friend struct Watch;
  QPointer<QWidget> widget_;
};

// How many keepers hold pictures now (those painted since they last let
// go of all of them).
int watchedCount();

}  // namespace KeptAtRest
