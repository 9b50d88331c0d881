// Reduce Motion, Reduce Transparency and the System theme follow the
// desktop's settings portal: the stand-in portal (bramblecot-dbus-stub's
// settings-portal role) on a private session bus that the program starts
// for its run, each test starting its stand-in and stopping it by its pid.
// What is checked is what a user sees: the plates and a sheet's glass,
// the pipes laid anew when the window comes up, the tray mark's breathing
// and the palette the System theme wears, at launch and as the desktop's
// settings change.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "daemon_fake.hpp"
#include "defaults/defaults.hpp"
#include "event_loop_waits.hpp"
#include "memory_store.hpp"
#include "qt_world.hpp"
#include "shell/bramblecot_app.hpp"
#include "shell/menubar/status_item.hpp"
#include "testing/private_bus.hpp"
#include "visual/access_settings.hpp"
#include "visual/bus_signal.hpp"
#include "visual/pipes.hpp"
#include "visual/settings_portal.hpp"
#include "visual/plate_view.hpp"
#include "visual/platform.hpp"
#include "visual/theme.hpp"
#include "visual/window_sheet.hpp"

namespace {

[[maybe_unused]] auto* const world = ::testing::AddGlobalTestEnvironment(
    new shelltest::QtWorld("shell_desktop_settings_tests", "absent.sock"));

using shelltest::spinUntil;

AppDelegate::SecretsMaker secrets() {
  return [] { return std::make_unique<MemoryStore>(std::make_shared<MemoryShelf>()); };
}

// The program's session bus, started before anything connects to it.
harness::PrivateBus* sessionBus = nullptr;

const std::string appearance = PortalValues::appearance;
const std::string gnome = PortalValues::gnomeInterface;

std::vector<std::string> setting(const std::string& space, const std::string& key, const std::string& value) {
  return {"--setting", space + ":" + key + "=" + value};
}

// The stand-in portal, with the settings and the version given.
class Portal {
 public:
  explicit Portal(std::vector<std::string> roles) : stub(*sessionBus, "session", roles, "portal-" + next()) {}

  // The user changes a setting on the desktop.
  void set(const std::string& space, const std::string& key, const QVariant& value) {
    ASSERT_TRUE(command(
        "Set", {QString::fromStdString(space), QString::fromStdString(key), QVariant::fromValue(QDBusVariant(value))}));
  }
  // Sends the answers a --hold kept back.
  void release() { ASSERT_TRUE(command("Release", {})); }
  void stop() { stub.stop(); }
  // The methods the app called on the portal.
  std::vector<std::string> asked() const {
    std::vector<std::string> out;
    for (const auto& line : stub.log())
      if (line["interface"] == SettingsPortal::interface) out.push_back(line["member"]);
    return out;
  }

 private:
  // A command to the stand-in; false when it does not answer it.
  static bool command(const char* name, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(SettingsPortal::service),
                                                       QLatin1String(SettingsPortal::path),
                                                       QStringLiteral("io.quillfern.StandIn"), QLatin1String(name));
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
  }
  static std::string next() {
    static int made = 0;
    return std::to_string(++made) + ".log";
  }
  harness::BusStub stub;
};

// The app's reader made afresh, and its first read awaited.
void launch() {
  AccessSettings::forget();
  ASSERT_TRUE(spinUntil([] { return AccessSettings::shared().settled(); }));
}

// The app launched, as its main does: the settings reader made afresh with
// the app, the launch gone on (its clock beating).
std::unique_ptr<BramblecotApp> launched(Motion::Timeline& timeline) {
  AccessSettings::forget();
  auto app = std::make_unique<BramblecotApp>(secrets(), MenuBarMaker{}, nullptr, std::string{}, &timeline);
  app->launch();
  EXPECT_TRUE(spinUntil([&] { return app->delegate().beating(); }));
  return app;
}

