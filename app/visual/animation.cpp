/*
 * Implements the Motion kit: an event-loop Timeline built on QTimer and a QElapsedTimer, the
 * Bézier and spring curves, the Curve and Tween that turn elapsed seconds into progress and value,
 * and the task runs that schedule waits. Each timer the timeline hands out is wrapped in a ticket
 * whose cancel stops and deletes it. Step::wait asks the run's Timeline for such tickets and keeps
 * them in the shared Run. TaskRunner::cancel or abandon marks that Run cancelled and cancels every
 * ticket, and cancel also runs the hurried continuations. Tween::set reads the current value
 * before retargeting, so a new animation starts from wherever the old one stood.
 */
#include "visual/animation.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace Motion {

// ---- time -------------------------------------------------------------

namespace {

class QtTicket final : public Ticket {
 public:
  explicit QtTicket(QTimer* timer) : timer(timer) {}
  // Destroying a ticket cancels its timer, so dropping the unique_ptr that after() or every()
  // returned is enough to stop it.
  ~QtTicket() override { cancel(); }
  void cancel() override {
    if (timer) {
      timer->stop();
      timer->deleteLater();
    }
    timer = nullptr;
  }

 private:
  // A QPointer goes null once the timer is deleted, so cancelling a single-shot that already fired
  // and deleted itself does nothing.
  QPointer<QTimer> timer;
};

class EventLoopTimeline final : public Timeline {
 public:
  EventLoopTimeline() { started.start(); }
  // Steady elapsed time scaled by the pace: with a pace of 2, 1.5 s of real time reads as 3.0.
  double now() const override { return eventLoopPace() * double(started.nsecsElapsed()) / 1e9; }
  seams::Instant wall() const override { return std::chrono::system_clock::now(); }
  std::unique_ptr<Ticket> after(double seconds, std::function<void()> fire) override {
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // The timer is the connection's context, so the slot dies with it; it deletes itself after
    // firing, and the ticket's QPointer then sees null.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fire = std::move(fire)] {
      timer->deleteLater();
      fire();
    });
    // Negative delays clamp to 0, and the rest round up to whole milliseconds: 0.0101 s waits 11
    // ms.
    timer->start(int(std::ceil(std::max(seconds, 0.0) * 1000.0)));
    return std::make_unique<QtTicket>(timer);
  }
  // One repeating timer, coarse, so the system may fold its wakeups into
  // others'.
  std::unique_ptr<Ticket> every(double seconds, std::function<void()> fire) override {
    auto* timer = new QTimer();
    timer->setTimerType(Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, std::move(fire));
    // A floor of 1 ms keeps a zero or negative period from spinning: 0 s repeats every 1 ms.
    timer->start(int(std::ceil(std::max(seconds, 0.001) * 1000.0)));
    return std::make_unique<QtTicket>(timer);
  }
  void later(seams::Seconds delay, seams::Job job) override {
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object there is no loop to run the job, so it is dropped.
    if (!app) return;
    QTimer::singleShot(milliseconds(delay), app, std::move(job));
  }
  // Qt's coarse timers keep within 5 % and move their wakeups onto shared
  // moments of the second, where the beat's coarse timer wakes too.
  void laterAbout(seams::Seconds delay, seams::Job job) override {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QTimer::singleShot(milliseconds(delay), Qt::CoarseTimer, app, std::move(job));
  }

 private:
  static std::chrono::milliseconds milliseconds(seams::Seconds delay) {
    // Rounds up and clamps at zero: 2.3 ms becomes 3 ms, and −5 ms becomes 0.
    return std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, seams::Seconds(0)));
  }

  QElapsedTimer started;
};

}  // namespace

Timeline& eventLoop() {
  static EventLoopTimeline timeline;
  return timeline;
}

// ---- curves ------------------------------------------------------------

