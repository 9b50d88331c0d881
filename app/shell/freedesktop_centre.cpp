/*
 * Talks to the desktop's notification server over D-Bus. `start` keeps the hooks, routes the
 * server's click and close signals and its name's owner changes through the listener, then runs
 * `learn`. `look` asks whether the name has an owner and, if not, whether the bus can activate it;
 * an owned server also has its capabilities read, to learn whether bodies take markup. `post`
 * sends Notify and records the server's answer in two maps, so that responses trace back to this
 * run's notices. Every pending call belongs to the listener, so answers arriving after it is gone
 * are dropped.
 */
#include "shell/freedesktop_centre.hpp"

#include "visual/bus_signal.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

namespace {

const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");

// Built from the view's size, since a string_view need not end in a null.
QString text(std::string_view value) { return QString::fromUtf8(value.data(), qsizetype(value.size())); }

// Runs `then` with the finished call once `call` is answered, unless
// `owner` has gone by then.
template <class F>
void whenAnswered(const QDBusPendingCall& call, QObject* owner, F then) {
  // The watcher is a child of `owner`, and `owner` is also the connection's context, so once the
  // owner is destroyed neither the watcher nor `then` outlives it.
  auto* watcher = new QDBusPendingCallWatcher(call, owner);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                   [then = std::move(then)](QDBusPendingCallWatcher* done) mutable {
                     // deleteLater rather than delete, because the watcher is still emitting
                     // `finished` while this runs.
                     done->deleteLater();
                     then(*done);
                   });
}

}  // namespace

// The server's two signals and the bus's word of its owner, as slots: Qt
// D-Bus connects signals to slots only.
class NotificationsListener final : public QObject {
  Q_OBJECT
 public:
  std::function<void(std::uint32_t, const QString&)> invoked;
  std::function<void(std::uint32_t)> closed;
  std::function<void()> ownerChanged;

 public slots:
  void actionInvoked(uint id, const QString& action) {
    if (invoked) invoked(id, action);
  }
  void notificationClosed(uint id, uint) {
    if (closed) closed(id);
  }
  void serviceOwnerChanged(const QString&, const QString&, const QString&) {
    if (ownerChanged) ownerChanged();
  }
};

FreedesktopCentre::FreedesktopCentre(QDBusConnection bus)
    : bus_(std::move(bus)), listener_(std::make_unique<NotificationsListener>()) {}

// Destroys the listener, and with it every pending call's watcher, while the maps and hooks its
// callbacks use still exist.
FreedesktopCentre::~FreedesktopCentre() { listener_.reset(); }

QStringList FreedesktopCentre::actions(const Notice& notice) {
  // Keys and labels alternate; "default" is the key a server sends for a click on the notice
  // itself, so every notice carries it.
  QStringList out{QStringLiteral("default"), QStringLiteral("Open")};
  if (notice.category == CentreNotify::renewalCategory)
    out << CentreNotify::renewAction << QStringLiteral("Renew now…");
  if (notice.category == CentreNotify::updateCategory)
    out << CentreNotify::downloadAction << QStringLiteral("Download");
  return out;
}

QString FreedesktopCentre::body(std::string_view value, bool markup) {
  QString out = text(value);
  if (!markup) return out;
  // The ampersand is escaped first, since doing it later would turn the `&lt;` just written into
  // `&amp;lt;`. For example, "a<b & c" becomes "a&lt;b &amp; c".
  out.replace(u'&', QStringLiteral("&amp;"));
  out.replace(u'<', QStringLiteral("&lt;"));
  out.replace(u'>', QStringLiteral("&gt;"));
  return out;
}

void FreedesktopCentre::start(Hooks hooks) {
  hooks_ = std::move(hooks);
  // The cast holds because the constructor always makes a NotificationsListener.
  auto* listener = static_cast<NotificationsListener*>(listener_.get());
  listener->invoked = [this](std::uint32_t id, const QString& action) { invoked(id, action); };
  listener->closed = [this](std::uint32_t id) { closed(id); };
  // Naming the service, the bus delivers only what its owner sends: the
  // signals are broadcasts any client could forge otherwise.
  BusSignal::follow(bus_, QLatin1String(service), QLatin1String(path), notificationsInterface,
                    QStringLiteral("ActionInvoked"), listener, SLOT(actionInvoked(uint, QString)),
                    "clicks on notices go unseen");
  BusSignal::follow(bus_, QLatin1String(service), QLatin1String(path), notificationsInterface,
                    QStringLiteral("NotificationClosed"), listener, SLOT(notificationClosed(uint, uint)),
                    "notices the desktop closes go unseen");
  // A server that starts or stops re-runs `learn`, so the hooks hear the new state.
  listener->ownerChanged = [this] { learn(); };
  BusSignal::followOwner(bus_, QLatin1String(service), listener, SLOT(serviceOwnerChanged(QString, QString, QString)),
                         "a notification server that starts or stops goes unseen");
  learn();
}

