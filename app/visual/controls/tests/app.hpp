#pragma once
// One application object for the widget tests of this program.

#include <QApplication>

inline QApplication& testApp() {
  static int argc = 1;
  static char name[] = "visual_controls_tests";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}
