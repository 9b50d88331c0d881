#include "settings-update/update_desktop.hpp"

#include "settings-update/update_http.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDesktopServices>
#include <QStandardPaths>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

namespace {

constexpr const char* fileManager = "org.freedesktop.FileManager1";

bool fileManagerOffered(QDBusConnection& bus) {
  QDBusConnectionInterface* names = bus.interface();
  if (!names) return false;
  if (names->isServiceRegistered(QString::fromLatin1(fileManager)).value()) return true;
  const QDBusReply<QStringList> activatable = names->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(QString::fromLatin1(fileManager));
}

}  // namespace

std::filesystem::path downloadFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/Downloads";
  return folder.toStdString();
}

void revealInFolder(const std::filesystem::path& file, QDBusConnection bus) {
  const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string()));
  if (!bus.isConnected() || !fileManagerOffered(bus)) {
    QDesktopServices::openUrl(folder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(fileManager), "/org/freedesktop/FileManager1",
                                                     QString::fromLatin1(fileManager), "ShowItems");
  // A URI proper: the readable form Qt prints by default keeps spaces and
  // non-ASCII letters raw, which a file manager may refuse.
  const QUrl item = QUrl::fromLocalFile(QString::fromStdString(file.string()));
  call << QStringList{item.toString(QUrl::FullyEncoded)} << QString();
  // A file manager that is offered but cannot start, or refuses, would
  // otherwise leave the user with nothing shown at all.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* done) {
    if (done->isError()) QDesktopServices::openUrl(folder);
    done->deleteLater();
  });
}

void revealInFolder(const std::filesystem::path& file) { revealInFolder(file, QDBusConnection::sessionBus()); }

std::optional<std::uint64_t> freeSpace(const std::filesystem::path& folder) {
  // A folder not made yet will be made on the file system of the nearest
  // one that is.
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(at, error);
    if (!error) return space.available;
    if (at == at.parent_path()) break;
  }
  return std::nullopt;
}

Updates::Desktop updateDesktop() {
  return {downloadFolder, [](const std::filesystem::path& file) { revealInFolder(file); }, freeSpace};
}

std::unique_ptr<Updates> desktopUpdates(const PlaneEndpoint& endpoint, Updates::Installer installer,
                                        seams::Executor main) {
  // The image streams into the download folder itself, so that saving it
  // there is a rename on one file system, never a copy on the main thread.
  return std::make_unique<Updates>(
      std::make_unique<UpdateHttp>(endpoint, QString::fromStdString(downloadFolder().string())), std::move(installer),
      updateDesktop(), std::move(main),
      [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); });
}
