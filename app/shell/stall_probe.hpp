#pragma once
// How long the main thread is held, seen from inside the event loop, for
// benchmarks that drive the real app: a fine timer notes how late each of
// its shots comes and how much of the thread's own CPU time went by since
// the last one, and once a second appends the longest of each to a file.
// Only harness mode starts it (BRAMBLECOT_STALL_LOG names the file); a file
// it cannot open leaves it idle.

#include <QFile>
#include <QObject>
#include <QTimer>

#include <chrono>

class StallProbe : public QObject {
 public:
  // Each line: the steady clock's seconds (CLOCK_MONOTONIC, as a driver
  // outside reads it), then the longest lateness and the most main-thread
  // CPU time between two shots in the second before, in milliseconds.
  StallProbe(const QString& path, QObject* parent);

 private:
  void shot();

  QFile file;
  QTimer timer;
  std::chrono::steady_clock::time_point last;
  std::chrono::nanoseconds lastCpu{};
  std::chrono::steady_clock::time_point written;
  double latest = 0;
  double busiest = 0;
};
