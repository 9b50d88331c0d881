#include "account/polkit_authority.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMetaObject>

#include <unistd.h>

#include <expected>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace {

// The user may take as long as they like over the password dialog, so the
// call never times out on our side (libdbus reads this value as "no
// timeout"); cancelling ends it instead.
constexpr int noTimeout = std::numeric_limits<int>::max();

QDBusMessage authorityCall(const char* member) {
  return QDBusMessage::createMethodCall(PolkitAuthority::service, PolkitAuthority::path, PolkitAuthority::interface,
                                        member);
}

// The subject is this process's own connection: the bus daemon vouches for
// its process and user, so no pid can be reused under us.
QVariant subjectOf(const QString& busName) {
  QDBusArgument subject;
  subject.beginStructure();
  subject << QStringLiteral("system-bus-name");
  subject.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
  subject.beginMapEntry();
  subject << QStringLiteral("name") << QDBusVariant(busName);
  subject.endMapEntry();
  subject.endMap();
  subject.endStructure();
  return QVariant::fromValue(subject);
}

QVariant noDetails() {
  QDBusArgument details;
  details.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
  details.endMap();
  return QVariant::fromValue(details);
}

// Bus error names are outside text; only their printable ASCII is kept for
// the line that quotes them.
std::string printable(const QString& text) {
  std::string out;
  for (const QChar c : text)
    if (c.unicode() > 0x20 && c.unicode() < 0x7f) out += char(c.unicode());
  return out;
}

// Why polkit could not be asked, from the error that came back instead of
// its answer.
std::string errorWords(const QDBusMessage& reply) {
  const QString name = reply.errorName();
  if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
    return std::string("nobody owns ") + PolkitAuthority::service + " on the system bus";
  if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
      name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
    return "polkit did not answer";
  if (name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) return "the system bus cannot be reached";
  return "polkit answered " + printable(name);
}

// EnumerateActions answers a(ssssssuuua{ss}); the action id comes first.
// Only a readable list says anything about the action: an error, whoever
// sent it, leaves the question open.
PresenceAuthority::Probe probeAnswer(const QDBusMessage& reply) {
  if (reply.type() == QDBusMessage::ErrorMessage) return std::unexpected(errorWords(reply));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
    return std::unexpected(std::string("polkit's list of actions could not be read"));
  const auto actions = reply.arguments().at(0).value<QDBusArgument>();
  if (actions.currentType() != QDBusArgument::ArrayType ||
      actions.currentSignature() != QLatin1String("a(ssssssuuua{ss})"))
    return std::unexpected(std::string("polkit's list of actions could not be read"));
  bool found = false;
  actions.beginArray();
  while (!actions.atEnd()) {
    QString id, description, message, vendor, vendorUrl, icon;
    unsigned any = 0, inactive = 0, active = 0;
    QMap<QString, QString> annotations;
    actions.beginStructure();
    actions >> id >> description >> message >> vendor >> vendorUrl >> icon >> any >> inactive >> active >> annotations;
    actions.endStructure();
    if (id == QLatin1String(PolkitAuthority::action)) found = true;
  }
  actions.endArray();
  return found;
}

// CheckAuthorization answers (bba{ss}): authorised, challenge, details.
PresenceAuthority::Checked checkedOf(const QDBusMessage& reply) {
  using Verdict = PresenceAuthority::Verdict;
  if (reply.type() == QDBusMessage::ErrorMessage) {
    if (reply.errorName() == QLatin1String("org.freedesktop.PolicyKit1.Error.Cancelled"))
      return {Verdict::cancelled, {}};
    return {Verdict::failed, errorWords(reply)};
  }
  const PresenceAuthority::Checked unreadable{Verdict::failed, "polkit's answer could not be read"};
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return unreadable;
  const auto result = reply.arguments().at(0).value<QDBusArgument>();
  if (result.currentType() != QDBusArgument::StructureType) return unreadable;
  bool authorised = false, challenge = false;
  QMap<QString, QString> details;
  result.beginStructure();
  result >> authorised >> challenge >> details;
  result.endStructure();
  if (authorised) return {Verdict::granted, {}};
  // Interaction was allowed, so a challenge coming back means polkit found
  // no authentication agent to ask the user through.
  if (challenge) return {Verdict::noAgent, {}};
  return {Verdict::refused, {}};
}

}  // namespace

