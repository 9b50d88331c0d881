// The notices through the desktop's notification server: the app's centre
// against the stand-in server (bramblecot-dbus-stub) on a private bus that
// each test starts and stops by pid.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "event_loop_waits.hpp"
#include "shell/freedesktop_centre.hpp"
#include "testing/private_bus.hpp"

namespace {

using shelltest::spinUntil;
using Notice = Centre::Notice;

constexpr std::uint64_t now = 1'800'000'000;
constexpr std::uint64_t hour = 3600;
constexpr std::uint64_t day = 86400;

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "notify_bus_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

Proto::State report(std::vector<Proto::TunnelState> tunnels) {
  Proto::State state;
  state.updatedAt = now;
  state.tunnels = std::move(tunnels);
  return state;
}

// As the delegate hands them over: with the sights found in the report.
void renewals(Notify& notify, const Proto::State& state) {
  notify.announceRenewals(state, TunnelSights::of(state.tunnels));
}
void dns(Notify& notify, const Proto::State& state) { notify.announceDns(state, TunnelSights::of(state.tunnels)); }

Proto::TunnelState purchased(std::string name, std::uint64_t termEndsAt) {
  Proto::TunnelState tunnel;
  tunnel.name = std::move(name);
  tunnel.issued = Proto::Issued{};
  tunnel.issued->termEndsAt = termEndsAt;
  return tunnel;
}

Proto::TunnelState unanswering(std::string name, bool troubled) {
  Proto::TunnelState tunnel;
  tunnel.name = std::move(name);
  tunnel.actuallyUp = true;
  tunnel.upSince = 1000;
  if (troubled) tunnel.dnsHeld = Proto::DnsHeld::unanswering;
  return tunnel;
}

// The app's notices over its centre on a private bus, and a connection of
// the test's own to command the stand-in server.
class NoticesOnBus : public ::testing::Test {
 protected:
  NoticesOnBus() {
    application();
    static std::atomic<int> made = 0;
    name_ = QStringLiteral("notices-%1").arg(++made);
    test_ = name_ + QStringLiteral("-test");
  }
  ~NoticesOnBus() override {
    notify.reset();
    QDBusConnection::disconnectFromBus(name_);
    QDBusConnection::disconnectFromBus(test_);
  }

  void serve(const std::string& capabilities = "actions,body") {
    server.emplace(bus, "session", std::vector<std::string>{"--notifications", capabilities}, "notifications.log");
  }
  void make() {
    const QDBusConnection app = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), name_);
    ASSERT_TRUE(app.isConnected());
    auto owned = std::make_unique<FreedesktopCentre>(app);
    centre = owned.get();
    notify = std::make_unique<CentreNotify>(std::move(owned), defaults,
                                            [this](std::string_view line) { errors.emplace_back(line); });
    notify->openOn = [this](std::optional<std::string> tunnel) { opened.push_back(tunnel.value_or("(none)")); };
    notify->renewOn = [this](std::string tunnel) { renewed.push_back(tunnel); };
    notify->downloadOn = [this] { ++downloads; };
  }
  QDBusConnection test() { return QDBusConnection::connectToBus(QString::fromStdString(bus.address()), test_); }
  // Commands the stand-in server.
  void command(const char* member, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(FreedesktopCentre::service),
                                                       QLatin1String(FreedesktopCentre::path),
                                                       QStringLiteral("io.quillfern.StandIn"), QLatin1String(member));
    call.setArguments(args);
    const QDBusMessage reply = test().call(call);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << member << " " << reply.errorMessage().toStdString();
  }
  // The server's record of each Notify call so far.
  std::vector<nlohmann::json> notifies() const {
    std::vector<nlohmann::json> out;
    if (!server) return out;
    for (const auto& record : server->log())
      if (record.value("member", "") == "Notify") out.push_back(record);
    return out;
  }
  bool notified(std::size_t count) {
    return spinUntil([&] { return notifies().size() >= count; });
  }

  harness::PrivateBus bus;
  std::optional<harness::BusStub> server;
  MemoryDefaults defaults;
  std::unique_ptr<CentreNotify> notify;
  FreedesktopCentre* centre = nullptr;  // owned by `notify`
  std::vector<std::string> errors;
  std::vector<std::string> opened;
  std::vector<std::string> renewed;
  int downloads = 0;

 private:
  QString name_;
  QString test_;
};

