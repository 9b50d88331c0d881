/*
 * Sends one asynchronous GetServerInformation call to the notification service, then turns only
 * whether it failed into lines for `errors` and runs `answered`; the reply's content is never
 * read.
 */
#include "shell/notify_permission.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

void NotifyPermission::ask(const QDBusConnection& bus, std::function<void(std::string_view line)> errors,
                           std::function<void()> answered) {
  const QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                     QStringLiteral("/org/freedesktop/Notifications"),
                                     QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation"));
  QDBusConnection connection(bus);
  auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [errors = std::move(errors), answered = std::move(answered)](QDBusPendingCallWatcher* done) {
                     // Nothing else owns the watcher, so deleteLater frees it once this slot
                     // returns.
                     done->deleteLater();
                     if (done->isError() && errors) {
                       errors(notAllowed);
                       // ServiceUnknown means no server is there, which only counts as not
                       // allowed; any other error also says the asking failed.
                       if (done->error().type() != QDBusError::ServiceUnknown) errors(askingFailed);
                     }
                     if (answered) answered();
                   });
}
