#pragma once
// What the control-plane tests share: running the event loop until an
// answer has come back from the test server.

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace planetest {

// Runs the event loop until `done` holds; the limit only guards against an
// answer that never comes, it is no timer of the code under test.
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// A QCoreApplication for the whole test program, made on first use.
inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "plane-tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

}  // namespace planetest
