#pragma once
// One application object for the widget tests of this program.

#include <QApplication>

inline QApplication& testApp() {
  static int argc = 1;
  static char name[] = "visual_controls_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down among other statics at exit crashes.
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}
