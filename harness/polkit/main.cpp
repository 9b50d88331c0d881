// bramblecot-polkit: a stand-in for polkit's authority on a private bus, for
// the app's presence-check tests. It owns org.freedesktop.PolicyKit1 on the
// session bus it is started on, writes one tab-separated line per call to
// its log, and answers every check as its mode says:
//
//   bramblecot-polkit --mode grant|refuse|no-agent|fail|hold|hang [--action ID]... --log FILE
//
// "fail" answers every check with polkit's Failed error. "hold" keeps a
// check open until CancelCheckAuthorization names it, then answers it with
// polkit's Cancelled error. "hang" logs every call and answers none, as a
// polkit stuck on something else would. EnumerateActions lists the
// --action ids. "ready" goes to standard output once the name is owned.
// Log lines:
//   CheckAuthorization <sender> <subject kind> <subject name> <action> <flags> <cancellation id>
//   CancelCheckAuthorization <sender> <cancellation id>
//   EnumerateActions <sender>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <map>

// One entry of EnumerateActions' answer, (ssssssuuua{ss}); only the id
// is filled in.
struct ActionDescription {
  // The only field carried; the other members of the wire struct are written with fixed values.
  QString id;
};
Q_DECLARE_METATYPE(ActionDescription)

QDBusArgument& operator<<(QDBusArgument& out, const ActionDescription& action) {
  out.beginStructure();
  out << action.id << QString() << QString() << QString() << QString() << QString() << 2u << 2u << 2u
      << QMap<QString, QString>();
  out.endStructure();
  return out;
}

// Reads every field so the argument stays in step, then keeps only the id; qDBusRegisterMetaType
// needs this operator alongside the writer.
const QDBusArgument& operator>>(const QDBusArgument& in, ActionDescription& action) {
  QString text;
  unsigned number = 0;
  QMap<QString, QString> annotations;
  in.beginStructure();
  in >> action.id >> text >> text >> text >> text >> text >> number >> number >> number >> annotations;
  in.endStructure();
  return in;
}

namespace {

// Matched against each incoming message and named in the introspection data.
constexpr const char* interfaceName = "org.freedesktop.PolicyKit1.Authority";

// Receives every message sent to the registered object path and dispatches it by member name;
// `held` keeps the checks left open between calls.
class Authority final : public QDBusVirtualObject {
 public:
  Authority(QString mode, QStringList actions, QString logPath)
      : mode(std::move(mode)), actions(std::move(actions)), log(logPath) {
    // Unbuffered append writes each log line to the file as it is made, so a test can read the log
    // while the process keeps running; failure exits with 2.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
      std::fprintf(stderr, "bramblecot-polkit: cannot write %s\n", qPrintable(logPath));
      std::exit(2);
    }
  }

  QString introspect(const QString&) const override {
    // Names the interface but declares no methods.
    return QStringLiteral("<interface name=\"%1\"/>").arg(QLatin1String(interfaceName));
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Messages for another interface or member are returned as unhandled rather than answered
    // here.
    if (message.interface() != QLatin1String(interfaceName)) return false;
    const QString member = message.member();
    if (member == QLatin1String("EnumerateActions")) return enumerate(message, connection);
    if (member == QLatin1String("CheckAuthorization")) return check(message, connection);
    if (member == QLatin1String("CancelCheckAuthorization")) return cancelCheck(message, connection);
    return false;
  }

 private:
  // One call gives one line: its fields joined by tabs, in UTF-8.
  void write(const QStringList& fields) { log.write((fields.join(u'\t') + u'\n').toUtf8()); }

  bool enumerate(const QDBusMessage& message, const QDBusConnection& connection) {
    write({message.member(), message.service()});
    // A delayed reply with nothing sent later leaves the caller waiting until its own timeout.
    if (mode == QLatin1String("hang")) {
      message.setDelayedReply(true);
      return true;
    }
    QList<ActionDescription> listed;
    for (const QString& id : actions) listed.push_back({id});
    connection.send(message.createReply(QVariant::fromValue(listed)));
    return true;
  }

