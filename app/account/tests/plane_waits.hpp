#pragma once
// What the control-plane tests share: running the event loop until an
// answer has come back from the test server, and what came back.

#include <optional>

#include <QCoreApplication>

#include "account/plane_transport.hpp"
#include "visual/testing/event_loop_waits.hpp"

namespace planetest {

using looptest::spinUntil;

// What one request came back with: whether its completion ran, and with what.
struct Outcome {
  bool came = false;
  std::optional<PlaneAnswered> answered;
};

// A QCoreApplication for the whole test program, made on first use.
inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "plane-tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

}  // namespace planetest
