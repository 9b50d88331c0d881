// bramblecot-dbus-stub: stand-ins for desktop services on a private bus,
// for the app's tests. Started on the bus its environment names, it plays
// the roles it is given:
//
//   bramblecot-dbus-stub --bus system|session --log FILE
//                        [--logind STATE] [--notifications CAPABILITIES]
//                        [--systemd STATE [--fail METHOD]... [--hold METHOD]...]
//                        [--file-manager answer|fail]
//                        [--screensaver]
//                        [--settings-portal 1|2 [--setting SPACE:KEY=VALUE]...
//                         [--lack METHOD]... [--hold METHOD]...]
//
// --logind STATE: org.freedesktop.login1 with one session. The manager's
// GetSession (any name) answers /org/freedesktop/login1/session/c1, whose
// State property is STATE ("active", "closing", ...).
//
// --notifications CAPABILITIES: a desktop notification server owning
// org.freedesktop.Notifications. GetCapabilities answers the comma-separated
// CAPABILITIES ("-" for none); Notify hands out increasing ids from 1 and
// keeps a known `replaces_id`; CloseNotification closes with reason 3.
// Commands on the same path, interface io.quillfern.StandIn:
//   Refuse(b)        while true, Notify answers an error instead
//   Invoke(u, s)     emits ActionInvoked(id, action key)
//   Close(u, u)      emits NotificationClosed(id, reason)
//
// --systemd STATE: systemd's manager, org.freedesktop.systemd1, keeping one
// unit's file state (enabled, disabled or missing), which linking, enabling
// and disabling change. A --fail method answers
// org.freedesktop.DBus.Error.AccessDenied; a --hold method keeps its answer
// until io.quillfern.StandIn.Release is called on the manager's path, and
// io.quillfern.StandIn.SetState(s) changes the state as another program
// would, then emits the manager's UnitFilesChanged. Its log lines also
// carry "interactive": whether the call allowed interactive authorisation.
//
// --file-manager answer|fail: a file manager owning
// org.freedesktop.FileManager1 on /org/freedesktop/FileManager1. ShowItems,
// ShowFolders and ShowItemProperties are logged and answered with nothing,
// or, with "fail", with org.freedesktop.DBus.Error.Failed.
//
// --screensaver: the desktop's screen saver, org.freedesktop.ScreenSaver,
// which the camera's viewfinder keeps from blanking the screen. Inhibit
// answers a fresh cookie, from 41 up; UnInhibit answers nothing.
//
// --settings-portal VERSION: the desktop's settings portal,
// org.freedesktop.portal.Settings on /org/freedesktop/portal/desktop, owning
// org.freedesktop.portal.Desktop, holding the settings given by --setting
// (VALUE "true" or "false" is a boolean, anything else an unsigned number).
// ReadAll answers the namespaces asked for (all without any) as a{sa{sv}};
// Read answers a variant inside a variant, as xdg-desktop-portal does;
// version 2 adds ReadOne, which answers one variant (version 1 is Debian
// 12's xdg-desktop-portal 1.16, which has none). A setting not held is
// org.freedesktop.portal.Error.NotFound; a --lack method is unknown; a
// --hold method keeps its answer until Release. The property "version"
// tells the version. Commands on the same path, interface
// io.quillfern.StandIn:
//   Set(s, s, v)     holds the value for the namespace and key and emits
//                    SettingChanged(namespace, key, value), as a desktop
//                    does when the user changes the setting
//   Release()        sends the answers held so far
//
// "ready" goes to standard output once every name is owned. Each call is
// one JSON line in the log: {"interface", "member", "args"}, with
// Notify's lines also carrying the "id" answered, or "refused": true, and
// Inhibit's the "cookie" answered.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notificationsName = QStringLiteral("org.freedesktop.Notifications");
const QString fileManagerName = QStringLiteral("org.freedesktop.FileManager1");
const QString standInInterface = QStringLiteral("io.quillfern.StandIn");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Namespace → key → value, as the settings portal holds them.
using Settings = QMap<QString, QVariantMap>;