TEST_F(NoticesOnBus, ARenewalArrivesWithItsWordsAndActions) {
  serve();
  make();
  ASSERT_TRUE(spinUntil([&] { return notify->allowed(); }));
  renewals(*notify, report({purchased("wg2", now + 2 * day + hour)}));
  ASSERT_TRUE(notified(1));
  const nlohmann::json args = notifies().at(0).at("args");
  EXPECT_EQ(args, (nlohmann::json{"Bramblecot", 0, "", "wg2's term ends in 2 days",
                                  "Renew it to keep this tunnel carrying traffic.",
                                  nlohmann::json{"default", "Open", "renew", "Renew now…"}, args.at(6), -1}));
  EXPECT_TRUE(errors.empty());
}

// Responses come as broadcasts that every client of the bus hears, so only
// the server's own signals about this run's notices may act.
TEST_F(NoticesOnBus, ResponsesActOnlyOnThisRunsNoticesFromTheServer) {
  serve();
  make();
  ASSERT_TRUE(spinUntil([&] { return notify->allowed(); }));
  renewals(*notify, report({purchased("wg2", now + 2 * day + hour)}));
  dns(*notify, report({unanswering("wg5", true)}));
  ASSERT_TRUE(notified(2));
  const unsigned renewal = notifies().at(0).at("id");
  const unsigned dns = notifies().at(1).at("id");
  // The answers reach the app on their own path; a response can name a
  // notice only once they have.
  ASSERT_TRUE(spinUntil([&] {
    return centre->confirmed(CentreNotify::renewalId("wg2", now + 2 * day + hour)) &&
           centre->confirmed(CentreNotify::dnsId(unanswering("wg5", true)));
  }));

  // Another client's forgery, then an id never posted, then the real one:
  // signals from one sender keep their order, so once the real one has
  // acted the two before it have been heard.
  QDBusMessage forged = QDBusMessage::createSignal(QLatin1String(FreedesktopCentre::path),
                                                   QLatin1String(FreedesktopCentre::service),
                                                   QStringLiteral("ActionInvoked"));
  forged.setArguments({renewal, QStringLiteral("download")});
  ASSERT_TRUE(test().send(forged));
  command("Invoke", {renewal + dns + 10, QStringLiteral("renew")});
  command("Invoke", {renewal, QStringLiteral("renew")});
  ASSERT_TRUE(spinUntil([&] { return !renewed.empty(); }));
  EXPECT_EQ(renewed, std::vector<std::string>{"wg2"});
  EXPECT_EQ(downloads, 0);
  EXPECT_TRUE(opened.empty());

  // A closed notice is forgotten.
  command("Close", {renewal, 2u});
  command("Invoke", {renewal, QStringLiteral("default")});
  command("Invoke", {dns, QStringLiteral("default")});
  ASSERT_TRUE(spinUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, std::vector<std::string>{"wg5"});
  EXPECT_EQ(renewed.size(), 1u);
}

// A bus that cannot be asked at all: the request failed, and granted
// nothing, so both lines are told, once however often it is asked.
TEST_F(NoticesOnBus, AnAskThatFailsTellsBothLines) {
  const QString broken = QStringLiteral("unreachable-bus");
  {
    const QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), broken);
    ASSERT_FALSE(nowhere.isConnected());
    notify = std::make_unique<CentreNotify>(std::make_unique<FreedesktopCentre>(nowhere), defaults,
                                            [this](std::string_view line) { errors.emplace_back(line); });
  }
  notify->ask();
  notify->ask();
  ASSERT_TRUE(spinUntil([&] { return errors.size() >= 2; }));
  EXPECT_EQ(errors, (std::vector<std::string>{CentreNotify::notAllowed, CentreNotify::askFailed}));
  EXPECT_EQ(notify->said(), Centre::Said::refused);
  notify.reset();
  QDBusConnection::disconnectFromBus(broken);
}

