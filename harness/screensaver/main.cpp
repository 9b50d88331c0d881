// bramblecot-screensaver: a stand-in for the desktop's screen saver on a
// private bus, for the viewfinder's keep-awake tests. It owns
// org.freedesktop.ScreenSaver on the session bus it is started on, answers
// Inhibit with a fresh cookie, and writes one tab-separated line per call
// to its log:
//
//   bramblecot-screensaver --log FILE
//
//   Inhibit <application> <reason> <cookie>
//   UnInhibit <cookie>
//
// "ready" goes to standard output once the name is owned.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>

#include <cstdio>

namespace {

constexpr const char* interfaceName = "org.freedesktop.ScreenSaver";

class ScreenSaver final : public QDBusVirtualObject {
 public:
  explicit ScreenSaver(const QString& logPath) : log(logPath) {
    log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
  }

  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.ScreenSaver\">"
        "<method name=\"Inhibit\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"u\" direction=\"out\"/></method>"
        "<method name=\"UnInhibit\"><arg type=\"u\" direction=\"in\"/></method>"
        "</interface>");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QLatin1String(interfaceName)) return false;
    const QList<QVariant> args = message.arguments();
    if (message.member() == QLatin1String("Inhibit") && args.size() == 2) {
      const unsigned cookie = ++last;
      write({QStringLiteral("Inhibit"), args[0].toString(), args[1].toString(), QString::number(cookie)});
      connection.send(message.createReply(QVariant::fromValue(cookie)));
      return true;
    }
    if (message.member() == QLatin1String("UnInhibit") && args.size() == 1) {
      write({QStringLiteral("UnInhibit"), QString::number(args[0].toUInt())});
      connection.send(message.createReply());
      return true;
    }
    return false;
  }

 private:
  void write(const QStringList& fields) { log.write((fields.join('\t') + '\n').toUtf8()); }

  QFile log;
  unsigned last = 40;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString logPath;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--log")) logPath = args[i + 1];
  }
  if (logPath.isEmpty()) {
    std::fprintf(stderr, "usage: bramblecot-screensaver --log FILE\n");
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  ScreenSaver saver(logPath);
  if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver) ||
      !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
    std::fprintf(stderr, "bramblecot-screensaver: cannot take the screen saver's name on the session bus\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
