#pragma once
// What the shell's in-process tests share: running the event loop until an
// answer has come, and finding a window by its id.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <functional>

namespace shelltest {

// Runs the event loop until `done` holds; the limit only guards against an
// answer that never comes back (the link's worker, the keyring, the daemon).
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The top-level widget whose id (object name) is `id`, if any.
inline QWidget* topLevel(const QString& id) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == id) return widget;
  return nullptr;
}

}  // namespace shelltest
