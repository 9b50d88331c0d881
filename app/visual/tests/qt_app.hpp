#pragma once
// One QApplication for the tests that need fonts, widgets or the clipboard.

#include <QApplication>

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "visual_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}
