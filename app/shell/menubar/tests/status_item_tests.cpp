// The tray item on the offscreen platform: what it paints, when it
// breathes, what clicks do and what its menu holds.

#include "settings-update/update_names.hpp"
#include "controls/tinted_menu.hpp"
#include "shell/menubar/status_item.hpp"
#include "updates_fakes.hpp"

#include "settings-update/services.hpp"
#include "daemon_fake.hpp"
#include "visual/access_settings.hpp"
#include "visual/theme.hpp"
#include "tunnel_states.hpp"

#include <deque>

#include "visual/testing/test_application.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {


using menubartest::tunnel;

class StatusItemTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { looptest::testApp(); }

  std::unique_ptr<StatusItem> make(bool harness = false) {
    MenuBarHooks hooks;
    hooks.raise = [this] { ++raises; };
    hooks.settings = [this] { ++settings; };
    hooks.quitting = [this] { ++quits; };
    hooks.checkForUpdates = [this] { ++checks; };
    hooks.showing = [this] { return showing; };
    hooks.updates = updates.get();
    StatusItem::Desktop desktop;
    desktop.darkBar = [this] { return dark; };
    desktop.pixelRatio = [] { return 2.0; };
    desktop.copy = [this](const QString& text) { copied.push_back(text); };
    desktop.iconGeometry = [this] { return icon; };
    desktop.pointer = [this] { return pointer; };
    desktop.trayUp = [this] { return trayUp; };
    desktop.access = &access;
    return std::make_unique<StatusItem>(desk, defaults, std::move(hooks), StatusItem::Bundle{"1.2", "1.2"}, harness,
                                        desktop);
  }

  void report(std::vector<Proto::TunnelState> tunnels, std::string daemonVersion = "1.2") {
    Proto::State state;
    state.daemonVersion = std::move(daemonVersion);
    state.tunnels = std::move(tunnels);
    desk.report = std::move(state);
  }

  // The pixel at the centre of tile `index` of a 3×3 mark, in device pixels.
  static QColor centre(const QImage& image, int index) {
    const double s = 18 / 3.52;
    const double step = s * 1.26;
    const double x = (step * (index % 3) + s / 2) * 2;
    const double y = (step * (index / 3) + s / 2) * 2;
    return image.pixelColor(int(x), int(y));
  }

  // The user's own Reduce Motion, as the settings file says it.
  void reduceMotion(bool on) {
    QSettings file(settingsFile, QSettings::NativeFormat);
    file.setValue(SettingsOverrides::reduceMotionKey, on);
    file.sync();
    access.reread();
  }

  DaemonFake desk;
  MemoryDefaults defaults;
  QTemporaryDir folder;
  const QString settingsFile = folder.filePath("settings.conf");
  AccessSettings access{settingsFile};
  std::shared_ptr<updatestest::Requests> updateRequests = std::make_shared<updatestest::Requests>();
  std::deque<seams::Job> updateJobs;
  std::unique_ptr<Updates> updates = updatestest::fakeUpdates(
      updateRequests, [this](seams::Job job) { updateJobs.push_back(std::move(job)); });
  void runUpdateJobs() {
    while (!updateJobs.empty()) {
      auto job = std::move(updateJobs.front());
      updateJobs.pop_front();
      job();
    }
  }
  bool showing = false;
  bool dark = false;
  bool trayUp = true;
  int raises = 0, settings = 0, quits = 0, checks = 0;
  std::vector<QString> copied;
  QRect icon;  // empty: the tray does not say
  QPoint pointer;
};

