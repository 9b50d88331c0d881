/*
 * Marks the session as ending from three sources: Qt's commitDataRequest, logind's
 * PrepareForShutdown(true) on the system bus, and, on demand through ask, the State property of
 * this session in logind reading "closing". The flag only ever goes from false to true. ask chains
 * two asynchronous calls, GetSession and then Properties.Get, each bounded by askWait, and runs
 * its callback once on every path: at once when the flag is already set or there is no system bus,
 * otherwise after the second reply, or after the first one fails.
 */
#include "shell/session_watch.hpp"

#include "visual/bus_signal.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSessionManager>

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

}  // namespace

SessionWatch::SessionWatch(QObject* parent) : QObject(parent) {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::commitDataRequest, this, &SessionWatch::commitData);
  }
  QDBusConnection bus = QDBusConnection::systemBus();
  // Without a system bus, only Qt's session manager can set the flag.
  if (!bus.isConnected()) return;
  BusSignal::follow(bus, service, managerPath, managerInterface, QStringLiteral("PrepareForShutdown"), this,
                    SLOT(prepareForShutdown(bool)), "the system's shutdown goes unseen");
}

void SessionWatch::prepareForShutdown(bool starting) {
  // A false argument leaves the flag as it is, so a shutdown once announced stays counted even if
  // it is called off.
  if (starting) ending_ = true;
}

void SessionWatch::commitData(QSessionManager&) { ending_ = true; }

void SessionWatch::ask(std::function<void()> then) {
  QDBusConnection bus = QDBusConnection::systemBus();
  // An ending already known needs no question, and with no bus there is nobody to ask.
  if (ending_ || !bus.isConnected()) {
    then();
    return;
  }
  // "auto": the caller's own session, or the user's graphical one when the
  // app runs outside any. Looked up now, so a signal that comes early in
  // the run does not find the answer still on its way.
  QDBusMessage call = QDBusMessage::createMethodCall(service, managerPath, managerInterface,
                                                     QStringLiteral("GetSession"));
  call << QStringLiteral("auto");
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, askWait), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, then = std::move(then)](QDBusPendingCallWatcher* done) {
            // The watcher goes once this slot returns, since it is still in use while its signal
            // is delivered.
            done->deleteLater();
            QDBusPendingReply<QDBusObjectPath> reply = *done;
            // An error or a time-out from GetSession skips the state question, and the quit goes
            // on as if the session were not closing.
            if (!reply.isValid()) return then();
            askState(reply.value().path(), then);
          });
}

void SessionWatch::askState(const QString& session, std::function<void()> then) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      service, session, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("State");
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call, askWait), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, then = std::move(then)](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            QDBusPendingReply<QDBusVariant> reply = *done;
            // Only "closing" sets the flag; any other state, or a failed reply, leaves it
            // unchanged, and then runs either way.
            if (reply.isValid() && reply.value().variant().toString() == QLatin1String("closing")) ending_ = true;
            then();
          });
}
