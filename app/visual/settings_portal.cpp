#include "visual/settings_portal.hpp"

#include "visual/bus_signal.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>

#include <memory>
#include <utility>

namespace {

// The keys followed, by namespace.
const std::pair<const char*, const char*> followed[] = {
    {PortalValues::appearance, "reduced-motion"},
    {PortalValues::appearance, "contrast"},
    {PortalValues::appearance, "color-scheme"},
    {PortalValues::gnomeInterface, "enable-animations"},
};

// A value out of its variants. Read answers a variant inside a variant
// (as xdg-desktop-portal has always done, Debian 12's 1.16 among them);
// ReadOne, ReadAll and SettingChanged give one.
QVariant bare(QVariant value) {
  while (value.metaType() == QMetaType::fromType<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  return value;
}

// Errors that say no portal is there to answer (none runs, none could be
// started, or it did not answer in time): asking it another way is no use.
bool nobodyThere(const QDBusMessage& reply) {
  const QString name = reply.errorName();
  return name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn.")) ||
         QStringList{QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                     QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
                     QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                     QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
                     QStringLiteral("org.freedesktop.DBus.Error.TimedOut"),
                     QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                     QStringLiteral("org.freedesktop.DBus.Error.NoServer")}
             .contains(name);
}

QDBusMessage call(const QString& method) {
  return QDBusMessage::createMethodCall(QLatin1String(SettingsPortal::service), QLatin1String(SettingsPortal::path),
                                        QLatin1String(SettingsPortal::interface), method);
}

// ReadAll's answer, a{sa{sv}}: namespace → key → value.
PortalValues readAllAnswer(const QDBusMessage& reply) {
  PortalValues read;
  const QVariant first = reply.arguments().value(0);
  if (first.metaType() != QMetaType::fromType<QDBusArgument>()) return read;
  const QDBusArgument all = first.value<QDBusArgument>();
  if (all.currentSignature() != QLatin1String("a{sa{sv}}")) return read;
  all.beginMap();
  while (!all.atEnd()) {
    QString space;
    QVariantMap keys;
    all.beginMapEntry();
    all >> space >> keys;
    all.endMapEntry();
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) read.take(space, it.key(), bare(it.value()));
  }
  all.endMap();
  return read;
}

}  // namespace

struct SettingsPortal::Gathering {
  unsigned round;
  int left;
  PortalValues read;
};

SettingsPortal::SettingsPortal(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus(bus) {
  if (!this->bus.isConnected()) {
    done = true;
    return;
  }
  // Qt D-Bus matches the slot's parameters to the signal by their type
  // names, and QDBusVariant's name is known only once the type has been
  // registered: until something else in the program happened to use it,
  // the signal went unfollowed.
  qRegisterMetaType<QDBusVariant>();
  // Followed before the first read, so no change falls between the two.
  BusSignal::follow(this->bus, QLatin1String(service), QLatin1String(path), QLatin1String(interface),
                    QStringLiteral("SettingChanged"), this, SLOT(settingChanged(QString, QString, QDBusVariant)),
                    "changes to the desktop's settings go unseen");
  BusSignal::followOwner(this->bus, QLatin1String(service), this, SLOT(ownerChanged(QString, QString, QString)),
                         "a settings portal that starts or stops goes unseen");
  readAll();
}

void SettingsPortal::ownerChanged(const QString&, const QString&, const QString& newOwner) {
  if (!newOwner.isEmpty()) {
    readAll();
    return;
  }
  ++round;
  replace({});
  settle();
}

void SettingsPortal::readAll() {
  QDBusMessage message = call(QStringLiteral("ReadAll"));
  message << QStringList{QLatin1String(PortalValues::appearance), QLatin1String(PortalValues::gnomeInterface)};
  auto* watch = new QDBusPendingCallWatcher(bus.asyncCall(message, answerWithinMs), this);
  connect(watch, &QDBusPendingCallWatcher::finished, this, [this, watch, asked = round] {
    watch->deleteLater();
    if (asked != round) return;
    const QDBusMessage reply = watch->reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
      if (!nobodyThere(reply)) {
        readEach(asked);
        return;
      }
      replace({});
    } else {
      replace(readAllAnswer(reply));
    }
    settle();
  });
}

void SettingsPortal::readEach(unsigned asked) {
  auto gathering = std::make_shared<Gathering>(Gathering{asked, int(std::size(followed)), {}});
  for (const auto& [space, key] : followed)
    readOne(gathering, QLatin1String(space), QLatin1String(key), QStringLiteral("ReadOne"));
}

void SettingsPortal::readOne(const std::shared_ptr<Gathering>& gathering, const QString& space, const QString& key,
                             const QString& method) {
  QDBusMessage message = call(method);
  message << space << key;
  auto* watch = new QDBusPendingCallWatcher(bus.asyncCall(message, answerWithinMs), this);
  connect(watch, &QDBusPendingCallWatcher::finished, this, [this, watch, gathering, space, key, method] {
    watch->deleteLater();
    if (gathering->round != round) return;
    const QDBusMessage reply = watch->reply();
    if (reply.type() == QDBusMessage::ReplyMessage) {
      gathering->read.take(space, key, bare(reply.arguments().value(0)));
    } else if (method == QLatin1String("ReadOne") &&
               reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
      // A portal older than ReadOne (xdg-desktop-portal before 1.17).
      readOne(gathering, space, key, QStringLiteral("Read"));
      return;
    }
    // Any other refusal (the portal's NotFound among them): the key is absent.
    if (--gathering->left > 0) return;
    replace(gathering->read);
    settle();
  });
}

void SettingsPortal::settingChanged(const QString& space, const QString& key, const QDBusVariant& value) {
  PortalValues next = now;
  if (next.take(space, key, bare(value.variant()))) replace(next);
}

void SettingsPortal::replace(const PortalValues& next) {
  if (next == now) return;
  now = next;
  emit changed();
}

void SettingsPortal::settle() {
  if (done) return;
  done = true;
  emit firstRead();
}