TEST_F(StatusItemTest, DrawsAFirstMarkThenWhatTheDaemonReports) {
  auto item = make();
  const QImage& first = item->image();
  ASSERT_EQ(first.size(), QSize(36, 36));  // 18 points at the screen's ratio of 2
  EXPECT_EQ(first.devicePixelRatio(), 2.0);
  // Seven dim tiles: black on a light bar at alpha 0.46.
  EXPECT_NEAR(centre(first, 0).alphaF(), 0.46, 0.01);
  EXPECT_EQ(centre(first, 0).black(), 255);
  EXPECT_NEAR(centre(first, 8).alphaF(), 0.25, 0.06);  // a spare tile

  // The daemon has not answered: no tiles at all, the item stays.
  item->refresh();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(centre(item->image(), i).alpha(), 0) << i;
  EXPECT_FALSE(item->tray().icon().isNull());

  // One tunnel up in slot 1, light bar, no harness: its tunnel colour.
  report({tunnel("a", 1, true), tunnel("b", 0, false)});
  item->refresh();
  const QColor up = centre(item->image(), 0);
  EXPECT_EQ(up.alpha(), 255);
  EXPECT_EQ(up.rgb(), Theme::tunnelColours(ColorScheme::light)[1].rgb());
  // The other tile: black blended into the light bar by 0.46, opaque.
  const QColor off = centre(item->image(), 1);
  EXPECT_EQ(off.alpha(), 255);
  EXPECT_EQ(off.rgb(), Blocks::barLight.toward(Blocks::black, 0.46).color().rgb());
}

// The mark shows nothing of a tunnel but its switch: refreshes over statuses
// that change no switch (the same again, or only the figures) build no list
// of the tunnels and draw nothing.
TEST_F(StatusItemTest, TheTunnelsAreLookedAtAgainOnlyWhenASwitchChanged) {
  auto item = make();
  report({tunnel("a", 1, true), tunnel("b", 0, false)});
  item->refresh();
  const qint64 drawn = item->image().cacheKey();
  const std::size_t listed = desk.listings;
  item->refresh();
  desk.report->tunnels[0].rxBytes = 4096;
  desk.report->tunnels[0].lastHandshakeAgeSecs = 12;
  desk.report->updatedAt = 99;
  item->refresh();
  EXPECT_EQ(desk.listings, listed);
  EXPECT_EQ(item->image().cacheKey(), drawn);

  desk.report->tunnels[1].slot = 4;
  item->refresh();
  EXPECT_EQ(desk.listings, listed + 1);
  desk.expect("b", true);
  item->refresh();
  EXPECT_EQ(desk.listings, listed + 2);
  EXPECT_EQ(centre(item->image(), 1).rgb(), Theme::tunnelColours(ColorScheme::light)[4].rgb());

  desk.report.reset();
  item->refresh();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(centre(item->image(), i).alpha(), 0) << i;
}

TEST_F(StatusItemTest, HarnessIsAmberUnlessGreyscaleAndGreyscaleShowsAtOnce) {
  auto item = make(true);
  report({tunnel("a", 0, false)});
  item->refresh();
  EXPECT_EQ(centre(item->image(), 0).rgb(), Blocks::barLight.toward(Blocks::harness, 0.46).color().rgb());

  // Nothing changed in what the mark shows, but the write alone redraws it.
  defaults.setBoolean(Services::greyscaleKey, true);
  EXPECT_NEAR(centre(item->image(), 0).alphaF(), 0.46, 0.01);
  EXPECT_EQ(centre(item->image(), 0).toRgb().red(), 0);  // black on the light bar
  defaults.setBoolean(Services::greyscaleKey, false);
  EXPECT_EQ(centre(item->image(), 0).alpha(), 255);
  defaults.setBoolean(Services::greyscaleKey, true);
  dark = true;
  item->refresh();
  const QColor grey = centre(item->image(), 0);
  EXPECT_NEAR(grey.alphaF(), 0.46, 0.01);
  EXPECT_EQ(grey.toRgb().red(), 255);  // white on the dark bar
}