TEST_F(NoticesOnBus, APostOfTheSameNoticeReplacesTheServersLast) {
  serve();
  make();
  ASSERT_TRUE(spinUntil([&] { return notify->allowed(); }));
  dns(*notify, report({unanswering("wg5", true)}));
  ASSERT_TRUE(notified(1));
  const unsigned first = notifies().at(0).at("id");
  ASSERT_TRUE(spinUntil([&] { return centre->confirmed(CentreNotify::dnsId(unanswering("wg5", true))); }));

  // The fault clears and returns under the same identifier.
  dns(*notify, report({unanswering("wg5", false)}));
  dns(*notify, report({unanswering("wg5", true)}));
  ASSERT_TRUE(notified(2));
  EXPECT_EQ(notifies().at(1).at("args").at(1), first);
  EXPECT_EQ(notifies().at(1).at("id"), first);
}

TEST_F(NoticesOnBus, WithoutAServerNothingIsPostedUntilOneAppears) {
  make();
  ASSERT_TRUE(spinUntil([&] { return notify->said() == Centre::Said::refused; }));
  renewals(*notify, report({purchased("wg2", now + 2 * day + hour)}));
  ASSERT_TRUE(spinUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors, std::vector<std::string>{CentreNotify::notAllowed});
  EXPECT_EQ(defaults.texts(CentreNotify::toldKey), std::nullopt);

  serve();
  ASSERT_TRUE(spinUntil([&] { return notify->allowed(); }));
  renewals(*notify, report({purchased("wg2", now + 2 * day + hour)}));
  ASSERT_TRUE(notified(1));
  EXPECT_EQ(notifies().at(0).at("args").at(3), "wg2's term ends in 2 days");
  EXPECT_EQ(notifies().size(), 1u);

  // And when it goes, notifying is refused again.
  server->stop();
  ASSERT_TRUE(spinUntil([&] { return notify->said() == Centre::Said::refused; }));
}

// The setup reminder stands in for the launch window; a server that refuses
// it must not leave the user with neither.
TEST_F(NoticesOnBus, ARefusedSetupReminderRaisesTheWindow) {
  serve();
  command("Refuse", {true});
  defaults.setBoolean(CentreNotify::remindersKey, true);
  make();
  ASSERT_TRUE(spinUntil([&] { return notify->allowed(); }));
  EXPECT_TRUE(notify->nudgeSetup());
  ASSERT_TRUE(spinUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, std::vector<std::string>{"(none)"});
  EXPECT_EQ(notifies().at(0).value("refused", false), true);
}

TEST(FreedesktopCentre, ActionsFollowTheCategory) {
  struct Case {
    std::string category;
    QStringList actions;
  };
  const Case cases[] = {
      {"", {"default", "Open"}},
      {"renewal", {"default", "Open", "renew", "Renew now…"}},
      {"update", {"default", "Open", "download", "Download"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FreedesktopCentre::actions(Notice{"id", "title", "body", c.category, std::nullopt}), c.actions)
        << c.category;
  }
}

TEST(FreedesktopCentre, BodiesAreEscapedOnlyForServersThatReadMarkup) {
  struct Case {
    std::string text;
    bool markup;
    QString sent;
  };
  const Case cases[] = {
      {"wg<b>&1</b>", true, "wg&lt;b&gt;&amp;1&lt;/b&gt;"},
      {"wg<b>&1</b>", false, "wg<b>&1</b>"},
      {"can't \"resolve\" …", true, "can't \"resolve\" …"},
  };
  for (const auto& c : cases) EXPECT_EQ(FreedesktopCentre::body(c.text, c.markup), c.sent) << c.text;
}

}  // namespace
