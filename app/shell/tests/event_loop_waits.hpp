#pragma once
// What the shell's in-process tests share: running the event loop until an
// answer has come, and finding a window by its id.

#include <QApplication>
#include <QWidget>

#include "visual/testing/event_loop_waits.hpp"

namespace shelltest {

using looptest::spinUntil;

// The top-level widget whose id (object name) is `id`, if any.
inline QWidget* topLevel(const QString& id) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == id) return widget;
  return nullptr;
}

}  // namespace shelltest
