#include "visual/access_settings.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>

#include <utility>

AccessSettings& AccessSettings::shared() {
  // Made again should the application be made again (a test program may
  // make more than one); held by it, so it goes before Qt does.
  static QPointer<AccessSettings> made;
  if (!made) made = new AccessSettings(QSettings().fileName(), QCoreApplication::instance());
  return *made;
}

AccessSettings::AccessSettings(QString file, QObject* parent) : QObject(parent), file(std::move(file)) {
  now = Motion::Access::fromSettings(QSettings(this->file, QSettings::NativeFormat));
  connect(&watcher, &QFileSystemWatcher::fileChanged, this, [this] { reread(); });
  connect(&watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
    watch();
    reread();
  });
  watch();
}

void AccessSettings::follow(QObject* owner, std::function<void(Motion::Access)> apply) {
  apply(now);
  connect(this, &AccessSettings::changed, owner, [apply = std::move(apply)](Motion::Access access) { apply(access); });
}

void AccessSettings::reread() {
  // A settings object made afresh reads the file again if it changed since
  // any other object of this program read it.
  const Motion::Access read = Motion::Access::fromSettings(QSettings(file, QSettings::NativeFormat));
  if (read == now) return;
  now = read;
  emit changed(now);
}

void AccessSettings::watch() {
  if (const QStringList files = watcher.files(); !files.isEmpty()) watcher.removePaths(files);
  if (QFileInfo::exists(file)) watcher.addPath(file);
  // The nearest folder there is on the way to the file: a settings folder
  // made later shows up as a change there.
  QString path = QFileInfo(file).absolutePath();
  while (!QFileInfo(path).isDir()) {
    const QString up = QFileInfo(path).absolutePath();
    if (up == path) break;
    path = up;
  }
  if (const QStringList folders = watcher.directories(); folders != QStringList{path}) {
    if (!folders.isEmpty()) watcher.removePaths(folders);
    if (QFileInfo(path).isDir()) watcher.addPath(path);
  }
}