QJsonValue json(const QVariant& value) {
  if (value.typeId() == QMetaType::QStringList) return QJsonArray::fromStringList(value.toStringList());
  if (value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::Int) return value.toLongLong();
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (value.canConvert<QString>()) return value.toString();
  return QString::fromLatin1(value.typeName());
}

class Log {
 public:
  explicit Log(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
      std::fprintf(stderr, "bramblecot-dbus-stub: cannot write %s\n", qPrintable(path));
      std::exit(2);
    }
  }
  void write(const QDBusMessage& message, QJsonObject extra = {}) {
    QJsonArray args;
    for (const QVariant& argument : message.arguments()) args.append(json(argument));
    extra.insert(QStringLiteral("interface"), message.interface());
    extra.insert(QStringLiteral("member"), message.member());
    extra.insert(QStringLiteral("args"), args);
    file_.write(QJsonDocument(extra).toJson(QJsonDocument::Compact) + '\n');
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

// A desktop notification server answering as org.freedesktop.Notifications
// does on a desktop session bus.
class Notifications final : public QDBusVirtualObject {
 public:
  Notifications(QStringList capabilities, Log& log) : capabilities_(std::move(capabilities)), log_(log) {}

  QString introspect(const QString&) const override {
    return QStringLiteral("<interface name=\"org.freedesktop.Notifications\"/>");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (message.interface() == standInInterface) {
      log_.write(message);
      if (member == QLatin1String("Refuse") && args.size() == 1) {
        refusing_ = args[0].toBool();
      } else if (member == QLatin1String("Invoke") && args.size() == 2) {
        emitSignal(connection, QStringLiteral("ActionInvoked"), {args[0].toUInt(), args[1].toString()});
      } else if (member == QLatin1String("Close") && args.size() == 2) {
        open_.remove(args[0].toUInt());
        emitSignal(connection, QStringLiteral("NotificationClosed"), {args[0].toUInt(), args[1].toUInt()});
      } else {
        return false;
      }
      connection.send(message.createReply());
      return true;
    }
    if (message.interface() != notificationsName) return false;
    if (member == QLatin1String("Notify") && args.size() == 8) {
      if (refusing_) {
        log_.write(message, {{QStringLiteral("refused"), true}});
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                 QStringLiteral("refused by the stand-in")));
        return true;
      }
      const unsigned replaces = args[1].toUInt();
      const unsigned id = replaces != 0 && open_.contains(replaces) ? replaces : ++last_;
      open_.insert(id);
      log_.write(message, {{QStringLiteral("id"), qint64(id)}});
      connection.send(message.createReply(QVariant::fromValue(id)));
      return true;
    }
    log_.write(message);
    if (member == QLatin1String("CloseNotification") && args.size() == 1) {
      const unsigned id = args[0].toUInt();
      connection.send(message.createReply());
      if (open_.remove(id)) emitSignal(connection, QStringLiteral("NotificationClosed"), {id, 3u});
      return true;
    }
    if (member == QLatin1String("GetCapabilities")) {
      connection.send(message.createReply(QVariant::fromValue(capabilities_)));
      return true;
    }
    if (member == QLatin1String("GetServerInformation")) {
      connection.send(
          message.createReply(QVariantList{QStringLiteral("bramblecot-dbus-stub"), QStringLiteral("quillfern"),
                                           QStringLiteral("1"), QStringLiteral("1.2")}));
      return true;
    }
    return false;
  }

 private:
  static void emitSignal(const QDBusConnection& connection, const QString& name, const QVariantList& args) {
    QDBusMessage signal = QDBusMessage::createSignal(notificationsPath, notificationsName, name);
    signal.setArguments(args);
    connection.send(signal);
  }

  const QStringList capabilities_;
  Log& log_;
  bool refusing_ = false;
  unsigned last_ = 0;
  QSet<unsigned> open_;
};

// The desktop's screen saver, under /org/freedesktop/ScreenSaver.
class ScreenSaver final : public QDBusVirtualObject {
 public:
  explicit ScreenSaver(Log& log) : log_(log) {}

