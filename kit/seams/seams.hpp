#pragma once
// The seams through which the link and the models hand work to the
// program's event loop (Executor), and the older clock and scheduler that
// the app's delegate still takes (the rest read time and set timers on a
// seams::Timeline). The app plugs in its Qt event loop; tests a manual queue
// and a stepped timeline.

#include <chrono>
#include <functional>

namespace seams {

// A job handed to the model's thread.
using Job = std::function<void()>;

// Runs a job later on the model's (main) thread, in the order handed over.
// Contract: callable from any thread, the link's worker among them; never
// runs the job inline inside the call; keeps every job it accepts. Jobs
// handed over after the program starts shutting down may be dropped.
// Qt: [](seams::Job job) { QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection); }
using Executor = std::function<void(Job)>;

// Wall-clock time: overlay ages, the trouble window and the Wi-Fi cache are
// differences of two readings. May go backwards when the user sets the clock.
using Instant = std::chrono::system_clock::time_point;
using Clock = std::function<Instant()>;

// A length of time in seconds, as the model's constants are given.
using Seconds = std::chrono::duration<double>;

// Runs a job once on the model's thread after at least `delay` has passed on
// a monotonic clock. Called on the model's thread only. A job whose owner is
// gone must do nothing, so jobs hold their owner weakly; the scheduler need
// not cancel anything.
// Qt: [](seams::Seconds d, seams::Job job) {
//       QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(d), qApp, std::move(job)); }
using Scheduler = std::function<void(Seconds delay, Job job)>;

}  // namespace seams
