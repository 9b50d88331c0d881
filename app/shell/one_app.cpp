#include "shell/one_app.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "shell/opening.hpp"
#include "unicode/quoting.hpp"

namespace {

QString userName() {
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name && *entry->pw_name) {
    return QString::fromLocal8Bit(entry->pw_name);
  }
  return QString::number(::getuid());
}

// The uid at the other end of a connected socket, or -1 when it cannot be
// told. For a launch, that is the uid the listener listened as.
long peerUid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  return long(credentials.uid);
}

std::string shown(const QString& text) { return unicode::visible(text.toStdString()); }

// Whether what is at `address` may be removed to listen there: nothing, or
// a socket left by a program that is gone (a stream connection to it is
// refused). A socket another program answers on, one of another kind, or
// a file that is no socket is not this app's.
bool leftBehind(const sockaddr_un& address) {
  struct stat status {};
  if (::lstat(address.sun_path, &status) != 0) return errno == ENOENT;
  if (!S_ISSOCK(status.st_mode)) return false;
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) return false;
  const bool refused = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                       errno == ECONNREFUSED;
  ::close(probe);
  return refused;
}

// Whether the socket at `address` is the one this process listens on: a
// connection to it reaches a listener of this process. Another program's,
// put there since, is not.
bool listenedHere(const sockaddr_un& address) {
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) return false;
  bool here = false;
  if (::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    here = ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.pid == ::getpid();
  }
  ::close(probe);
  return here;
}

// The address of the socket at `path`; false when the path is too long.
bool addressOf(const QString& path, sockaddr_un& address) {
  const QByteArray name = QFile::encodeName(path);
  address = {};
  address.sun_family = AF_UNIX;
  if (name.size() >= qsizetype(sizeof address.sun_path)) return false;
  std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
  return true;
}

}  // namespace

OneApp::OneApp(const std::string& daemonSocket, ErrorSink errors, QObject* parent)
    : QObject(parent), errors_(std::move(errors)) {
  const QString user = userName();
  const QString given = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
  RuntimeFolder runtime = runtimeFolder(given, user);
  if (!runtime.said.empty()) say(runtime.said);
  folder_ = std::move(runtime.folder);
  // The fallback is made private from the start; one another user made
  // first fails the folder's check.
  if (folder_ != given) (void)::mkdir(QFile::encodeName(folder_).constData(), 0700);
  path_ = pathFor(folder_, user, daemonSocket);
}

OneApp::~OneApp() {
  for (QLocalSocket* socket : open_) delete socket;
  if (listener_ >= 0) {
    // Only the socket this app listens on goes: the path may hold another
    // program's by now.
    sockaddr_un address{};
    const bool own = addressOf(path_, address) && listenedHere(address);
    ::close(listener_);
    if (own) (void)::unlink(address.sun_path);
  }
  if (spare_ >= 0) ::close(spare_);
}

OneApp::RuntimeFolder OneApp::runtimeFolder(const QString& given, const QString& user) {
  const QString fallback = QStringLiteral("/tmp/runtime-") + user;
  if (given.isEmpty()) return {fallback, {}};
  if (given.startsWith(QLatin1Char('/'))) return {given, {}};
  // Relative, it would name another folder from every working folder: a
  // later launch would miss this app's socket and run as a second app.
  return {fallback, "bramblecot (port): XDG_RUNTIME_DIR (" + shown(given) +
                        ") is not an absolute path, so it counts as unset and " + shown(fallback) +
                        " is used instead\n"};
}

void OneApp::say(const std::string& line) const {
  if (errors_) errors_(line);
}

QString OneApp::pathFor(const QString& runtimeFolder, const QString& user, const std::string& daemonSocket) {
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(daemonSocket), QCryptographicHash::Sha256).toHex().left(16);
  return QDir(runtimeFolder).filePath("bramblecot-" + user + "-" + QString::fromLatin1(hash) + ".sock");
}

std::string OneApp::unsafeFolder(const QString& folder) {
  if (folder.isEmpty()) return "there is no runtime folder";
  struct stat status {};
  if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
    return shown(folder) + " cannot be read: " + std::strerror(errno);
  if (!S_ISDIR(status.st_mode)) return shown(folder) + " is not a folder";
  if (status.st_uid != ::getuid()) return shown(folder) + " belongs to user " + std::to_string(status.st_uid);
  if ((status.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
    return shown(folder) + " has mode " + mode + ", not 0700";
  }
  return {};
}

OneApp::Launch OneApp::handOverOrListen(const QStringList& arguments) {
  if (const std::string unsafe = unsafeFolder(folder_); !unsafe.empty()) {
    say("bramblecot (port): " + unsafe + ", so this launch hands nothing over and takes no hand-overs\n");
    return Launch::alone;
  }
  // Two launches at once: the second waits until the first listens. The
  // lock is a plain file in the private folder.
  const QByteArray lockPath = QFile::encodeName(path_ + ".lock");
  const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock >= 0) {
    pollfd none{};
    for (int waited = 0; ::lockf(lock, F_TLOCK, 0) != 0 && waited < 5000; waited += 50) ::poll(&none, 0, 50);
  }
  const Launch launch = handOver(arguments);
  if (launch == Launch::alone && !listen())
    say("bramblecot (port): cannot take hand-overs from later launches at " + shown(path_) + ": " +
        std::strerror(errno) + "\n");
  if (lock >= 0) ::close(lock);  // lets the lock go
  return launch;
}

