#pragma once
// The one reader of the settings every view follows: Reduce Motion, Reduce
// Transparency and the colour scheme the System theme wears. The desktop's
// own settings come through the settings portal (SettingsPortal), read at
// the start and followed as the user changes them; the user's own keys in
// the app's settings file override them, read at first use and again
// whenever that file changes (by hand or by another program). Views that
// move on their own or draw glass, the pipes, the tray mark and the theme
// all read this one reader.

#include "visual/animation.hpp"
#include "visual/desktop_preference.hpp"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDBusConnection;
class SettingsPortal;

class AccessSettings final : public QObject {
  Q_OBJECT
 public:
  // The app's reader: its own settings file (QSettings' default for its
  // organisation and name) over the portal on the session bus. Made on
  // first use and kept for the application's life.
  static AccessSettings& shared();
  // Lets the app's reader go; the next shared() makes one afresh, reading
  // the file and the portal anew as a launch does. For tests.
  static void forget();

  // The settings in `file`, with no portal (a desktop that states nothing).
  explicit AccessSettings(QString file, QObject* parent = nullptr);
  // The settings in `file` over the portal on `bus`.
  AccessSettings(QString file, const QDBusConnection& bus, QObject* parent = nullptr);

  Motion::Access current() const { return now.access; }
  // The scheme the desktop prefers; none: no preference.
  std::optional<ColorScheme> scheme() const { return now.scheme; }

  // Whether the desktop's settings have been read once: the portal
  // answered, refused or timed out, or there is none. Until then the
  // user's own keys hold, and nothing else.
  bool settled() const;
  // Runs `then` once settled (at once if it is), unless `context` goes first.
  void whenSettled(QObject* context, std::function<void()> then);

  // Calls `apply` with the settings as they stand, then again with each
  // change, for as long as `owner` lives.
  void follow(QObject* owner, std::function<void(Motion::Access)> apply);
  // Reads the file again, and tells the followers if the settings changed.
  void reread();

 signals:
  void changed(Motion::Access access);
  // The desktop's preferred scheme changed (scheme()).
  void schemeChanged();

 private:
  // Watches the file and its folder: a settings file is saved by putting a
  // new file in its place, which ends a watch on the file alone.
  void watch();
  // Combines the portal's values with the user's keys, and tells.
  void combine();

  QString file;
  QFileSystemWatcher watcher;
  SettingsPortal* portal = nullptr;
  SettingsOverrides own;
  DesktopPreference now;
};
