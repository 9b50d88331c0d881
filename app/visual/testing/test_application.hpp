#pragma once
// The one application object of a widget test program: made on first use,
// whichever test file asks first, and never destroyed (tearing Qt down among
// other statics at exit crashes).

#include <QApplication>

#include <cerrno>

namespace looptest {

inline QApplication& testApp() {
  if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance())) return *made;
  static int argc = 1;
  // The program's own name, as its main would pass it.
  static char* argv[] = {program_invocation_name, nullptr};
  return *new QApplication(argc, argv);
}

}  // namespace looptest