OneApp::Launch OneApp::handOver(const QStringList& arguments) {
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(connectWait)) return Launch::alone;
  if (const long uid = peerUid(int(socket.socketDescriptor())); uid != long(::getuid())) {
    socket.abort();
    say("bramblecot (port): " + shown(path_) + " is held by user " + std::to_string(uid) +
        ", so this launch hands nothing over and runs alone\n");
    return Launch::alone;
  }
  QStringList absolute;
  const std::string here = QDir::currentPath().toStdString();
  for (const QString& argument : arguments) {
    absolute.append(QString::fromStdString(Opening::absolute(argument.toStdString(), here)));
  }
  socket.write(frame(absolute));
  QElapsedTimer waited;
  waited.start();
  const auto left = [&] { return int(std::max<qint64>(0, takenWait - waited.elapsed())); };
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(left())) {
  }
  QByteArray answer;
  while (answer.size() < qsizetype(std::strlen(takenWord)) && socket.state() == QLocalSocket::ConnectedState &&
         (socket.bytesAvailable() > 0 || socket.waitForReadyRead(left())))
    answer += socket.readAll();
  answer += socket.readAll();
  socket.abort();
  if (answer.startsWith(takenWord)) return Launch::handedOver;
  say("bramblecot (port): the running app did not take this launch's arguments\n");
  return Launch::notTaken;
}

bool OneApp::listen() {
  const QByteArray name = QFile::encodeName(path_);
  sockaddr_un address{};
  if (!addressOf(path_, address)) {
    errno = ENAMETOOLONG;
    return false;
  }
  // A socket left by a crash goes; anything else there stays, and binding
  // then fails.
  if (leftBehind(address)) (void)::unlink(name.constData());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(name.constData(), 0600) != 0 ||
      ::listen(fd, 64) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return false;
  }
  listener_ = fd;
  spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  notifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &OneApp::accept);
  return true;
}

void OneApp::accept() {
  // Another thread may have taken the spare's number when it was last let go.
  if (spare_ < 0) spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if ((errno == EMFILE || errno == ENFILE) && spare_ >= 0) {
        // Out of files: a waiting connection would wake this again and
        // again. Take it with the spare's place and drop it; the socket
        // itself stays, so later launches still find this app. Linux says
        // EMFILE before it looks at the queue, so only this accept can
        // tell that nothing is waiting: then it is back to the event loop.
        ::close(spare_);
        const int dropped = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const int acceptError = errno;
        if (dropped >= 0) ::close(dropped);
        spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (dropped < 0) {
          if (acceptError == EINTR || acceptError == ECONNABORTED) continue;
          return;
        }
        if (!toldFull_) {
          toldFull_ = true;
          say("bramblecot (port): dropped a hand-over: the app has no file left to read it with\n");
        }
        continue;
      }
      return;  // EAGAIN, or nothing this can mend: the listener stays
    }
    if (const long uid = peerUid(fd); uid != long(::getuid())) {
      say("bramblecot (port): refused a hand-over from user " + std::to_string(uid) + "\n");
      ::close(fd);
      continue;
    }
    auto* socket = new QLocalSocket;
    if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
      ::close(fd);
      delete socket;
      continue;
    }
    if (open_.size() >= connections) {
      QLocalSocket* oldest = open_.front();
      open_.pop_front();
      oldest->disconnect(this);
      oldest->abort();
      oldest->deleteLater();
    }
    open_.push_back(socket);
    read(socket);
  }
}

void OneApp::read(QLocalSocket* socket) {
  auto bytes = std::make_shared<QByteArray>();
  const auto forget = [this, socket] {
    std::erase(open_, socket);
    socket->deleteLater();
  };
  connect(socket, &QLocalSocket::readyRead, this, [this, socket, bytes, forget] {
    *bytes += socket->readAll();
    Unframed unframed = unframe(*bytes);
    if (unframed.kind == Unframed::Kind::incomplete) return;
    if (unframed.kind != Unframed::Kind::whole) {
      say(unframed.kind == Unframed::Kind::tooLong ? "bramblecot (port): dropped a hand-over longer than 1 MiB\n"
                                                   : "bramblecot (port): dropped a hand-over that was not one\n");
      socket->disconnect(this);
      socket->abort();
      return forget();
    }
    const QStringList arguments = std::move(unframed.arguments);
    socket->disconnect(this);
    // A launch that stopped waiting has told its user the hand-over failed;
    // acting on it now would make that untrue.
    pollfd hung{int(socket->socketDescriptor()), POLLRDHUP, 0};
    const bool gone = hung.fd < 0 || socket->state() != QLocalSocket::ConnectedState ||
                      (::poll(&hung, 1, 0) > 0 && (hung.revents & (POLLRDHUP | POLLHUP | POLLERR)));
    if (gone) {
      say("bramblecot (port): dropped a hand-over whose launch stopped waiting for it\n");
      socket->abort();
      return forget();
    }
    if (taken) taken(arguments);
    socket->write(takenWord);
    socket->flush();
    socket->disconnectFromServer();
    std::erase(open_, socket);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
  });
  connect(socket, &QLocalSocket::disconnected, this, forget);
}
