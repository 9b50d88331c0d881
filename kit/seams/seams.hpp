#pragma once
// The seam through which the link and the models hand work to the
// program's event loop (Executor), and the time types that the timeline
// (seams/timeline.hpp) reads and waits in. The app plugs in its Qt event
// loop; tests a manual queue and a stepped timeline.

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

// A length of time in seconds, as the model's constants are given.
using Seconds = std::chrono::duration<double>;

}  // namespace seams
