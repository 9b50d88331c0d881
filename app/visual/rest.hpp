#pragma once
// Whether the views stand still: no motion under way, nothing put off to
// the next turn of the event loop. What runs a motion says so here for as
// long as it runs; whoever must see the views at rest (the screens tour)
// asks, rather than guessing from the clock. A motion that ends by itself
// counts (a slide, a fade, a glide, an indicator that lingers, a wait
// before the next step of one); one that runs for as long as its view
// shows (a live figure) or a wait that holds a state up (a refusal that
// stands a few seconds) does not. Main thread only.

#include <QPointer>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "seams/timeline.hpp"

class QObject;
class QTimer;

namespace Rest {

// A motion under way, from its making until it is dropped or reset.
// `mover` is what moves (the view, for a finding to name; it may go first),
// `what` a word for it where no object moves.
class Underway {
 public:
  Underway() = default;
  explicit Underway(const QObject* mover, const char* what = nullptr);
  Underway(Underway&& other) noexcept : id(std::exchange(other.id, 0)) {}
  Underway& operator=(Underway&& other) noexcept;
  Underway(const Underway&) = delete;
  Underway& operator=(const Underway&) = delete;
  ~Underway() { reset(); }
  void reset();
  explicit operator bool() const { return id != 0; }

 private:
  std::uint64_t id = 0;
};

// A motion that steps on a timer of its own is under way while the timer
// runs. Either may go first.
void framesOf(const QTimer* timer, const QObject* mover);

// `timeline.after(seconds, fire)` for the next step of a motion: under way
// until it has fired, or its ticket is cancelled or dropped.
std::unique_ptr<seams::Ticket> after(seams::Timeline& timeline, double seconds, const QObject* mover, seams::Job fire,
                                     const char* what = nullptr);

// One motion under way now.
struct Moving {
  // Null once the object has gone, or where none was given.
  QPointer<const QObject> mover;
  const char* what = nullptr;
};

// Every motion under way now; none at rest.
std::vector<Moving> moving();

}  // namespace Rest
