#include "shell/one_app.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <memory>

#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "shell/opening.hpp"

namespace {

QString userName() {
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name && *entry->pw_name) {
    return QString::fromLocal8Bit(entry->pw_name);
  }
  return QString::number(::getuid());
}

// The uid of the process at the other end, or -1 when it cannot be told.
long peerUid(QLocalSocket* socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  return long(credentials.uid);
}

constexpr int connectWait = 1000;  // ms; a socket nobody answers on is stale

}  // namespace

OneApp::OneApp(const std::string& daemonSocket, ErrorSink errors, QObject* parent)
    : QObject(parent), errors_(std::move(errors)) {
  // Qt checks the folder is the user's own with mode 0700, and makes a
  // private one when $XDG_RUNTIME_DIR is not set.
  path_ = pathFor(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), userName(), daemonSocket);
}

OneApp::~OneApp() = default;

QString OneApp::pathFor(const QString& runtimeFolder, const QString& user, const std::string& daemonSocket) {
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(daemonSocket), QCryptographicHash::Sha256).toHex().left(16);
  return QDir(runtimeFolder).filePath("bramblecot-" + user + "-" + QString::fromLatin1(hash) + ".sock");
}

QByteArray OneApp::pack(const QStringList& arguments) {
  QByteArray bytes;
  for (const QString& argument : arguments) {
    bytes += argument.toUtf8();
    bytes += '\0';
  }
  return bytes;
}

QStringList OneApp::unpack(const QByteArray& bytes) {
  QStringList out;
  qsizetype from = 0;
  while (from < bytes.size()) {
    qsizetype end = bytes.indexOf('\0', from);
    // A last argument without its NUL still counts.
    if (end < 0) end = bytes.size();
    out.append(QString::fromUtf8(bytes.constData() + from, end - from));
    from = end + 1;
  }
  return out;
}

bool OneApp::handOverOrListen(const QStringList& arguments) {
  // Two launches at once: the second waits until the first listens.
  QLockFile lock(path_ + ".lock");
  lock.setStaleLockTime(0);
  lock.tryLock(5000);
  if (handOver(arguments)) return true;

  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(path_);
  if (!server_->listen(path_)) {
    if (errors_) {
      errors_("bramblecot (port): cannot take hand-overs from later launches at " + path_.toStdString() + ": " +
              server_->errorString().toStdString() + "\n");
    }
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &OneApp::accept);
  return false;
}

bool OneApp::handOver(const QStringList& arguments) {
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(connectWait)) return false;
  QStringList absolute;
  const std::string here = QDir::currentPath().toStdString();
  for (const QString& argument : arguments) {
    absolute.append(QString::fromStdString(Opening::absolute(argument.toStdString(), here)));
  }
  socket.write(pack(absolute));
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(connectWait)) {
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(connectWait);
  return true;
}

void OneApp::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    const long uid = peerUid(socket);
    if (uid != long(::getuid())) {
      if (errors_) errors_("bramblecot (port): refused a hand-over from user " + std::to_string(uid) + "\n");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto bytes = std::make_shared<QByteArray>();
    auto dropped = std::make_shared<bool>(false);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, bytes, dropped] {
      if (*dropped) return;
      *bytes += socket->readAll();
      if (bytes->size() <= limit) return;
      *dropped = true;
      bytes->clear();
      if (errors_) errors_("bramblecot (port): dropped a hand-over longer than 1 MiB\n");
      socket->abort();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, bytes, dropped] {
      socket->deleteLater();
      if (*dropped) return;
      *bytes += socket->readAll();
      if (bytes->size() > limit) return;
      if (taken) taken(unpack(*bytes));
    });
  }
}