double Bezier::value(double x) const {
  // The negated comparison also sends NaN to 0.
  if (!(x > 0)) return 0;
  if (x >= 1) return 1;
  // Bernstein form of one coordinate of the curve at parameter t.
  auto coord = [](double t, double p1, double p2) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
  };
  auto slope = [](double t, double p1, double p2) {
    const double u = 1 - t;
    return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
  };
  // Newton's method first, bisection where the slope flattens out.
  double t = x;
  for (int i = 0; i < 8; ++i) {
    const double error = coord(t, x1, x2) - x;
    if (std::abs(error) < 1e-9) return coord(t, y1, y2);
    const double d = slope(t, x1, x2);
    // A near-flat slope would send the Newton step far outside [0, 1], so bisection takes over.
    if (std::abs(d) < 1e-6) break;
    t -= error / d;
  }
  // Bisection from t = x treats the x coordinate as rising with t; 60 halvings narrow [lo, hi]
  // past double precision.
  double lo = 0, hi = 1;
  t = x;
  for (int i = 0; i < 60; ++i) {
    const double value = coord(t, x1, x2);
    if (std::abs(value - x) < 1e-12) break;
    (value < x ? lo : hi) = t;
    t = (lo + hi) / 2;
  }
  return coord(t, y1, y2);
}