TEST_F(StatusItemTest, BreathesWhileTheWindowShowsAndATunnelIsUp) {
  auto item = make();
  report({tunnel("a", 0, true)});
  item->refresh();
  EXPECT_FALSE(item->timerRunning());  // window not showing

  showing = true;
  item->refresh();
  ASSERT_TRUE(item->timerRunning());
  const QImage before = item->image();
  for (int i = 0; i < 10; ++i) item->breathe();
  EXPECT_NE(item->image(), before);
  EXPECT_NEAR(*item->mark().blink(), 10.0 / 30, 1e-12);

  // Reduce Motion holds it still, at once, and letting it go starts it
  // again.
  reduceMotion(true);
  EXPECT_FALSE(item->timerRunning());
  EXPECT_EQ(item->mark().blinkAt(), 0);
  reduceMotion(false);
  EXPECT_TRUE(item->timerRunning());

  // The window closes: the still image comes back.
  showing = false;
  item->refresh();
  EXPECT_FALSE(item->timerRunning());
  const QImage still = item->image();
  item->breathe();  // a late frame does nothing
  EXPECT_EQ(item->image(), still);
}

// With no tray to show it the mark costs nothing: no frames, no painting;
// a tray that comes up gets the mark as it stands within a few seconds.
TEST_F(StatusItemTest, WithoutATrayNothingIsPaintedOrBreathesUntilOneComes) {
  trayUp = false;
  auto item = make();
  EXPECT_TRUE(item->image().isNull());
  showing = true;
  report({tunnel("a", 0, true), tunnel("b", 1, false)});
  item->refresh();
  EXPECT_TRUE(item->mark().breathing());
  EXPECT_FALSE(item->timerRunning());
  EXPECT_TRUE(item->image().isNull());

  trayUp = true;
  item->refresh();
  EXPECT_TRUE(item->timerRunning()) << "a breath to start asks at once";
  ASSERT_FALSE(item->image().isNull());
  EXPECT_EQ(item->image().size(), QSize(36, 36));
  const QImage first = item->image();
  for (int i = 0; i < 10; ++i) item->breathe();
  EXPECT_NE(item->image(), first);

  trayUp = false;
  for (int second = 0; second < 10; ++second) item->refresh();
  EXPECT_FALSE(item->timerRunning()) << "a tray gone is seen within ten seconds";

  // The window closes meanwhile: the still mark waits for a tray.
  showing = false;
  item->refresh();
  const QImage waiting = item->image();
  trayUp = true;
  for (int second = 0; second < 10; ++second) item->refresh();
  EXPECT_NE(item->image(), waiting) << "the still mark, painted once a tray is back";
}

TEST_F(StatusItemTest, ClicksRaiseAndTheContextClickOpensTheMenu) {
  auto item = make();
  item->clicked(QSystemTrayIcon::Trigger);
  item->clicked(QSystemTrayIcon::DoubleClick);
  item->clicked(QSystemTrayIcon::MiddleClick);
  item->clicked(QSystemTrayIcon::Unknown);
  EXPECT_EQ(raises, 4);
  EXPECT_FALSE(item->menu()->isVisible());
  // The tray is handed no menu of its own: it would open it at the pointer.
  EXPECT_EQ(item->tray().contextMenu(), nullptr);
  item->clicked(QSystemTrayIcon::Context);
  EXPECT_EQ(raises, 4);
  EXPECT_TRUE(item->menu()->isVisible());
  item->menu()->hide();
}