  bool check(const QDBusMessage& message, const QDBusConnection& connection) {
    const QList<QVariant> args = message.arguments();
    // CheckAuthorization takes subject, action id, details, flags and cancellation id; any other
    // count gets InvalidArgs.
    if (args.size() != 5) {
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("five arguments")));
      return true;
    }
    QString kind, name;
    // The subject is (sa{sv}): its kind, then a map from which only the "name" key is kept; name
    // stays empty when the key is absent.
    const auto subject = args[0].value<QDBusArgument>();
    subject.beginStructure();
    subject >> kind;
    subject.beginMap();
    while (!subject.atEnd()) {
      QString key;
      QDBusVariant value;
      subject.beginMapEntry();
      subject >> key >> value;
      subject.endMapEntry();
      if (key == QLatin1String("name")) name = value.variant().toString();
    }
    subject.endMap();
    subject.endStructure();
    // The details map in args[2] is not read.
    const QString action = args[1].toString();
    const unsigned flags = args[3].toUInt();
    const QString cancellation = args[4].toString();
    write({message.member(), message.service(), kind, name, action, QString::number(flags), cancellation});

    // In both modes the check is kept under its cancellation id; in hang mode nothing ever answers
    // or removes it.
    if (mode == QLatin1String("hold") || mode == QLatin1String("hang")) {
      message.setDelayedReply(true);
      held.emplace(cancellation, message);
      return true;
    }
    if (mode == QLatin1String("fail")) {
      connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.PolicyKit1.Error.Failed"),
                                               QStringLiteral("the check could not be made")));
      return true;
    }
    // Result is (is_authorized, is_challenge, details): grant gives (true, false), refuse gives
    // (false, false), no-agent gives (false, true).
    const bool granted = mode == QLatin1String("grant");
    const bool challenge = mode == QLatin1String("no-agent");
    QDBusArgument result;
    result.beginStructure();
    result << granted << challenge;
    // The key and value types are given explicitly so the empty details map still carries the
    // a{ss} signature.
    result.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    result.endMap();
    result.endStructure();
    connection.send(message.createReply(QVariant::fromValue(result)));
    return true;
  }

  bool cancelCheck(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString cancellation = message.arguments().value(0).toString();
    write({message.member(), message.service(), cancellation});
    if (mode == QLatin1String("hang")) {
      message.setDelayedReply(true);
      return true;
    }
    // The held check, if any, is answered with Cancelled and dropped, and the cancel call itself
    // gets an empty reply even when no check matched the id.
    const auto found = held.find(cancellation);
    if (found != held.end()) {
      connection.send(found->second.createErrorReply(QStringLiteral("org.freedesktop.PolicyKit1.Error.Cancelled"),
                                                     QStringLiteral("The authentication was cancelled")));
      held.erase(found);
    }
    connection.send(message.createReply());
    return true;
  }

  const QString mode;
  const QStringList actions;
  QFile log;
  // Cancellation id to the pending CheckAuthorization message that is still owed an answer.
  std::map<QString, QDBusMessage> held;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Registered before any reply is built, because enumerate sends these types.
  qDBusRegisterMetaType<ActionDescription>();
  qDBusRegisterMetaType<QList<ActionDescription>>();
  QString mode, logPath;
  QStringList actions;
  const QStringList args = app.arguments();
  // Arguments are read in pairs; a lone trailing flag is ignored, a repeated --mode or --log keeps
  // the last value, and --action accumulates.
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--mode")) mode = args[i + 1];
    else if (args[i] == QLatin1String("--action")) actions << args[i + 1];
    else if (args[i] == QLatin1String("--log")) logPath = args[i + 1];
  }
  const QStringList modes{"grant", "refuse", "no-agent", "fail", "hold", "hang"};
  // A missing --mode leaves mode empty, which no listed mode matches.
  if (!modes.contains(mode) || logPath.isEmpty()) {
    std::fprintf(stderr,
                 "usage: bramblecot-polkit --mode grant|refuse|no-agent|fail|hold|hang [--action ID]... --log FILE\n");
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  Authority authority(mode, actions, logPath);
  // The object is registered before the name is taken, so a caller that sees the name already
  // finds the object.
  if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/PolicyKit1/Authority"), &authority) ||
      !bus.registerService(QStringLiteral("org.freedesktop.PolicyKit1"))) {
    std::fprintf(stderr, "bramblecot-polkit: cannot take the authority's name on the session bus\n");
    return 1;
  }
  std::printf("ready\n");
  // Flushed so a parent that reads a pipe sees "ready" at once rather than when the buffer fills.
  std::fflush(stdout);
  return app.exec();
}
