#pragma once
// Keeps the screen awake while the camera reads a code off another screen,
// through the desktop's org.freedesktop.ScreenSaver service on the session
// bus. Without that service nothing happens. Calls never wait: a release
// that comes before the service has answered the hold undoes it once the
// answer arrives.

#include <QObject>
#include <QString>

#include <memory>

class ScreenAwake {
 public:
  static constexpr const char* reason = "Reading a code off another screen";

  ScreenAwake();
  // Releases a hold still in force.
  ~ScreenAwake();
  ScreenAwake(const ScreenAwake&) = delete;
  ScreenAwake& operator=(const ScreenAwake&) = delete;

  void hold();
  void release();
  bool holding() const;
  // The service has answered the hold in force.
  bool answered() const;

 private:
  struct Hold;
  std::shared_ptr<Hold> current;
};