// What a user sees, in the app launched.
struct Seen {
  Motion::SteppedTimeline timeline;
  std::unique_ptr<BramblecotApp> app = launched(timeline);
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  PlateView* plate = new PlateView(window.get(), timeline);
  WindowSheet* sheet = new WindowSheet(window.get(), new QWidget, 300, QMargins(20, 20, 20, 20));
  // A tunnel up and the main window showing: the mark breathes unless
  // Reduce Motion holds it still.
  DaemonFake daemon;
  MemoryDefaults defaults;
  std::unique_ptr<StatusItem> tray;

  Seen() {
    Proto::TunnelState up;
    up.name = "wg0";
    up.actuallyUp = true;
    daemon.report = Proto::State{};
    daemon.report->tunnels = {up};
    MenuBarHooks hooks;
    hooks.showing = [] { return true; };
    StatusItem::Desktop desktop;
    desktop.trayUp = [] { return true; };
    tray = std::make_unique<StatusItem>(daemon, defaults, hooks, StatusItem::Bundle{"1.2", "1.2"}, false, desktop);
    tray->refresh();
    window->resize(600, 500);
    plate->setGeometry(0, 0, 400, 300);
    window->show();
    sheet->show();
  }

  bool still() const {
    return plate->accessibility().reduceMotion && !tray->mark().breathing() && !tray->timerRunning();
  }
  bool moving() const {
    return !plate->accessibility().reduceMotion && tray->mark().breathing() && tray->timerRunning();
  }
  bool plain() const { return plate->accessibility().reduceTransparency && sheet->plainGlass(); }
  bool glassy() const { return !plate->accessibility().reduceTransparency && !sheet->plainGlass(); }
  // Bringing up the main window while it is hidden lays new pipes, unless
  // Reduce Motion is on.
  bool newPipes() {
    if (app->window()) app->window()->hide();
    const std::uint32_t before = PipeSeed::shared().seed();
    app->delegate().raise();
    return PipeSeed::shared().seed() != before;
  }
};

ColorScheme worn() { return PlatformAppearance::of(QApplication::palette()); }

// The palette the desktop gives Qt here (the offscreen platform's: light),
// which the System theme wears when the desktop states no preference.
QColor desktopWindow() {
  static const QColor colour = QApplication::palette().color(QPalette::Window);
  return colour;
}

class DesktopSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)desktopWindow();
    QSettings own;
    own.clear();
    own.sync();
  }
  void TearDown() override {
    QSettings own;
    own.clear();
    own.sync();
    // No portal, and the desktop's own palette, for the next test.
    launch();
    BramblecotApp::wear(ThemeChoice::system);
  }
};

