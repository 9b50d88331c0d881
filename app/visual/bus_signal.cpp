#include "visual/bus_signal.hpp"

#include <string>

#include <unistd.h>

namespace BusSignal {

void standardError(std::string_view line) {
  // One write, so lines of concurrent writers never interleave.
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

bool follow(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
            const QString& name, QObject* receiver, const char* slot, std::string_view unseen,
            const std::function<void(std::string_view)>& errors) {
  // No bus, nothing to follow: a desktop without one is no fault, and the
  // app runs on as it does without the services it would hold.
  if (!bus.isConnected()) return false;
  if (bus.connect(service, path, interface, name, receiver, slot)) return true;
  if (errors)
    errors("bramblecot (bus): " + std::string(unseen) + ": cannot follow " + (interface + u'.' + name).toStdString() +
           " from " + service.toStdString() + "\n");
  return false;
}

}  // namespace BusSignal
