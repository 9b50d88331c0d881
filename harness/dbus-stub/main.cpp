// bramblecot-dbus-stub: stand-ins for desktop services on a private bus,
// for the app's process tests. Started on the bus its environment names,
// it plays the services it is given:
//
//   bramblecot-dbus-stub --bus system|session --log FILE [--logind STATE]
//
// --logind STATE: org.freedesktop.login1 with one session. The manager's
// GetSession (any name) answers /org/freedesktop/login1/session/c1, whose
// State property is STATE ("active", "closing", ...).
// "ready" goes to standard output once every name is owned; each call is one
// tab-separated line in the log: <interface> <member> <arguments...>.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");

class Log {
 public:
  explicit Log(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
      std::fprintf(stderr, "bramblecot-dbus-stub: cannot write %s\n", qPrintable(path));
      std::exit(2);
    }
  }
  void write(const QDBusMessage& message) {
    QStringList fields{message.interface(), message.member()};
    for (const QVariant& argument : message.arguments()) fields << argument.toString();
    file_.write((fields.join(u'\t') + u'\n').toUtf8());
  }

 private:
  QFile file_;
};

// The login manager and its one session, under /org/freedesktop/login1.
class Logind final : public QDBusVirtualObject {
 public:
  Logind(QString state, Log& log) : state_(std::move(state)), log_(log) {}

  QString introspect(const QString&) const override {
    return QStringLiteral("<interface name=\"org.freedesktop.login1.Manager\"/>");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    log_.write(message);
    const QString member = message.member();
    if (message.path() == QLatin1String("/org/freedesktop/login1") && member == QLatin1String("GetSession")) {
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath))));
      return true;
    }
    if (message.path() == sessionPath && message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
        member == QLatin1String("Get")) {
      const QList<QVariant> args = message.arguments();
      if (args.size() == 2 && args[0].toString() == QLatin1String("org.freedesktop.login1.Session") &&
          args[1].toString() == QLatin1String("State")) {
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(state_))));
      } else {
        connection.send(message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("no such property")));
      }
      return true;
    }
    return false;
  }

 private:
  QString state_;
  Log& log_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString busName, logPath, logindState;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--bus")) busName = args[i + 1];
    else if (args[i] == QLatin1String("--log")) logPath = args[i + 1];
    else if (args[i] == QLatin1String("--logind")) logindState = args[i + 1];
  }
  if ((busName != QLatin1String("system") && busName != QLatin1String("session")) || logPath.isEmpty()) {
    std::fprintf(stderr, "usage: bramblecot-dbus-stub --bus system|session --log FILE [--logind STATE]\n");
    return 2;
  }
  QDBusConnection bus =
      busName == QLatin1String("system") ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
  Log log(logPath);
  Logind logind(logindState, log);
  if (!logindState.isEmpty()) {
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                   QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
      std::fprintf(stderr, "bramblecot-dbus-stub: cannot take logind's name\n");
      return 1;
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