  QString introspect(const QString&) const override {
    return QStringLiteral("<interface name=\"org.freedesktop.ScreenSaver\"/>");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QLatin1String("org.freedesktop.ScreenSaver")) return false;
    const QList<QVariant> args = message.arguments();
    if (message.member() == QLatin1String("Inhibit") && args.size() == 2) {
      const unsigned cookie = ++last_;
      log_.write(message, {{QStringLiteral("cookie"), qint64(cookie)}});
      connection.send(message.createReply(QVariant::fromValue(cookie)));
      return true;
    }
    if (message.member() == QLatin1String("UnInhibit") && args.size() == 1) {
      log_.write(message);
      connection.send(message.createReply());
      return true;
    }
    return false;
  }

 private:
  Log& log_;
  unsigned last_ = 40;
};

// systemd's manager, under /org/freedesktop/systemd1.
class Systemd final : public QDBusVirtualObject {
 public:
  Systemd(QString state, QStringList failing, QStringList holding, Log& log)
      : state_(std::move(state)), failing_(std::move(failing)), holding_(std::move(holding)), log_(log) {}

  QString introspect(const QString&) const override {
    return QStringLiteral("<interface name=\"org.freedesktop.systemd1.Manager\"/>");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() == standInInterface && message.member() == QLatin1String("Release")) {
      for (const QDBusMessage& reply : held_) connection.send(reply);
      held_.clear();
      connection.send(message.createReply());
      return true;
    }
    if (message.interface() == standInInterface && message.member() == QLatin1String("SetState")) {
      state_ = message.arguments().value(0).toString();
      connection.send(message.createReply());
      connection.send(QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/systemd1"),
                                                 QStringLiteral("org.freedesktop.systemd1.Manager"),
                                                 QStringLiteral("UnitFilesChanged")));
      return true;
    }
    if (message.interface() != QLatin1String("org.freedesktop.systemd1.Manager")) return false;
    log_.write(message, {{QStringLiteral("interactive"), message.isInteractiveAuthorizationAllowed()}});
    const QDBusMessage reply = answer(message);
    if (holding_.contains(message.member())) {
      message.setDelayedReply(true);
      held_.push_back(reply);
    } else {
      connection.send(reply);
    }
    return true;
  }

 private:
  QDBusMessage answer(const QDBusMessage& message) {
    const QString method = message.member();
    if (failing_.contains(method))
      return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                      QStringLiteral("Access denied by the stand-in"));
    if (method == QLatin1String("GetUnitFileState")) {
      if (state_ == QLatin1String("missing"))
        return message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                                        QStringLiteral("No such unit"));
      return message.createReply(state_);
    }
    if (method == QLatin1String("LinkUnitFiles")) state_ = QStringLiteral("linked");
    if (method == QLatin1String("EnableUnitFiles")) state_ = QStringLiteral("enabled");
    if (method == QLatin1String("DisableUnitFiles")) state_ = QStringLiteral("disabled");
    return message.createReply();
  }

  QString state_;
  const QStringList failing_;
  const QStringList holding_;
  Log& log_;
  QList<QDBusMessage> held_;
};

// A file manager's showing methods, as a desktop's file manager offers them.
class FileManager final : public QDBusVirtualObject {
 public:
  FileManager(bool failing, Log& log) : failing_(failing), log_(log) {}

  QString introspect(const QString&) const override {
    return QStringLiteral("<interface name=\"org.freedesktop.FileManager1\"/>");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != fileManagerName) return false;
    if (!QStringList{"ShowItems", "ShowFolders", "ShowItemProperties"}.contains(message.member())) return false;
    log_.write(message);
    connection.send(failing_ ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                        QStringLiteral("refused by the stand-in"))
                             : message.createReply());
    return true;
  }

 private:
  const bool failing_;
  Log& log_;
};

