#include "visual/bus_signal.hpp"

#include <QDBusPendingCallWatcher>
#include <QStringList>

#include <string>

#include <unistd.h>

namespace BusSignal {

void standardError(std::string_view line) {
  // One write, so lines of concurrent writers never interleave.
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

namespace {

bool said(bool followed, std::string_view unseen, const QString& what,
          const std::function<void(std::string_view)>& errors) {
  if (!followed && errors) errors("bramblecot (bus): " + std::string(unseen) + ": " + what.toStdString() + "\n");
  return followed;
}

}  // namespace

bool follow(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
            const QString& name, QObject* receiver, const char* slot, std::string_view unseen,
            const std::function<void(std::string_view)>& errors) {
  // No bus, nothing to follow: a desktop without one is no fault, and the
  // app runs on as it does without the services it would hold.
  if (!bus.isConnected()) return false;
  return said(bus.connect(service, path, interface, name, receiver, slot), unseen,
              QStringLiteral("cannot follow ") + interface + u'.' + name + QStringLiteral(" from ") + service, errors);
}

bool followOwner(QDBusConnection& bus, const QString& service, QObject* receiver, const char* slot,
                 std::string_view unseen, const std::function<void(std::string_view)>& errors) {
  if (!bus.isConnected()) return false;
  // What QDBusServiceWatcher asks for, but with the answer kept: the bus
  // driver's signal, matched on its first argument, the name.
  const QString driver = QStringLiteral("org.freedesktop.DBus");
  return said(bus.connect(driver, QStringLiteral("/org/freedesktop/DBus"), driver, QStringLiteral("NameOwnerChanged"),
                          QStringList{service}, QString(), receiver, slot),
              unseen, QStringLiteral("cannot follow ") + driver + QStringLiteral(".NameOwnerChanged for ") + service,
              errors);
}

void subscribe(QDBusConnection& bus, const QDBusMessage& call, QObject* context, std::string_view unseen,
               const std::function<void(std::string_view)>& errors) {
  if (!bus.isConnected()) return;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [watcher, call, unseen = std::string(unseen), errors] {
                     watcher->deleteLater();
                     const QDBusMessage reply = watcher->reply();
                     if (reply.type() != QDBusMessage::ErrorMessage) return;
                     // Not there at all is a system without the service, not a fault.
                     const QString name = reply.errorName();
                     if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                         name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
                         name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
                       return;
                     // The error's name is bus-checked, letters, digits, dots and
                     // underscores; its message is the service's and is left out.
                     said(false, unseen,
                          call.service() + QStringLiteral(" refused ") + call.interface() + u'.' + call.member() +
                              QStringLiteral(": ") + name,
                          errors);
                   });
}

}  // namespace BusSignal
