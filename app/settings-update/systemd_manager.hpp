#pragma once
// The daemon job as a systemd unit on the system bus. The unit is
// "io.quillfern.bramblecotd.service"; the app carries its file at
// "Contents/Library/systemd/io.quillfern.bramblecotd.service" under its
// bundle folder. Registering links a carried unit the system lacks, enables,
// reloads and starts it; unregistering stops and disables it. Calls allow
// interactive authorisation (the desktop's polkit agent asks) and answer
// on the main thread, which never waits for them: the unit's state is asked
// at start, when systemd says unit files changed or it reloaded, and after
// each registering and unregistering, and `status` answers the last reply.

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "settings-update/services.hpp"
#include "visual/bus_signal.hpp"

class SystemdManager final : public ServiceManager {
 public:
  static constexpr const char* unit = "io.quillfern.bramblecotd.service";
  static constexpr const char* carriedPath = "Contents/Library/systemd/io.quillfern.bramblecotd.service";

  // `bundle`: the app's bundle folder, empty outside one. `trusted`: the one owner (besides
  // root) who may write what the system then runs as root; root itself here. `errors`: where
  // a line goes when systemd's signals cannot be followed.
  SystemdManager(QDBusConnection bus, std::string bundle, uid_t trusted = 0,
                 const std::function<void(std::string_view)>& errors = BusSignal::standardError);
  ~SystemdManager() override;

  // The carried unit file's path; empty outside a bundle.
  std::string carried() const;
  // The last state systemd gave; `absent` until it has given one.
  Services::Engine status() override;
  bool known() const override { return known_; }
  void enroll(Services::Answer answer) override;
  void withdraw(Services::Answer answer) override;

  // Words when `unitFile`, a folder above it, or the program its ExecStart
  // names may be written by anyone but root and `trusted`; none else.
  static std::optional<std::string> untrusted(const std::string& unitFile, uid_t trusted);

 private:
  struct Step;
  void run(std::vector<Step> steps, Services::Answer answer);
  // Asks the unit's state and hands the reply to `then`, on the main thread.
  void askState(std::function<void(const QDBusMessage&)> then);
  void refresh();
  Services::Engine engineOf(const QDBusMessage& reply) const;

  QDBusConnection bus_;
  std::string bundle_;
  uid_t trusted_;
  // Parent of every call in flight, so none answers into a manager that has gone.
  std::unique_ptr<QObject> calls_ = std::make_unique<QObject>();
  // systemd's signals start it; a burst of them asks once.
  QTimer again_;
  Services::Engine engine_ = Services::Engine::absent;
  bool known_ = false;
  // Only the newest ask's reply is kept; an older one may answer after it.
  unsigned asked_ = 0;
};
