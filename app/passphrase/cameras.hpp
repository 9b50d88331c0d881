#pragma once
// Where the code reader's frames come from. A CameraSystem names the
// default camera, says whether this user may open it, and makes a frame
// source for it. The app's is the desktop's camera through Qt Multimedia;
// in harness mode a folder of pictures can stand in for it, and tests give
// their own.

#include "observers/lifetime.hpp"
#include "passphrase/code_reader.hpp"
#include "seams/seams.hpp"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Hands frames to a reader. start and stop return at once: a camera is
// started and stopped away from the main thread.
class FrameSource {
 public:
  // Each picture shown in the viewfinder; runs on the main thread.
  using Shown = std::function<void(const QImage&)>;
  // The source could not be started; runs on the main thread, once.
  using Failed = std::function<void()>;

  virtual ~FrameSource() = default;
  // `reader` outlives the source.
  virtual void start(CodeReader& reader, Shown shown, Failed failed) = 0;
  virtual void stop() = 0;
};

class CameraSystem {
 public:
  virtual ~CameraSystem() = default;
  // The default camera, by the path of its device node where it has one;
  // none when there is no camera.
  virtual std::optional<QString> device() const = 0;
  // True when the device refuses this user (its node cannot be opened for
  // lack of permission).
  virtual bool refuses(const QString& device) const = 0;
  virtual std::unique_ptr<FrameSource> frames() = 0;
};

// Plays pictures as frames, in order, over and over: one frame per step(),
// or one every `interval` milliseconds once started when `interval` is
// above 0.
class FileFrames final : public FrameSource {
 public:
  explicit FileFrames(QStringList paths, int interval = 0);
  ~FileFrames() override;
  void start(CodeReader& reader, Shown shown, Failed failed) override;
  void stop() override;
  // Offers the next picture to the reader; true when it was handed over.
  // A picture that does not load is skipped.
  bool step();

 private:
  QStringList paths;
  int interval;
  int next = 0;
  CodeReader* reader = nullptr;
  Shown shown;
  class QTimer* timer = nullptr;
};

namespace Cameras {

// The camera system the viewfinder uses: the desktop's unless one was set.
CameraSystem& system();
// Sets the camera system for what follows; none goes back to the desktop's.
void use(std::unique_ptr<CameraSystem> cameras);

// The desktop's camera through Qt Multimedia. `refused` says whether a
// device node refuses this user (the permission check); the default opens
// the node for reading and writing and looks for EACCES.
std::unique_ptr<CameraSystem> desktop(std::function<bool(const QString&)> refused = {});
// The pictures of a folder (PNG, JPEG) played as a camera at `interval`
// milliseconds a frame; for the demo in harness mode.
std::unique_ptr<CameraSystem> folder(const QString& path, int interval = 500);

// Hands jobs from any thread to the main thread, where each runs only if
// `alive` still lasts by then. Made on the thread that owns `alive`.
seams::Executor mainWhile(const Lifetime& alive);

}  // namespace Cameras
