#pragma once
// One running app per user and daemon socket. The first launch listens on a
// local socket in the user's runtime folder; a later launch hands its
// arguments over there and ends. The socket's name carries a hash of the
// daemon socket's path, so an app in harness mode and the ordinary one stay
// apart.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

class OneApp final : public QObject {
  Q_OBJECT
 public:
  // Receives one whole line for standard error, line feed included.
  using ErrorSink = std::function<void(std::string_view line)>;
  // The most one hand-over may carry.
  static constexpr qint64 limit = qint64(1) << 20;

  OneApp(const std::string& daemonSocket, ErrorSink errors, QObject* parent = nullptr);
  ~OneApp() override;

  // The socket's path: the runtime folder, the user and the hash.
  QString path() const { return path_; }
  static QString pathFor(const QString& runtimeFolder, const QString& user, const std::string& daemonSocket);

  // Hands `arguments` to the app already running and returns true, or,
  // when none runs, takes its place (a socket left by a crash is replaced)
  // and returns false. Relative paths are made absolute first.
  bool handOverOrListen(const QStringList& arguments);

  // Each hand-over's arguments, from now on; empty when the launch had
  // none.
  std::function<void(QStringList)> taken;

  // The arguments as the bytes of a hand-over: each one in UTF-8, ended
  // by a NUL.
  static QByteArray pack(const QStringList& arguments);
  static QStringList unpack(const QByteArray& bytes);

 private:
  bool handOver(const QStringList& arguments);
  void accept();

  QString path_;
  ErrorSink errors_;
  QLocalServer* server_ = nullptr;
};