// The desktop's settings portal, under /org/freedesktop/portal/desktop.
class SettingsPortal final : public QDBusVirtualObject {
 public:
  SettingsPortal(unsigned version, Settings settings, QStringList lacking, QStringList holding, Log& log)
      : version_(version),
        settings_(std::move(settings)),
        lacking_(std::move(lacking)),
        holding_(std::move(holding)),
        log_(log) {}

  QString introspect(const QString&) const override {
    return QStringLiteral("<interface name=\"org.freedesktop.portal.Settings\"/>");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (message.interface() == standInInterface && member == QLatin1String("Set") && args.size() == 3) {
      log_.write(message);
      const QVariant value = args[2].value<QDBusVariant>().variant();
      settings_[args[0].toString()][args[1].toString()] = value;
      connection.send(message.createReply());
      QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
      signal << args[0] << args[1] << QVariant::fromValue(QDBusVariant(value));
      connection.send(signal);
      return true;
    }
    if (message.interface() == standInInterface && member == QLatin1String("Release")) {
      for (const QDBusMessage& reply : held_) connection.send(reply);
      held_.clear();
      connection.send(message.createReply());
      return true;
    }
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get") &&
        args.size() == 2 && args[0].toString() == settingsInterface && args[1].toString() == QLatin1String("version")) {
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(version_))));
      return true;
    }
    if (message.interface() != settingsInterface) return false;
    const std::optional<QDBusMessage> reply = answer(message);
    if (!reply) return false;
    log_.write(message);
    if (holding_.contains(member)) {
      message.setDelayedReply(true);
      held_.push_back(*reply);
    } else {
      connection.send(*reply);
    }
    return true;
  }

 private:
  std::optional<QDBusMessage> answer(const QDBusMessage& message) const {
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (lacking_.contains(member) || (member == QLatin1String("ReadOne") && version_ < 2))
      return message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
    if (member == QLatin1String("ReadAll") && args.size() == 1) {
      const QStringList asked = args[0].toStringList();
      Settings all;
      for (auto it = settings_.cbegin(); it != settings_.cend(); ++it)
        if (asked.isEmpty() || asked.contains(it.key())) all.insert(it.key(), it.value());
      return message.createReply(QVariant::fromValue(all));
    }
    if ((member == QLatin1String("Read") || member == QLatin1String("ReadOne")) && args.size() == 2) {
      const QVariantMap keys = settings_.value(args[0].toString());
      if (!keys.contains(args[1].toString()))
        return message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                        QStringLiteral("Requested setting not found"));
      const QDBusVariant value(keys.value(args[1].toString()));
      return message.createReply(member == QLatin1String("Read")
                                     ? QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)))
                                     : QVariant::fromValue(value));
    }
    return std::nullopt;
  }

  const unsigned version_;
  Settings settings_;
  const QStringList lacking_;
  const QStringList holding_;
  Log& log_;
  QList<QDBusMessage> held_;
};