PolkitAuthority::PolkitAuthority(const QString& address, seams::Timeline* timeline)
    : timeline(timeline), bus(address.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection(QString())) {
  if (!address.isEmpty()) {
    privateName = QStringLiteral("bramblecot-polkit-%1").arg(quintptr(this));
    bus = QDBusConnection::connectToBus(address, privateName);
  }
}

PolkitAuthority::~PolkitAuthority() {
  // A check still up would leave the dialog open for nobody.
  for (const auto& [context, check] : checks) {
    QDBusMessage call = authorityCall("CancelCheckAuthorization");
    call << check.cancellation;
    bus.send(call);
  }
  checks.clear();
  if (!privateName.isEmpty()) QDBusConnection::disconnectFromBus(privateName);
}

void PolkitAuthority::later(std::function<void()> job) {
  QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection);
}

void PolkitAuthority::probe(std::function<void(Probe)> done) {
  if (!bus.isConnected())
    return later([done = std::move(done)] { done(std::unexpected(std::string("the system bus cannot be reached"))); });
  // Whichever comes first, the answer or the wait's end, answers; the other
  // finds nothing left to call.
  auto pending = std::make_shared<std::function<void(Probe)>>(std::move(done));
  const auto settleProbe = [](const std::shared_ptr<std::function<void(Probe)>>& once, Probe answer) {
    if (!once || !*once) return;
    auto call = std::exchange(*once, nullptr);
    call(std::move(answer));
  };
  QDBusMessage call = authorityCall("EnumerateActions");
  call << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [pending, settleProbe](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    settleProbe(pending, probeAnswer(w->reply()));
  });
  if (timeline)
    timeline->later(probeWait, [weak = std::weak_ptr(pending), settleProbe] {
      settleProbe(weak.lock(), std::unexpected(std::string("polkit did not answer")));
    });
}

void PolkitAuthority::evaluate(const std::shared_ptr<Presence::Context>& context, const std::string&,
                               std::function<void(Checked)> done) {
  // The reason is not passed on: polkit shows the action's own message and
  // takes none from an unprivileged caller.
  const Presence::Context* key = context.get();
  if (!bus.isConnected())
    return later([done = std::move(done)] { done({Verdict::failed, "the system bus cannot be reached"}); });
  if (checks.contains(key))
    return later([done = std::move(done)] { done({Verdict::failed, "this prompt is already being checked"}); });
  const QString cancellation = QStringLiteral("bramblecot-%1-%2").arg(qint64(::getpid())).arg(qulonglong(++serial));
  checks[key] = Check{cancellation, std::move(done)};
  QDBusMessage call = authorityCall("CheckAuthorization");
  call << subjectOf(bus.baseService()) << QString::fromLatin1(action) << noDetails() << allowUserInteraction
       << cancellation;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, noTimeout), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key, cancellation](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    settle(key, cancellation, checkedOf(w->reply()));
  });
}

void PolkitAuthority::cancel(const std::shared_ptr<Presence::Context>& context) {
  const Presence::Context* key = context.get();
  const auto found = checks.find(key);
  if (found == checks.end()) return;
  const QString cancellation = found->second.cancellation;
  QDBusMessage call = authorityCall("CancelCheckAuthorization");
  call << cancellation;
  // The check's own reply normally ends it as cancelled; should polkit not
  // answer it, the reply to the cancel itself does.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key, cancellation](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    settle(key, cancellation, {Verdict::cancelled, {}});
  });
}

void PolkitAuthority::settle(const Presence::Context* context, const QString& cancellation, Checked checked) {
  const auto found = checks.find(context);
  // Another check may have reused the context's address since.
  if (found == checks.end() || found->second.cancellation != cancellation) return;
  auto done = std::move(found->second.done);
  checks.erase(found);
  if (done) done(std::move(checked));
}
