// bramblecot-systemd: a stand-in for systemd's manager on a private bus, for
// the app's service-manager tests. It owns org.freedesktop.systemd1 on the
// session bus it is started on, keeps one unit's file state, writes one
// tab-separated line per call to its log, and answers as told:
//
//   bramblecot-systemd --log FILE --state enabled|disabled|missing
//                      [--fail METHOD]... [--hold METHOD]...
//
// A --fail method answers org.freedesktop.DBus.Error.AccessDenied; a --hold
// method keeps its answer until io.quillfern.StandIn.Release is called on
// the same path. "ready" goes to standard output once the name is owned.
// Log lines: <method> <interactive authorisation allowed: 0|1> <arguments, comma-separated>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace {

constexpr const char* managerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* standInInterface = "io.quillfern.StandIn";

QString flat(const QVariant& value) {
  if (value.canConvert<QStringList>() && value.typeId() != QMetaType::QString)
    return value.toStringList().join(u'+');
  return value.toString();
}

class Manager final : public QDBusVirtualObject {
 public:
  Manager(QString state, QStringList failing, QStringList holding, const QString& logPath)
      : state(std::move(state)), failing(std::move(failing)), holding(std::move(holding)), log(logPath) {
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
      std::fprintf(stderr, "bramblecot-systemd: cannot write %s\n", qPrintable(logPath));
      std::exit(2);
    }
  }

  QString introspect(const QString&) const override {
    return QStringLiteral("<interface name=\"%1\"/>").arg(QLatin1String(managerInterface));
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() == QLatin1String(standInInterface)) {
      for (const QDBusMessage& reply : held) connection.send(reply);
      held.clear();
      connection.send(message.createReply());
      return true;
    }
    if (message.interface() != QLatin1String(managerInterface)) return false;
    const QString method = message.member();
    QStringList args;
    for (const QVariant& arg : message.arguments()) args << flat(arg);
    log.write((QStringList{method, message.isInteractiveAuthorizationAllowed() ? "1" : "0", args.join(u',')}.join(u'\t') +
               u'\n')
                  .toUtf8());
    QDBusMessage reply = answer(message, method);
    if (holding.contains(method)) {
      message.setDelayedReply(true);
      held.push_back(reply);
    } else {
      connection.send(reply);
    }
    return true;
  }

 private:
  QDBusMessage answer(const QDBusMessage& message, const QString& method) {
    if (failing.contains(method))
      return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                      QStringLiteral("Access denied by the stand-in"));
    if (method == QLatin1String("GetUnitFileState")) {
      if (state == QLatin1String("missing"))
        return message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                                        QStringLiteral("No such unit"));
      return message.createReply(state);
    }
    if (method == QLatin1String("LinkUnitFiles")) state = QStringLiteral("linked");
    if (method == QLatin1String("EnableUnitFiles")) state = QStringLiteral("enabled");
    if (method == QLatin1String("DisableUnitFiles")) state = QStringLiteral("disabled");
    return message.createReply();
  }

  QString state;
  const QStringList failing;
  const QStringList holding;
  QFile log;
  std::vector<QDBusMessage> held;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString state, logPath;
  QStringList failing, holding;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--state")) state = args[i + 1];
    else if (args[i] == QLatin1String("--fail")) failing << args[i + 1];
    else if (args[i] == QLatin1String("--hold")) holding << args[i + 1];
    else if (args[i] == QLatin1String("--log")) logPath = args[i + 1];
  }
  if (!QStringList{"enabled", "disabled", "missing"}.contains(state) || logPath.isEmpty()) {
    std::fprintf(stderr,
                 "usage: bramblecot-systemd --log FILE --state enabled|disabled|missing [--fail METHOD]... "
                 "[--hold METHOD]...\n");
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  Manager manager(state, failing, holding, logPath);
  if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/systemd1"), &manager) ||
      !bus.registerService(QStringLiteral("org.freedesktop.systemd1"))) {
    std::fprintf(stderr, "bramblecot-systemd: cannot take the manager's name on the session bus\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
