#include "visual/access_settings.hpp"

#include "visual/settings_portal.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>

#include <utility>

namespace {

// Made again should the application be made again (a test program may
// make more than one); held by it, so it goes before Qt does.
QPointer<AccessSettings>& made() {
  static QPointer<AccessSettings> reader;
  return reader;
}

}  // namespace

AccessSettings& AccessSettings::shared() {
  if (!made())
    made() = new AccessSettings(QSettings().fileName(), QDBusConnection::sessionBus(), QCoreApplication::instance());
  return *made();
}

void AccessSettings::forget() { delete made().data(); }

AccessSettings::AccessSettings(QString file, QObject* parent) : QObject(parent), file(std::move(file)) {
  own = SettingsOverrides::fromSettings(QSettings(this->file, QSettings::NativeFormat));
  now = DesktopPreference::combine({}, own);
  connect(&watcher, &QFileSystemWatcher::fileChanged, this, [this] { reread(); });
  connect(&watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
    watch();
    reread();
  });
  watch();
}

AccessSettings::AccessSettings(QString file, const QDBusConnection& bus, QObject* parent)
    : AccessSettings(std::move(file), parent) {
  portal = new SettingsPortal(bus, this);
  connect(portal, &SettingsPortal::changed, this, &AccessSettings::combine);
}

bool AccessSettings::settled() const { return !portal || portal->settled(); }

void AccessSettings::whenSettled(QObject* context, std::function<void()> then) {
  if (settled()) {
    then();
    return;
  }
  connect(portal, &SettingsPortal::firstRead, context, std::move(then), Qt::SingleShotConnection);
}

void AccessSettings::follow(QObject* owner, std::function<void(Motion::Access)> apply) {
  apply(now.access);
  connect(this, &AccessSettings::changed, owner, [apply = std::move(apply)](Motion::Access access) { apply(access); });
}

void AccessSettings::reread() {
  // A settings object made afresh reads the file again if it changed since
  // any other object of this program read it.
  own = SettingsOverrides::fromSettings(QSettings(file, QSettings::NativeFormat));
  combine();
}

void AccessSettings::combine() {
  const DesktopPreference next = DesktopPreference::combine(portal ? portal->values() : PortalValues{}, own);
  const DesktopPreference before = std::exchange(now, next);
  if (next.access != before.access) emit changed(now.access);
  if (next.scheme != before.scheme) emit schemeChanged();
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
