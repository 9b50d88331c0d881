#pragma once
// The desktop's settings as the freedesktop settings portal gives them
// (org.freedesktop.portal.Settings on the session bus): the keys the views
// follow, read once at the start and followed through SettingChanged. The
// portal starting later is read then; the portal going away takes every
// key with it. Nothing here blocks: every call is answered, refused or
// timed out through the event loop.

#include "visual/desktop_preference.hpp"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

class SettingsPortal final : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* service = "org.freedesktop.portal.Desktop";
  static constexpr const char* path = "/org/freedesktop/portal/desktop";
  static constexpr const char* interface = "org.freedesktop.portal.Settings";
  // How long a read may take before the portal counts as not answering:
  // D-Bus's usual bound. Nothing waits on it; the answer is taken whenever
  // it comes.
  static constexpr int answerWithinMs = 25'000;

  // Starts reading the portal on `bus`. A bus that is not connected has no
  // portal: settled at once, with no values.
  explicit SettingsPortal(const QDBusConnection& bus, QObject* parent = nullptr);

  const PortalValues& values() const { return now; }
  // Whether the first read has ended: answered, refused, timed out, or
  // there was no portal to ask.
  bool settled() const { return done; }

 signals:
  void changed();
  // Once, when the first read ends.
  void firstRead();

 private slots:
  void settingChanged(const QString& space, const QString& key, const QDBusVariant& value);
  // The portal started (a new owner: read it) or went away (every key
  // with it).
  void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

 private:
  struct Gathering;

  // Asks for every followed key at once (ReadAll), else key by key.
  void readAll();
  // Key by key: ReadOne, which newer portals speak, else Read.
  void readEach(unsigned round);
  void readOne(const std::shared_ptr<Gathering>& gathering, const QString& space, const QString& key,
               const QString& method);
  void replace(const PortalValues& next);
  void settle();

  QDBusConnection bus;
  PortalValues now;
  bool done = false;
  // Bumped when the portal goes away, so an answer from before counts for
  // nothing.
  unsigned round = 0;
};
