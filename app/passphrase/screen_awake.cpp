/*
 * Holds the desktop screen saver off through an asynchronous D-Bus Inhibit call and lets it go
 * with UnInhibit. Each hold is a shared Hold record kept by both this object and the reply
 * handler, so a late reply can still see whether release() already ran.
 */
#include "passphrase/screen_awake.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <optional>

namespace {

constexpr const char* service = "org.freedesktop.ScreenSaver";
constexpr const char* path = "/org/freedesktop/ScreenSaver";
constexpr const char* interface = "org.freedesktop.ScreenSaver";

void unInhibit(unsigned cookie) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("UnInhibit"));
  call << cookie;
  QDBusConnection::sessionBus().asyncCall(call);
}

}  // namespace

// One hold: its cookie once the service answers, and whether it was let go
// before that.
struct ScreenAwake::Hold {
  std::optional<unsigned> cookie;
  bool released = false;
};

ScreenAwake::ScreenAwake() = default;

ScreenAwake::~ScreenAwake() { release(); }

bool ScreenAwake::holding() const { return current != nullptr; }

bool ScreenAwake::answered() const { return current && current->cookie.has_value(); }

void ScreenAwake::hold() {
  // A second hold() while one is in force does nothing, so holds never stack.
  if (current) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  auto held = std::make_shared<Hold>();
  current = held;
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Inhibit"));
  call << QCoreApplication::applicationName() << QString::fromUtf8(reason);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [held](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    const QDBusPendingReply<unsigned> reply = *done;
    if (reply.isError()) return;
    // A release that came before this reply is undone here with the cookie just received; an error
    // reply leaves nothing to undo.
    if (held->released) {
      unInhibit(reply.value());
    } else {
      held->cookie = reply.value();
    }
  });
}

void ScreenAwake::release() {
  if (!current) return;
  // Setting the flag before dropping the record lets a still-pending reply uninhibit itself; the
  // reset lets a later hold() start afresh.
  current->released = true;
  if (current->cookie) unInhibit(*current->cookie);
  current.reset();
}
