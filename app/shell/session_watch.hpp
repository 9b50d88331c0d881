#pragma once
// Whether the desktop session is ending (log-out, restart, shut-down), so
// that quitting then skips the daemon's stand-down. Told by Qt's session
// manager, by logind's PrepareForShutdown on the system bus, and, when a
// termination signal arrives, by this session's state in logind.

#include <QObject>
#include <QString>

#include <functional>

class QSessionManager;

class SessionWatch final : public QObject {
  Q_OBJECT
 public:
  // How long each of the two questions to logind may take before the quit
  // goes on.
  static constexpr int askWait = 500;  // ms

  explicit SessionWatch(QObject* parent = nullptr);

  bool ending() const { return ending_; }
  // Asks logind whether this session is closing, then runs `then` on the
  // main thread: at once when logind cannot be asked, else on its answer,
  // an error or after `askWait`.
  void ask(std::function<void()> then);

 private slots:
  void prepareForShutdown(bool starting);

 private:
  void commitData(QSessionManager& manager);
  void askState(const QString& session, std::function<void()> then);

  bool ending_ = false;
};
