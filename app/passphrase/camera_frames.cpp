// The desktop's camera through Qt Multimedia. The camera, its capture
// session and its video sink live on a thread of their own, so starting
// and stopping never wait on the main thread. Frames go to the reader
// straight from the thread that delivers them: a frame that arrives while
// another is read is dropped there, never queued.

#include "passphrase/cameras.hpp"
#include "passphrase/grey_frames.hpp"
#include "observers/weakly.hpp"

#include <QCamera>
#include <QCoreApplication>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>
#include <QVideoSink>

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace {

class CameraFrames final : public FrameSource {
 public:
  CameraFrames() {
    thread.setObjectName(QStringLiteral("camera"));
    worker.moveToThread(&thread);
    thread.start();
  }

  ~CameraFrames() override {
    stop();
    thread.quit();
    thread.wait();
  }

  void start(CodeReader& reader, Shown shown, Failed failed) override {
    CodeReader* target = &reader;
    // Made here, where the token is replaced: each looks at it where it
    // runs, so frames and reports after a stop do nothing.
    const seams::Executor toMain = Cameras::mainWhile(token);
    auto previewing = previewPending;
    auto seen = weakly(token, [target, previewing, shown, toMain](const QVideoFrame& frame) {
      target->offer([&frame] { return GreyFrames::of(frame); });
      // The picture for the window: one at a time, the rest skipped.
      if (shown && !previewing->exchange(true)) {
        QImage picture = frame.toImage();
        toMain([previewing, shown, picture = std::move(picture)] {
          previewing->store(false);
          shown(picture);
        });
      }
    });
    QMetaObject::invokeMethod(&worker, [this, toMain, seen, failed = std::move(failed)]() mutable {
      if (camera) return;
      const QCameraDevice device = QMediaDevices::defaultVideoInput();
      camera = new QCamera(device, &worker);
      session = new QMediaCaptureSession(&worker);
      sink = new QVideoSink(&worker);
      session->setCamera(camera);
      session->setVideoSink(sink);
      auto once = std::make_shared<std::atomic<bool>>(false);
      auto fail = [toMain, failed, once] {
        if (once->exchange(true)) return;
        toMain(failed);
      };
      QObject::connect(camera, &QCamera::errorOccurred, &worker, [fail](QCamera::Error error) {
        if (error != QCamera::NoError) fail();
      });
      QObject::connect(sink, &QVideoSink::videoFrameChanged, sink, seen, Qt::DirectConnection);
      if (device.isNull() || !camera->isAvailable()) {
        fail();
        return;
      }
      camera->start();
    });
  }

  void stop() override {
    // Reports and pictures still on their way are dropped.
    token.renew();
    QMetaObject::invokeMethod(&worker, [this] {
      if (camera) camera->stop();
      delete sink;
      delete session;
      delete camera;
      sink = nullptr;
      session = nullptr;
      camera = nullptr;
    });
  }

 private:
  QThread thread;
  QObject worker;
  // Touched on the camera thread only.
  QCamera* camera = nullptr;
  QMediaCaptureSession* session = nullptr;
  QVideoSink* sink = nullptr;
  std::shared_ptr<std::atomic<bool>> previewPending = std::make_shared<std::atomic<bool>>(false);
  // Renewed at every stop.
  Lifetime token;
};

class DesktopCameras final : public CameraSystem {
 public:
  explicit DesktopCameras(std::function<bool(const QString&)> refused) : refused(std::move(refused)) {}

  std::optional<QString> device() const override {
    const QCameraDevice camera = QMediaDevices::defaultVideoInput();
    if (camera.isNull()) return std::nullopt;
    return QString::fromUtf8(camera.id());
  }
  bool refuses(const QString& device) const override { return refused ? refused(device) : nodeRefuses(device); }
  std::unique_ptr<FrameSource> frames() override { return std::make_unique<CameraFrames>(); }

  // The node cannot be opened for lack of permission; anything else (no
  // node at all, an id that is no path) is the camera's own to report.
  static bool nodeRefuses(const QString& device) {
    if (!device.startsWith('/')) return false;
    const QByteArray path = QFile::encodeName(device);
    return ::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES;
  }

 private:
  std::function<bool(const QString&)> refused;
};

}  // namespace

std::unique_ptr<CameraSystem> Cameras::desktop(std::function<bool(const QString&)> refused) {
  return std::make_unique<DesktopCameras>(std::move(refused));
}
