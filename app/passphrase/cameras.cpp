/*
 * Plays picture files as camera frames and keeps the process's chosen camera system. FileFrames
 * cycles through its paths, one per step, driven by its own timer when an interval is set, and
 * FolderCameras feeds it the pictures of a folder. system() returns the chosen system, making the
 * desktop's when it is first needed. mainWhile posts jobs to the application's thread, guarded by
 * a lifetime.
 */
#include "passphrase/cameras.hpp"
#include "passphrase/grey_frames.hpp"

#include "observers/weakly.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>


// --- FileFrames.

FileFrames::FileFrames(QStringList paths, int interval) : paths(std::move(paths)), interval(interval) {}

FileFrames::~FileFrames() { stop(); }

void FileFrames::start(CodeReader& target, Shown shownTo, Failed failed) {
  reader = &target;
  shown = std::move(shownTo);
  // With no pictures the source reports failure at once, on the caller's thread.
  if (paths.isEmpty()) {
    if (failed) failed();
    return;
  }
  // A second start keeps the timer already running rather than adding another.
  if (interval > 0 && !timer) {
    timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [this] { step(); });
    timer->start(interval);
  }
}

void FileFrames::stop() {
  delete timer;
  timer = nullptr;
  reader = nullptr;
}

bool FileFrames::step() {
  if (!reader || paths.isEmpty()) return false;
  // At most one pass over the paths: with three paths and next at 2, path 2 is tried and next
  // wraps to 0. If no picture loads, the call returns false.
  for (int tries = 0; tries < paths.size(); ++tries) {
    const QString path = paths[next];
    next = (next + 1) % int(paths.size());
    QImage picture(path);
    if (picture.isNull()) continue;
    if (shown) shown(picture);
    return reader->offer([&picture]() -> std::optional<GreyFrame> { return GreyFrames::of(picture); });
  }
  return false;
}

// --- The camera systems.

namespace {

class FolderCameras final : public CameraSystem {
 public:
  FolderCameras(QString path, int interval) : path(std::move(path)), interval(interval) {}
  std::optional<QString> device() const override { return path; }
  bool refuses(const QString&) const override { return false; }
  std::unique_ptr<FrameSource> frames() override {
    QStringList pictures;
    const QDir folder(path);
    // Only files with these suffixes are taken, sorted by name, so frames play in name order.
    for (const QString& name : folder.entryList({"*.png", "*.jpg", "*.jpeg"}, QDir::Files, QDir::Name)) {
      pictures << folder.filePath(name);
    }
    return std::make_unique<FileFrames>(pictures, interval);
  }

 private:
  QString path;
  int interval;
};

std::unique_ptr<CameraSystem>& chosen() {
  static std::unique_ptr<CameraSystem> cameras;
  return cameras;
}

}  // namespace

std::unique_ptr<CameraSystem> Cameras::folder(const QString& path, int interval) {
  return std::make_unique<FolderCameras>(path, interval);
}

CameraSystem& Cameras::system() {
  std::unique_ptr<CameraSystem>& cameras = chosen();
  // Made on first need, and made again after use(nullptr).
  if (!cameras) cameras = desktop();
  return *cameras;
}

void Cameras::use(std::unique_ptr<CameraSystem> cameras) { chosen() = std::move(cameras); }

seams::Executor Cameras::mainWhile(const Lifetime& alive) {
  // The lifetime is checked when the job runs on the main thread, not when it is posted.
  return [run = weakly(alive, [](const seams::Job& job) { job(); })](seams::Job job) {
    QMetaObject::invokeMethod(
        qApp, [run, job = std::move(job)]() mutable { run(job); }, Qt::QueuedConnection);
  };
}
