#pragma once
// The reduce-motion and reduce-transparency settings as the views follow
// them: read from the settings file at first use, and read again whenever
// that file changes, so a change made while the app runs (in the file, by
// hand or by another program) reaches every view that moves on its own or
// draws glass, as a system switch would.

#include "visual/animation.hpp"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <functional>

class AccessSettings final : public QObject {
  Q_OBJECT
 public:
  // The settings of the application's own settings file (QSettings'
  // default for its organisation and name), made on first use and kept
  // for the application's life.
  static AccessSettings& shared();
  // The settings in `file`, for tests.
  explicit AccessSettings(QString file, QObject* parent = nullptr);

  Motion::Access current() const { return now; }
  // Calls `apply` with the settings as they stand, then again with each
  // change, for as long as `owner` lives.
  void follow(QObject* owner, std::function<void(Motion::Access)> apply);
  // Reads the file again, and tells the followers if the settings changed.
  void reread();

 signals:
  void changed(Motion::Access access);

 private:
  // Watches the file and its folder: a settings file is saved by putting a
  // new file in its place, which ends a watch on the file alone.
  void watch();

  QString file;
  QFileSystemWatcher watcher;
  Motion::Access now;
};
