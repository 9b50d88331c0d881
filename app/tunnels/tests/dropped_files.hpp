#pragma once
// Files of a test's own in a folder that goes with it, and a drag that
// carries their URLs onto a widget.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

class DroppedFiles {
 public:
  // `prefix` names the folder, made on first use, with this process's id.
  explicit DroppedFiles(std::string prefix) : prefix(std::move(prefix)) {}
  ~DroppedFiles() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  DroppedFiles(const DroppedFiles&) = delete;
  DroppedFiles& operator=(const DroppedFiles&) = delete;

  // Writes `text` to the file `name` and gives its URL.
  QUrl file(const std::string& name, const std::string& text) {
    if (folder.empty()) {
      folder = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()));
      std::filesystem::create_directories(folder);
    }
    std::ofstream(folder / name, std::ios::binary) << text;
    return QUrl::fromLocalFile(QString::fromStdString((folder / name).string()));
  }

  // A drag over the middle of `target` and, when it lets the drag in, the
  // drop; whether it took the drop.
  static bool dropOn(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }

 private:
  std::string prefix;
  std::filesystem::path folder;
};