double Spring::value(double t) const {
  // Before the start the spring sits at 0; a non-positive response snaps straight to the target.
  if (!(t > 0)) return 0;
  if (!(response > 0)) return 1;
  const double w0 = 2 * std::numbers::pi / response;
  const double z = std::max(damping, 0.0);
  // Underdamped case, a decaying swing at the damped frequency wd: response 1 and damping 0.5 give
  // w0 ≈ 6.283 and wd ≈ 5.441.
  if (z < 1) {
    const double wd = w0 * std::sqrt(1 - z * z);
    return 1 - std::exp(-z * w0 * t) * (std::cos(wd * t) + (z * w0 / wd) * std::sin(wd * t));
  }
  if (z == 1) return 1 - std::exp(-w0 * t) * (1 + w0 * t);
  // Overdamped case: two real negative roots, r1 the slower and r2 the faster.
  const double root = std::sqrt(z * z - 1);
  const double r1 = -w0 * (z - root), r2 = -w0 * (z + root);
  // x(0) = 0 and x'(0) = 0 for the offset from the target.
  const double c2 = r1 / (r2 - r1), c1 = -1 - c2;
  return 1 + c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

double Spring::settling() const {
  if (!(response > 0)) return 0;
  const double w0 = 2 * std::numbers::pi / response;
  const double z = std::max(damping, 0.0);
  // The envelope exp(−rate·t) falls to 0.001 at t = ln(1000)/rate.
  const double tolerance = std::log(1000.0);
  double rate;
  if (z <= 0) return 3600;  // an undamped spring never settles; cap it
  if (z < 1) {
    rate = z * w0;
  } else if (z == 1) {
    rate = w0 * 0.7;  // (1 + w0 t) slows the pure exponential
  } else {
    // The slower of the two overdamped roots sets the decay.
    rate = w0 * (z - std::sqrt(z * z - 1));
  }
  // First guess: response 1 and damping 0.5 give a rate of about 3.14, so t ≈ 6.908 / 3.14 ≈ 2.2
  // s.
  double t = tolerance / rate;
  // Step until the envelope actually stays inside the tolerance.
  const double step = response / 40;
  // Samples one whole response past t in steps of response/40, and moves t on a step whenever a
  // sample strays more than 0.001; it gives up after 4000 steps, which is 100 responses.
  for (int i = 0; i < 4000; ++i) {
    bool inside = true;
    for (double u = t; u < t + response; u += step) {
      if (std::abs(value(u) - 1) > 0.001) {
        inside = false;
        break;
      }
    }
    if (inside) return t;
    t += step;
  }
  return t;
}

Curve Curve::spring(double response, double damping) { return Curve(Spring{response, damping}); }

Curve Curve::delayed(double seconds) const {
  Curve c = *this;
  // Delays add and negative ones are ignored: delayed(0.1).delayed(0.2) waits 0.3 s.
  c.wait += std::max(seconds, 0.0);
  return c;
}

double Curve::progress(double elapsed) const {
  const double t = elapsed - wait;
  if (!(t > 0)) return 0;
  // Snapping to exactly 1 once settled ends the spring on its target rather than a hair off it.
  if (springy) return t >= springy->settling() ? 1 : springy->value(t);
  // A zero or negative length finishes at once.
  if (!(length > 0) || t >= length) return 1;
  return timed->value(t / length);
}

double Curve::total() const { return wait + (springy ? springy->settling() : std::max(length, 0.0)); }

void Tween::jump(double value) {
  from = to = value;
  curve.reset();
}

void Tween::set(double target, double now, std::optional<Curve> next) {
  if (!next) {
    jump(target);
    return;
  }
  // The value is taken before the curve is replaced, so retargeting midway continues from where it
  // stands: at 5 on a run from 0 to 10, set(20) animates from 5 to 20.
  from = value(now);
  to = target;
  start = now;
  curve = next;
}

double Tween::value(double now) const {
  // With no curve the value rests on the target.
  if (!curve) return to;
  const double p = curve->progress(now - start);
  return from + (to - from) * p;
}

bool Tween::running(double now) const { return curve && now - start < curve->total(); }

std::optional<double> Tween::doneAt() const {
  if (!curve) return std::nullopt;
  return start + curve->total();
}

// ---- tasks -------------------------------------------------------------

struct Step::Run {
  Timeline* timeline;
  bool cancelled = false;
  // Timers still set, by wait id. Fired ones are dropped at the next wait
  // (not from inside their own firing), so a looping task holds only the
  // timers it is waiting on.
  std::vector<std::pair<unsigned long, std::unique_ptr<Ticket>>> tickets;
  std::vector<unsigned long> fired;
  // Continuations to run at once should the run be cancelled.
  std::vector<std::pair<unsigned long, std::function<void()>>> hurried;
  // Hands out the wait ids, each one unique within the run.
  unsigned long serial = 0;
};

void Step::wait(double seconds, std::function<void()> then, OnCancel onCancel) const {
  // Once the run is cancelled, a hurried wait runs its continuation straight away and a stopping
  // one does nothing.
  if (run->cancelled) {
    if (onCancel == OnCancel::hurry) then();
    return;
  }
  if (!run->fired.empty()) {
    // Erasing drops the fired tickets' unique_ptrs; their timers have already deleted themselves,
    // so the cancel finds nothing to stop.
    std::erase_if(run->tickets, [this](const auto& entry) {
      return std::find(run->fired.begin(), run->fired.end(), entry.first) != run->fired.end();
    });
    run->fired.clear();
  }
  // The timer callback holds only a weak pointer, so it owns no part of the run and returns once
  // the run is gone or cancelled.
  std::weak_ptr<Run> weak = run;
  const unsigned long id = run->serial++;
  auto ticket = run->timeline->after(seconds, [weak, then, id]() {
    auto live = weak.lock();
    if (!live || live->cancelled) return;
    // Running now: a later cancel must not run it a second time.
    std::erase_if(live->hurried, [id](const auto& entry) { return entry.first == id; });
    live->fired.push_back(id);
    then();
  });
  // A copy of the continuation is kept so that cancel() can run it in place of the timer.
  if (onCancel == OnCancel::hurry) run->hurried.emplace_back(id, then);
  run->tickets.emplace_back(id, std::move(ticket));
}

bool Step::cancelled() const { return run->cancelled; }

void TaskRunner::start(const std::function<void(Step)>& body) {
  // The previous run's hurried continuations run before the new body starts.
  cancel();
  current = std::make_shared<Step::Run>();
  current->timeline = &timeline;
  body(Step(current));
}

void TaskRunner::cancel() {
  if (!current) return;
  // Taking the run out first means a hurried continuation that calls cancel() finds nothing to
  // cancel, and one that calls start() begins a fresh run untouched by this loop.
  auto run = std::move(current);
  current.reset();
  run->cancelled = true;
  for (auto& ticket : run->tickets) ticket.second->cancel();
  // The continuations are moved out before they are called, so each runs only once.
  auto hurried = std::move(run->hurried);
  run->hurried.clear();
  for (auto& entry : hurried) entry.second();
}

void TaskRunner::abandon() {
  if (!current) return;
  current->cancelled = true;
  // Clearing the hurried list before the tickets are cancelled means no continuation runs.
  current->hurried.clear();
  for (auto& ticket : current->tickets) ticket.second->cancel();
  current.reset();
}

}  // namespace Motion
