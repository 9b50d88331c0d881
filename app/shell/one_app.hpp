#pragma once
// One running app per user and daemon socket. The first launch listens on a
// local socket in the user's runtime folder; a later launch hands its
// arguments over there, waits for the running app to say it took them, and
// ends. The socket's name carries a hash of the daemon socket's path, so an
// app in harness mode and the ordinary one stay apart.
//
// Both ends trust only this user: the launch hands nothing over unless the
// folder is this user's own with mode 0700 and the listener runs as this
// user; the listener drops connections of other users.

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <string>

class QLocalSocket;
class QSocketNotifier;

class OneApp final : public QObject {
  Q_OBJECT
 public:
  // Receives one whole line for standard error, line feed included.
  using ErrorSink = std::function<void(std::string_view line)>;
  // The most one hand-over may carry.
  static constexpr qint64 limit = qint64(1) << 20;
  // The most hand-overs read at once; a newer one drops the oldest, so
  // connections left open cannot use up the app's files.
  static constexpr std::size_t connections = 16;
  // How long a launch waits on the running app: for the connection, and
  // then for its word that it took the hand-over.
  static constexpr int connectWait = 1000;  // ms; a socket nobody answers on is stale
  static constexpr int takenWait = 5000;    // ms

  // What a launch did with its arguments.
  enum class Launch {
    // Another app of this user took them: this launch ends.
    handedOver,
    // An app answered but did not take them in time: this launch ends
    // with a failure, having said so.
    notTaken,
    // No app of this user runs: this launch is the one app.
    alone,
  };

  // The runtime folder is $XDG_RUNTIME_DIR, else /tmp/runtime-<user>
  // (made 0700 when missing).
  OneApp(const std::string& daemonSocket, ErrorSink errors, QObject* parent = nullptr);

  // The runtime folder for `given` ($XDG_RUNTIME_DIR's value): the value
  // when it is an absolute path, else /tmp/runtime-<user>. A relative
  // value is no runtime folder by the XDG rules and counts as unset; `said`
  // is then the line for standard error that says so, else empty.
  struct RuntimeFolder {
    QString folder;
    std::string said;
  };
  static RuntimeFolder runtimeFolder(const QString& given, const QString& user);
  ~OneApp() override;

  // The socket's path: the runtime folder, the user and the hash.
  QString path() const { return path_; }
  static QString pathFor(const QString& runtimeFolder, const QString& user, const std::string& daemonSocket);

  // Hands `arguments` to the app already running, or, when none of this
  // user runs, takes its place (a socket left by a crash is replaced).
  // Relative paths are made absolute first. A folder that is not this
  // user's own 0700 one, or a listener of another user, gets nothing: the
  // launch runs alone, with a line saying why, and takes no hand-overs.
  Launch handOverOrListen(const QStringList& arguments);

  // Each hand-over's arguments, from now on; empty when the launch had
  // none.
  std::function<void(QStringList)> taken;

  // The arguments as the bytes of a hand-over: each one in UTF-8, ended
  // by a NUL.
  static QByteArray pack(const QStringList& arguments);
  static QStringList unpack(const QByteArray& bytes);
  // A hand-over on the wire: a header line with the packed length, then
  // the packed arguments; the running app answers `takenWord`.
  static QByteArray frame(const QStringList& arguments);
  static constexpr const char* takenWord = "taken\n";
  // What the bytes of a hand-over read so far amount to: more may come, they
  // are not a hand-over, one longer than `limit`, or a whole one.
  struct Unframed {
    enum class Kind { incomplete, notOne, tooLong, whole };
    Kind kind = Kind::incomplete;
    QStringList arguments;  // whole: what it carries
  };
  static Unframed unframe(const QByteArray& bytes);

  // Why `folder` must not hold the socket, or empty when it is this
  // user's own directory of mode 0700 (not a link).
  static std::string unsafeFolder(const QString& folder);

 private:
  Launch handOver(const QStringList& arguments);
  bool listen();
  void accept();
  void read(QLocalSocket* socket);
  void say(const std::string& line) const;

  QString folder_;
  QString path_;
  ErrorSink errors_;
  int listener_ = -1;
  // Kept open for the moment the app has no file left, to take a pending
  // connection off the queue and drop it.
  int spare_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  std::deque<QLocalSocket*> open_;
  bool toldFull_ = false;
};