TEST_F(DesktopSettings, EachKeyIsFollowedFromTheLaunch) {
  struct Case {
    const char* what;
    std::vector<std::string> roles;  // none: no portal on the bus
    bool still, plain;
    ColorScheme scheme;
  };
  auto with = [](std::string version, std::vector<std::vector<std::string>> settings,
                 std::vector<std::string> more = {}) {
    std::vector<std::string> roles{"--settings-portal", std::move(version)};
    for (const auto& one : settings) roles.insert(roles.end(), one.begin(), one.end());
    roles.insert(roles.end(), more.begin(), more.end());
    return roles;
  };
  const auto all = std::vector<std::vector<std::string>>{setting(appearance, "reduced-motion", "1"),
                                                         setting(appearance, "contrast", "1"),
                                                         setting(appearance, "color-scheme", "1")};
  const Case cases[] = {
      {"no portal", {}, false, false, ColorScheme::light},
      {"a portal that states nothing", with("2", {}), false, false, ColorScheme::light},
      {"reduced motion", with("2", {setting(appearance, "reduced-motion", "1")}), true, false, ColorScheme::light},
      {"animations off, no reduced-motion", with("1", {setting(gnome, "enable-animations", "false")}), true, false,
       ColorScheme::light},
      {"animations off, reduced-motion no preference",
       with("2", {setting(gnome, "enable-animations", "false"), setting(appearance, "reduced-motion", "0")}), false,
       false, ColorScheme::light},
      {"higher contrast", with("2", {setting(appearance, "contrast", "1")}), false, true, ColorScheme::light},
      {"prefers dark", with("1", {setting(appearance, "color-scheme", "1")}), false, false, ColorScheme::dark},
      {"prefers light", with("1", {setting(appearance, "color-scheme", "2")}), false, false, ColorScheme::light},
      {"Debian 12's portal", with("1", all), true, true, ColorScheme::dark},
      {"no ReadAll, Read alone", with("1", all, {"--lack", "ReadAll"}), true, true, ColorScheme::dark},
      {"no ReadAll, ReadOne", with("2", all, {"--lack", "ReadAll"}), true, true, ColorScheme::dark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Portal> portal = c.roles.empty() ? nullptr : std::make_unique<Portal>(c.roles);
    Seen seen;
    EXPECT_EQ(worn(), c.scheme);
    if (c.scheme == ColorScheme::light) {
      EXPECT_EQ(QApplication::palette().color(QPalette::Window), desktopWindow()) << "the desktop's own palette";
    }
    EXPECT_EQ(seen.still(), c.still);
    EXPECT_EQ(seen.moving(), !c.still);
    EXPECT_EQ(seen.newPipes(), !c.still);
    EXPECT_EQ(seen.plain(), c.plain);
    EXPECT_EQ(seen.glassy(), !c.plain);
  }
}

TEST_F(DesktopSettings, EachKeyIsFollowedAsTheUserChangesItAndBack) {
  // GNOME's portal of Debian 12: animations, but no reduced-motion key.
  Portal portal({"--settings-portal", "1", "--setting", gnome + ":enable-animations=true"});
  Seen seen;
  ASSERT_TRUE(seen.moving());
  ASSERT_TRUE(seen.glassy());
  ASSERT_EQ(worn(), ColorScheme::light);

  portal.set(gnome, "enable-animations", false);
  EXPECT_TRUE(spinUntil([&] { return seen.still(); }));
  EXPECT_FALSE(seen.newPipes());
  portal.set(gnome, "enable-animations", true);
  EXPECT_TRUE(spinUntil([&] { return seen.moving(); }));
  EXPECT_TRUE(seen.newPipes());

  portal.set(appearance, "reduced-motion", 1u);
  EXPECT_TRUE(spinUntil([&] { return seen.still(); }));
  EXPECT_FALSE(seen.newPipes());
  // Once the portal has reduced-motion, it speaks for the desktop.
  portal.set(gnome, "enable-animations", false);
  portal.set(appearance, "reduced-motion", 0u);
  EXPECT_TRUE(spinUntil([&] { return seen.moving(); }));
  EXPECT_TRUE(seen.newPipes());

  portal.set(appearance, "contrast", 1u);
  EXPECT_TRUE(spinUntil([&] { return seen.plain(); }));
  portal.set(appearance, "contrast", 0u);
  EXPECT_TRUE(spinUntil([&] { return seen.glassy(); }));

  portal.set(appearance, "color-scheme", 1u);
  EXPECT_TRUE(spinUntil([] { return worn() == ColorScheme::dark; }));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::ground(ColorScheme::dark));
  portal.set(appearance, "color-scheme", 2u);
  EXPECT_TRUE(spinUntil([] { return worn() == ColorScheme::light; }));
  portal.set(appearance, "color-scheme", 1u);
  EXPECT_TRUE(spinUntil([] { return worn() == ColorScheme::dark; }));
  portal.set(appearance, "color-scheme", 0u);
  EXPECT_TRUE(spinUntil([] { return QApplication::palette().color(QPalette::Window) == desktopWindow(); }));
}

