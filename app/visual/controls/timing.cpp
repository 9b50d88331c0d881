/*
 * Runs the controls' timed steps on Qt's event loop: after() starts a single-shot precise QTimer
 * that deletes itself once it fires, and returns a ticket that can drop it first. Task works on
 * any Timeline, holding one pending ticket and one continuation that wait() sets and that either
 * the timer or cancel() runs.
 */
#include "timing.hpp"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace Timing {

namespace {

class TimerTicket final : public Ticket {
 public:
  explicit TimerTicket(QTimer* timer) : timer(timer) {}
  ~TimerTicket() override { cancel(); }
  void cancel() override {
    if (timer) timer->deleteLater();
    timer.clear();
  }

 private:
  // QPointer turns null once the timer has deleted itself, so cancelling after it fired touches
  // nothing.
  QPointer<QTimer> timer;
};

class EventLoopTimeline final : public Timeline {
 public:
  EventLoopTimeline() { clock.start(); }
  double now() const override { return static_cast<double>(clock.nsecsElapsed()) / 1e9; }
  std::unique_ptr<Ticket> after(double seconds, std::function<void()> fire) override {
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fire = std::move(fire)] {
      timer->deleteLater();
      fire();
    });
    // Rounded up to whole milliseconds so a wait never ends early: 0.0012 s starts a 2 ms timer,
    // and a negative delay starts a 0 ms one.
    timer->start(static_cast<int>(std::ceil(std::max(seconds, 0.0) * 1000)));
    return std::make_unique<TimerTicket>(timer);
  }

 private:
  QElapsedTimer clock;
};

}  // namespace

Timeline& eventLoop() {
  static EventLoopTimeline timeline;
  return timeline;
}

void Task::wait(double seconds, std::function<void()> then) {
  if (stopped) {
    then();
    return;
  }
  resume = std::move(then);
  pending = timeline.after(seconds, [this] {
    pending.reset();
    // Moved out before running, so a continuation that calls wait() again keeps the new
    // continuation it sets.
    auto next = std::move(resume);
    resume = nullptr;
    if (next) next();
  });
}

void Task::cancel() {
  if (stopped) return;
  stopped = true;
  if (pending) pending->cancel();
  pending.reset();
  auto next = std::move(resume);
  resume = nullptr;
  if (next) next();
}

}  // namespace Timing