// A tray that reports the icon's place gets the menu under the icon, or
// above it at the bottom of the screen; one that does not, at the pointer.
TEST_F(StatusItemTest, MenuOpensUnderTheIconOrAtThePointer) {
  auto item = make();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_GE(screen.width(), 600);
  ASSERT_GE(screen.height(), 400);
  pointer = screen.topLeft() + QPoint(250, 7);

  icon = QRect(screen.topLeft() + QPoint(240, 0), QSize(24, 24));
  item->clicked(QSystemTrayIcon::Context);
  ASSERT_TRUE(item->menu()->isVisible());
  EXPECT_EQ(item->menu()->pos(), icon.bottomLeft() + QPoint(0, 1)) << "the top edge on the icon's bottom";
  item->menu()->hide();

  icon.moveBottom(screen.bottom());
  item->clicked(QSystemTrayIcon::Context);
  EXPECT_EQ(item->menu()->geometry().bottom() + 1, icon.top()) << "above a tray at the bottom";
  EXPECT_EQ(item->menu()->x(), icon.x());
  item->menu()->hide();

  icon = QRect();
  pointer = screen.topLeft() + QPoint(300, 100);
  item->clicked(QSystemTrayIcon::Context);
  EXPECT_EQ(item->menu()->pos(), pointer);
  item->menu()->hide();
}

TEST_F(StatusItemTest, MenuIsRebuiltWhenItIsAboutToShow) {
  auto item = make();
  auto titles = [&] {
    QStringList out;
    for (QAction* a : item->menu()->actions()) out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
  };
  EXPECT_EQ(titles(), (QStringList{"Check for Updates…", "Settings…", "—", "Quit Bramblecot", "—", "Version 1.2"}));
  EXPECT_EQ(item->menu()->actions()[1]->shortcut(), QKeySequence("Ctrl+,"));
  EXPECT_EQ(item->menu()->actions()[3]->shortcut(), QKeySequence("Ctrl+Q"));

  report({}, "1.1");
  emit item->menu()->aboutToShow();
  EXPECT_EQ(titles().last(), "Version 1.2 — daemon 1.1 still running");
  EXPECT_FALSE(item->menu()->actions().last()->icon().isNull());  // the warning triangle

  item->menu()->actions()[0]->trigger();
  item->menu()->actions()[1]->trigger();
  item->menu()->actions()[3]->trigger();
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(settings, 1);
  EXPECT_EQ(quits, 1);
}

TEST_F(StatusItemTest, VersionLineCopiesItsTitleOrStartsTheDownload) {
  auto item = make();
  item->versionLine();
  EXPECT_EQ(copied, (std::vector<QString>{"Version 1.2"}));
  runUpdateJobs();
  EXPECT_TRUE(updateRequests->sent.empty());

  updatestest::makeKnown(*updates, *updateRequests, {"1.3", 10, "00"});
  EXPECT_EQ(item->versionFacts().title, "Version 1.2 — 1.3 is available");
  item->versionLine();
  runUpdateJobs();
  EXPECT_EQ(updateRequests->sent.back(), update_names::imagePath);
  EXPECT_EQ(item->versionFacts().title, "Version 1.2 — 1.3 is available; downloading…");
  EXPECT_EQ(copied.size(), 1u);
}

// The version line's words take its colour: the label's while nothing is
// known, go when this is the newest, warn beside a stale daemon, the accent
// when a newer version is out.
TEST_F(StatusItemTest, TheVersionLinesWordsTakeTheColourOfItsState) {
  auto item = make();
  const auto line = [&] {
    emit item->menu()->aboutToShow();
    return TintedMenu::tintOf(*item->menu()->actions().last());
  };
  const QPalette palette = item->menu()->palette();
  const ColorScheme scheme = palette.color(QPalette::Window).lightness() <
                                     palette.color(QPalette::WindowText).lightness()
                                 ? ColorScheme::dark
                                 : ColorScheme::light;
  EXPECT_EQ(line(), palette.color(QPalette::WindowText));
  updatestest::makeKnown(*updates, *updateRequests, {"1.2", 10, "00"});
  EXPECT_EQ(line(), Theme::go(scheme));
  report({}, "1.1");
  EXPECT_EQ(line(), Theme::warn(scheme));
  updatestest::makeKnown(*updates, *updateRequests, {"1.3", 10, "00"});
  EXPECT_EQ(line(), palette.color(QPalette::Highlight));
}

}  // namespace