void FreedesktopCentre::learn() {
  look([this](std::optional<Server> server) {
    // An activatable server counts as granted even though only an owned one has its capabilities
    // read; a failed call (nullopt) counts as refused.
    const bool there = server && *server != Server::absent;
    if (server == Server::owned) readCapabilities();
    if (hooks_.learnt) hooks_.learnt(there ? Said::granted : Said::refused);
  });
}

void FreedesktopCentre::look(std::function<void(std::optional<Server>)> done) {
  const auto busCall = [](const char* member, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QLatin1String(member));
    call.setArguments(args);
    return call;
  };
  // With no connection the answer is nullopt at once, the same as a failed call.
  if (!bus_.isConnected()) return done(std::nullopt);
  QObject* owner = listener_.get();
  whenAnswered(bus_.asyncCall(busCall("NameHasOwner", {QLatin1String(service)})), owner,
               [this, owner, busCall, done = std::move(done)](QDBusPendingCallWatcher& answer) mutable {
                 const QDBusPendingReply<bool> owned = answer;
                 if (owned.isError()) return done(std::nullopt);
                 if (owned.value()) return done(Server::owned);
                 // With no owner, a server the bus can start on demand still counts, so the
                 // activatable names are checked next.
                 whenAnswered(
                     bus_.asyncCall(busCall("ListActivatableNames", {})), owner,
                     [done = std::move(done)](QDBusPendingCallWatcher& names) {
                       const QDBusPendingReply<QStringList> listed = names;
                       if (listed.isError()) return done(std::nullopt);
                       done(listed.value().contains(QLatin1String(service)) ? Server::activatable : Server::absent);
                     });
               });
}

void FreedesktopCentre::readCapabilities() {
  const QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                           notificationsInterface, QStringLiteral("GetCapabilities"));
  whenAnswered(bus_.asyncCall(call), listener_.get(), [this](QDBusPendingCallWatcher& answer) {
    const QDBusPendingReply<QStringList> capabilities = answer;
    // On error `markup_` keeps its value, false until a read succeeds, so bodies go out unescaped.
    if (!capabilities.isError()) markup_ = capabilities.value().contains(QStringLiteral("body-markup"));
  });
}

void FreedesktopCentre::ask(std::function<void(bool granted, bool failed)> done) {
  // `failed` is set only when a bus call failed; an absent server gives neither granted nor
  // failed.
  look([done = std::move(done)](std::optional<Server> server) { done(server && *server != Server::absent, !server); });
}

void FreedesktopCentre::post(const Notice& notice) {
  const auto last = serverIds_.find(notice.id);
  // Zero asks for a new notice; the server id last returned for this notice asks the server to
  // replace that one.
  const std::uint32_t replaces = last == serverIds_.end() ? 0 : last->second;
  QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                     notificationsInterface, QStringLiteral("Notify"));
  // The summary is plain text to every server; only the body may be markup.
  call.setArguments({QLatin1String(appName), QVariant::fromValue(replaces), QString(), text(notice.title),
                     body(notice.body, markup_), actions(notice), QVariantMap(),
                     QVariant::fromValue(std::int32_t(-1))});
  // `notice` is captured by value, because the caller's copy may be gone when the answer arrives.
  whenAnswered(bus_.asyncCall(call), listener_.get(), [this, notice](QDBusPendingCallWatcher& answer) {
    const QDBusPendingReply<std::uint32_t> id = answer;
    if (id.isError()) {
      if (hooks_.refused) hooks_.refused(notice.id);
      return;
    }
    // Both maps are filled only on success, so `confirmed` and `invoked` know only notices the
    // server accepted.
    posted_[id.value()] = {notice.id, notice.tunnel};
    serverIds_[notice.id] = id.value();
  });
}

void FreedesktopCentre::invoked(std::uint32_t id, const QString& action) {
  // Every client of the bus hears every server's responses: act only on
  // this run's own notices.
  const auto found = posted_.find(id);
  if (found == posted_.end() || !hooks_.responded) return;
  hooks_.responded(action.toStdString(), found->second.tunnel);
}

// A later action naming this id is ignored; `serverIds_` keeps its entry.
void FreedesktopCentre::closed(std::uint32_t id) { posted_.erase(id); }

#include "freedesktop_centre.moc"