TEST_F(DesktopSettings, TheThemeChosenOverridesTheDesktopsSchemeAndSystemFollowsItAgain) {
  Portal portal({"--settings-portal", "2", "--setting", appearance + ":color-scheme=1"});
  Seen seen;
  ASSERT_EQ(worn(), ColorScheme::dark);
  seen.app->delegate().raise();
  ASSERT_EQ(worn(), ColorScheme::dark);
  seen.app->delegate().defaults().setText(ThemeChoices::key, "light");
  EXPECT_EQ(worn(), ColorScheme::light);
  portal.set(appearance, "color-scheme", 1u);
  portal.set(appearance, "color-scheme", 0u);
  portal.set(appearance, "color-scheme", 1u);
  ASSERT_TRUE(spinUntil([] { return AccessSettings::shared().scheme() == ColorScheme::dark; }));
  EXPECT_EQ(worn(), ColorScheme::light) << "the user's choice holds";
  seen.app->delegate().defaults().setText(ThemeChoices::key, "system");
  EXPECT_EQ(worn(), ColorScheme::dark);
}

TEST_F(DesktopSettings, TheUsersOwnKeysOverrideTheDesktop) {
  Portal portal({"--settings-portal", "1", "--setting", appearance + ":reduced-motion=1", "--setting",
                 appearance + ":contrast=1"});
  Seen seen;
  ASSERT_TRUE(seen.still());
  ASSERT_TRUE(seen.plain());
  {
    QSettings own;
    own.setValue(SettingsOverrides::reduceMotionKey, false);
    own.setValue(SettingsOverrides::reduceTransparencyKey, false);
  }
  AccessSettings::shared().reread();
  EXPECT_TRUE(seen.moving());
  EXPECT_TRUE(seen.glassy());
  portal.set(appearance, "reduced-motion", 0u);
  portal.set(appearance, "reduced-motion", 1u);
  // Changes reach the app in order: once the scheme shows, so have these.
  portal.set(appearance, "color-scheme", 1u);
  ASSERT_TRUE(spinUntil([] { return worn() == ColorScheme::dark; }));
  EXPECT_TRUE(seen.moving()) << "the user's key holds while the desktop changes";
  {
    QSettings own;
    own.remove(SettingsOverrides::reduceMotionKey);
  }
  AccessSettings::shared().reread();
  EXPECT_TRUE(seen.still()) << "without the key, the desktop's setting again";
  EXPECT_TRUE(seen.glassy());
}

TEST_F(DesktopSettings, APortalThatGoesAwayTakesItsSettingsAndOneThatComesIsRead) {
  auto portal = std::make_unique<Portal>(
      std::vector<std::string>{"--settings-portal", "2", "--setting", appearance + ":reduced-motion=1", "--setting",
                               appearance + ":contrast=1", "--setting", appearance + ":color-scheme=1"});
  Seen seen;
  ASSERT_TRUE(seen.still());
  ASSERT_EQ(worn(), ColorScheme::dark);

  portal->stop();
  EXPECT_TRUE(spinUntil([&] { return seen.moving() && seen.glassy() && worn() == ColorScheme::light; }));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), desktopWindow());

  portal = std::make_unique<Portal>(
      std::vector<std::string>{"--settings-portal", "1", "--setting", appearance + ":reduced-motion=1"});
  EXPECT_TRUE(spinUntil([&] { return seen.still(); }));
  EXPECT_TRUE(seen.glassy());
}

// A portal that takes its time holds up nothing: the reader is there at
// once with no preference, and the app's launch waits for the answer with
// the event loop running, for a second at most.
TEST_F(DesktopSettings, TheLaunchWaitsForTheFirstAnswer) {
  Portal portal({"--settings-portal", "1", "--setting", appearance + ":reduced-motion=1", "--hold", "ReadAll"});
  AccessSettings::forget();
  AccessSettings& reader = AccessSettings::shared();
  EXPECT_FALSE(reader.settled());
  EXPECT_EQ(reader.current(), Motion::Access{});
  Motion::SteppedTimeline timeline;
  BramblecotApp app(secrets(), {}, nullptr, {}, &timeline);
  app.launch();
  ASSERT_TRUE(spinUntil([&] { return portal.asked() == std::vector<std::string>{"ReadAll"}; }));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(app.delegate().beating());

  portal.release();
  ASSERT_TRUE(spinUntil([&] { return app.delegate().beating(); }));
  EXPECT_TRUE(reader.settled());
  EXPECT_TRUE(reader.current().reduceMotion);
}