// A --setting: SPACE:KEY=VALUE into `settings`; false when it is not one.
bool takeSetting(const QString& given, Settings& settings) {
  const qsizetype colon = given.indexOf(u':');
  const qsizetype equals = given.indexOf(u'=', colon + 1);
  if (colon <= 0 || equals <= colon + 1) return false;
  const QString text = given.mid(equals + 1);
  QVariant value;
  if (text == QLatin1String("true") || text == QLatin1String("false")) {
    value = text == QLatin1String("true");
  } else {
    bool ok = false;
    value = text.toUInt(&ok);
    if (!ok) return false;
  }
  settings[given.left(colon)][given.mid(colon + 1, equals - colon - 1)] = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString busName, logPath, logindState, capabilities, unitState, fileManagerMode;
  QString portalVersion;
  QStringList failing, holding, lacking;
  Settings settings;
  bool settingsRead = true;
  bool screenSaver = false;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i < args.size(); i += 2) {
    if (args[i] == QLatin1String("--screensaver")) {
      screenSaver = true;
      --i;  // it takes no value
      continue;
    }
    if (i + 1 == args.size()) break;
    if (args[i] == QLatin1String("--bus")) busName = args[i + 1];
    else if (args[i] == QLatin1String("--log")) logPath = args[i + 1];
    else if (args[i] == QLatin1String("--logind")) logindState = args[i + 1];
    else if (args[i] == QLatin1String("--notifications")) capabilities = args[i + 1];
    else if (args[i] == QLatin1String("--systemd")) unitState = args[i + 1];
    else if (args[i] == QLatin1String("--fail")) failing << args[i + 1];
    else if (args[i] == QLatin1String("--hold")) holding << args[i + 1];
    else if (args[i] == QLatin1String("--file-manager")) fileManagerMode = args[i + 1];
    else if (args[i] == QLatin1String("--settings-portal")) portalVersion = args[i + 1];
    else if (args[i] == QLatin1String("--setting")) settingsRead = takeSetting(args[i + 1], settings) && settingsRead;
    else if (args[i] == QLatin1String("--lack")) lacking << args[i + 1];
  }
  if ((busName != QLatin1String("system") && busName != QLatin1String("session")) || logPath.isEmpty() ||
      (!unitState.isEmpty() && !QStringList{"enabled", "disabled", "missing"}.contains(unitState)) ||
      (!fileManagerMode.isEmpty() && !QStringList{"answer", "fail"}.contains(fileManagerMode)) ||
      (!portalVersion.isEmpty() && !QStringList{"1", "2"}.contains(portalVersion)) || !settingsRead) {
    std::fprintf(stderr,
                 "usage: bramblecot-dbus-stub --bus system|session --log FILE [--logind STATE] "
                 "[--notifications CAPABILITIES] [--systemd enabled|disabled|missing [--fail METHOD]... "
                 "[--hold METHOD]...] [--file-manager answer|fail] [--screensaver] "
                 "[--settings-portal 1|2 [--setting SPACE:KEY=VALUE]... [--lack METHOD]...]\n");
    return 2;
  }
  qDBusRegisterMetaType<Settings>();
  QDBusConnection bus = busName == QLatin1String("system") ? QDBusConnection::systemBus()
                                                           : QDBusConnection::sessionBus();
  Log log(logPath);
  Logind logind(logindState, log);
  if (!logindState.isEmpty()) {
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &logind, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
      std::fprintf(stderr, "bramblecot-dbus-stub: cannot take logind's name\n");
      return 1;
    }
  }
  QStringList offered;
  if (capabilities != QLatin1String("-")) offered = capabilities.split(u',', Qt::SkipEmptyParts);
  Notifications notifications(offered, log);
  if (!capabilities.isEmpty()) {
    if (!bus.registerVirtualObject(notificationsPath, &notifications) || !bus.registerService(notificationsName)) {
      std::fprintf(stderr, "bramblecot-dbus-stub: cannot take the notification server's name\n");
      return 1;
    }
  }
  Systemd systemd(unitState, failing, holding, log);
  if (!unitState.isEmpty()) {
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/systemd1"), &systemd) ||
        !bus.registerService(QStringLiteral("org.freedesktop.systemd1"))) {
      std::fprintf(stderr, "bramblecot-dbus-stub: cannot take systemd's name\n");
      return 1;
    }
  }
  FileManager fileManager(fileManagerMode == QLatin1String("fail"), log);
  if (!fileManagerMode.isEmpty()) {
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager) ||
        !bus.registerService(fileManagerName)) {
      std::fprintf(stderr, "bramblecot-dbus-stub: cannot take the file manager's name\n");
      return 1;
    }
  }
  ScreenSaver saver(log);
  if (screenSaver) {
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver) ||
        !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
      std::fprintf(stderr, "bramblecot-dbus-stub: cannot take the screen saver's name\n");
      return 1;
    }
  }
  SettingsPortal portal(portalVersion.toUInt(), settings, lacking, holding, log);
  if (!portalVersion.isEmpty()) {
    if (!bus.registerVirtualObject(portalPath, &portal) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
      std::fprintf(stderr, "bramblecot-dbus-stub: cannot take the settings portal's name\n");
      return 1;
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
