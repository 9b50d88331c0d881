#pragma once
// Running the event loop in a test until an answer has come back from
// somewhere the test does not step by hand: another process (a daemon, a
// stand-in on the session bus, the keyring) or a worker thread of the code.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace looptest {

// Runs the event loop until `done` holds; false when `limitMs` passes first.
// The limit only guards against an answer that never comes. The loop sleeps
// between events instead of spinning, so a loaded machine is not made
// slower by the wait itself; a 20 ms beat looks again at what a thread may
// have changed without posting an event.
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 20'000) {
  QElapsedTimer timer;
  timer.start();
  QTimer beat;
  beat.start(20);
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace looptest