TEST_F(DesktopSettings, ALateAnswerIsFollowedOnceTheLaunchHasGoneOn) {
  Portal portal({"--settings-portal", "1", "--setting", appearance + ":reduced-motion=1", "--hold", "ReadAll"});
  AccessSettings::forget();
  Motion::SteppedTimeline timeline;
  BramblecotApp app(secrets(), {}, nullptr, {}, &timeline);
  app.launch();
  ASSERT_TRUE(spinUntil([&] { return portal.asked().size() == 1; }));
  timeline.advance(BramblecotApp::settingsWithin);
  ASSERT_TRUE(spinUntil([&] { return app.delegate().beating(); }));
  EXPECT_FALSE(AccessSettings::shared().current().reduceMotion) << "no preference yet";

  portal.release();
  EXPECT_TRUE(spinUntil([] { return AccessSettings::shared().current().reduceMotion; }));
}

TEST_F(DesktopSettings, APortalThatGoesAwayUnansweredEndsTheWaitWithNoPreference) {
  Portal portal({"--settings-portal", "1", "--setting", appearance + ":reduced-motion=1", "--hold", "ReadAll"});
  AccessSettings::forget();
  AccessSettings& reader = AccessSettings::shared();
  ASSERT_TRUE(spinUntil([&] { return portal.asked().size() == 1; }));
  portal.stop();
  ASSERT_TRUE(spinUntil([&] { return reader.settled(); }));
  EXPECT_EQ(reader.current(), Motion::Access{});
}

// Every signal the app follows, a service's own or the bus's word of a
// service's owner, goes through one helper, which says when a bus does not
// follow it, and says nothing where there is no bus at all.
TEST(BusSignal, AFollowThatFailsIsSaidInOneLine) {
  struct Case {
    const char* what;
    bool owner;
    bool connected;
    const char* slot;
    bool follows;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"followed", false, true, SLOT(start()), true, {}},
      {"a slot the bus cannot match",
       false,
       true,
       SLOT(nowhere(QString)),
       false,
       {"bramblecot (bus): changes go unseen: cannot follow io.quillfern.Test.Changed from io.quillfern.Test\n"}},
      {"no bus", false, false, SLOT(start()), false, {}},
      {"the owner followed", true, true, SLOT(start()), true, {}},
      {"the owner to a slot the bus cannot match",
       true,
       true,
       SLOT(nowhere(QDBusVariant)),
       false,
       {"bramblecot (bus): changes go unseen: cannot follow org.freedesktop.DBus.NameOwnerChanged for "
        "io.quillfern.Test\n"}},
      {"the owner on no bus", true, false, SLOT(start()), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDBusConnection bus = c.connected ? QDBusConnection::sessionBus()
                                      : QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                      QStringLiteral("no-bus"));
    QTimer receiver;
    std::vector<std::string> said;
    const auto errors = [&](std::string_view line) { said.emplace_back(line); };
    const QString test = QStringLiteral("io.quillfern.Test");
    EXPECT_EQ(c.owner ? BusSignal::followOwner(bus, test, &receiver, c.slot, "changes go unseen", errors)
                      : BusSignal::follow(bus, test, QStringLiteral("/io/quillfern/Test"), test,
                                          QStringLiteral("Changed"), &receiver, c.slot, "changes go unseen", errors),
              c.follows);
    EXPECT_EQ(said, c.said);
    if (!c.connected) QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  harness::PrivateBus bus;
  sessionBus = &bus;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  // No system bus: nothing of the machine's is asked.
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (bus.folder() / "no-system-bus").string()).c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
