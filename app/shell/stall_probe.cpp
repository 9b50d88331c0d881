#include "shell/stall_probe.hpp"

#include <time.h>

namespace {

// A shot every 5 ms: a step of the loop that holds it for longer shows as
// a late shot, and the step's own CPU time as the CPU gone by since the
// shot before, whatever else the machine runs.
constexpr std::chrono::milliseconds every{5};

std::chrono::nanoseconds threadCpu() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

double milliseconds(std::chrono::nanoseconds span) { return std::chrono::duration<double, std::milli>(span).count(); }

}  // namespace

StallProbe::StallProbe(const QString& path, QObject* parent) : QObject(parent), file(path) {
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
  last = written = std::chrono::steady_clock::now();
  lastCpu = threadCpu();
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(every);
  connect(&timer, &QTimer::timeout, this, [this] { shot(); });
  timer.start();
}

void StallProbe::shot() {
  const auto now = std::chrono::steady_clock::now();
  const std::chrono::nanoseconds cpu = threadCpu();
  latest = std::max(latest, milliseconds(now - last - every));
  busiest = std::max(busiest, milliseconds(cpu - lastCpu));
  last = now;
  lastCpu = cpu;
  if (now - written < std::chrono::seconds(1)) return;
  written = now;
  const double at = std::chrono::duration<double>(now.time_since_epoch()).count();
  file.write(QStringLiteral("%1 %2 %3\n").arg(at, 0, 'f', 3).arg(latest, 0, 'f', 1).arg(busiest, 0, 'f', 1).toUtf8());
  latest = busiest = 0;
}
