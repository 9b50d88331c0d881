// The services gate page on the offscreen platform: what it shows in each
// state, its switches and cards, Return; and the real app in harness mode
// with no daemon listening, installing from the gate.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <signal.h>
#include <sys/wait.h>

#include "client/harness_client.hpp"
#include "controls/buttons.hpp"
#include "controls/switch_toggle.hpp"
#include "event_loop_waits.hpp"
#include "fakes.hpp"
#include "memory_store.hpp"
#include "qt_world.hpp"
#include "shell/bramblecot_app.hpp"
#include "settings-update/first_open.hpp"
#include "settings-update/services_gate_view.hpp"
#include "visual/screen_room.hpp"
#include "controls/small_views.hpp"
#include "visual/card_view.hpp"
#include "visual/plate_view.hpp"
#include "visual/surface_paint.hpp"

using namespace shelltest;

namespace {

[[maybe_unused]] auto* const world = ::testing::AddGlobalTestEnvironment(
    new shelltest::QtWorld("shell_gate_tests", "gate.sock"));

// A gate page in a window of its own over held registrations.
struct GatePage {
  MemoryDefaults defaults;
  FakeJobs jobs;
  Services services{defaults, jobs, false};
  std::vector<std::string> errors;
  int permissionAsks = 0;
  std::unique_ptr<ServicesGateView> view;

  GatePage() {
    jobs.hold = true;
    services.setNotifyAsker([this] { ++permissionAsks; });
  }
  ServicesGateView& open() {
    view = std::make_unique<ServicesGateView>(
        ServicesGate::make(services, [this](std::string_view head,
                                            const std::string& words) { errors.push_back(std::string(head) + words); }),
        [](double) {});
    view->resize(560, 720);
    view->show();
    view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    return *view;
  }
  void returnKey() { QTest::keyClick(view.get(), Qt::Key_Return); }
};

struct Shown {
  const char* words;
  QColor colour;
  bool sparkling;
  const char* button;
  bool enabled;
};

void expectShown(ServicesGateView& view, const Shown& shown, const char* when) {
  EXPECT_EQ(view.explanation()->text().toStdString(), shown.words) << when;
  EXPECT_EQ(view.explanation()->palette().color(QPalette::WindowText), shown.colour) << when;
  EXPECT_EQ(view.gate().installing(), shown.sparkling) << when;
  EXPECT_EQ(view.button()->text().toStdString(), shown.button) << when;
  EXPECT_EQ(view.button()->isEnabled(), shown.enabled) << when;
}

TEST(GatePage, StatesFollowPressesReturnAndAnswers) {
  GatePage page;
  ServicesGateView& view = page.open();
  const ColorScheme s = view.scheme();
  const Shown fresh{ServicesGate::explanation, Theme::muted(s), false, "Install Services\u2026", true};
  const Shown installing{ServicesGate::explanation, Theme::muted(s), true, "Installing\u2026", false};
  const Shown failed{ServicesGate::failure, Theme::warn(s), false, "Try again", true};
  const Shown retrying{ServicesGate::failure, Theme::warn(s), true, "Installing\u2026", false};

  expectShown(view, fresh, "fresh");
  page.returnKey();
  expectShown(view, installing, "Return installs");
  ASSERT_EQ(page.jobs.waiting.size(), 1u);
  page.jobs.release("denied");
  expectShown(view, failed, "failed");
  EXPECT_EQ(page.errors, std::vector<std::string>{"bramblecot (port): could not install the services: denied"});
  EXPECT_FALSE(page.defaults.boolean("setupReminders").has_value());

  view.button()->click();
  expectShown(view, retrying, "retrying keeps the failure text");
  page.jobs.release(std::nullopt);
  expectShown(view, installing, "success keeps installing");
  page.returnKey();
  view.button()->click();
  EXPECT_EQ(page.jobs.installs, 2) << "presses and Return after success do nothing";
}

TEST(GatePage, SwitchesLightTheirCardsAndAreStoredAsTheyStand) {
  GatePage page;
  page.defaults.setBoolean("setupReminders", false);
  ServicesGateView& view = page.open();
  EXPECT_FALSE(view.remindersSwitch()->on());
  EXPECT_FALSE(view.remindersCard()->look().lit);
  EXPECT_TRUE(view.cliSwitch()->on());
  EXPECT_TRUE(view.cliCard()->look().lit);

  view.button()->click();
  view.cliSwitch()->click();  // turned off while installing
  EXPECT_FALSE(view.cliCard()->look().lit);
  page.jobs.release(std::nullopt);
  EXPECT_EQ(page.defaults.boolean("setupReminders"), false);
  EXPECT_EQ(page.defaults.boolean("installCliWhenReady"), false);
  EXPECT_EQ(page.permissionAsks, 0);
}

TEST(GatePage, FirstRunLightsBothCards) {
  GatePage page;
  ServicesGateView& view = page.open();
  EXPECT_TRUE(view.remindersSwitch()->on() && view.cliSwitch()->on());
  EXPECT_TRUE(view.remindersCard()->look().lit && view.cliCard()->look().lit);
}

// Where the plate's first rows stand, from the plate's visible edge (its
// widget keeps room for the shadow around it): the mark 30 below the top,
// then the title and the explanation each 16 below what is above them.
TEST(GatePage, MarkTitleAndExplanationStandAtThePlatesSpacing) {
  GatePage page;
  ServicesGateView& view = page.open();
  QWidget* plate = view.plate();
  const auto top = [plate](QWidget* w) { return w->mapTo(plate, QPoint(0, 0)).y(); };
  const auto bottom = [plate](QWidget* w) { return w->mapTo(plate, QPoint(0, w->height())).y(); };
  EXPECT_EQ(top(view.mark()) - int(PlateView::shadowRoom.top()), 30);
  EXPECT_EQ(top(view.title()) - bottom(view.mark()), 16);
  EXPECT_EQ(top(view.explanation()) - bottom(view.title()), 16);
  // The NOTIFICATIONS heading 16 and 6 more below the explanation; its
  // card's visible edge 8 below it.
  QLabel* heading = nullptr;
  for (QLabel* label : plate->findChildren<QLabel*>())
    if (label->text() == "NOTIFICATIONS") heading = label;
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(top(heading) - bottom(view.explanation()), 16 + 6);
  EXPECT_EQ(top(view.remindersCard()) + int(CardView::glowRoom.top()) - bottom(heading), 8);
}

// The real app, no daemon listening: the gate shows; Return starts the
// real harness daemon as the job; the daemon answers and the root turns to
// the first-open page.
TEST(GateEndToEnd, ReturnStartsTheHarnessAndTheRootMovesOn) {
  const std::filesystem::path socket = std::getenv("BRAMBLECOT_SOCKET");
  BramblecotApp app([] { return std::make_unique<MemoryStore>(std::make_shared<MemoryShelf>()); }, {}, nullptr,
                    BRAMBLECOT_HARNESS_PROGRAM);
  app.delegate().didFinishLaunching();
  app.delegate().raise();
  RootView& root = app.window()->root();
  ASSERT_TRUE(spinUntil([&] { return root.page() == Root::Page::services; }));
  // The page shown is a fresh gate; one made before is on its way out.
  ServicesGateView* gate = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    for (auto* page : root.findChildren<ServicesGateView*>("services"))
      if (page->isVisible()) gate = page;
    return gate != nullptr;
  }));
  app.window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app.window()));

  QTest::keyClick(gate, Qt::Key_Return);
  EXPECT_TRUE(gate->gate().installing());
  ASSERT_TRUE(spinUntil([&] { return root.page() == Root::Page::firstOpen; }));
  EXPECT_FALSE(app.delegate().daemon().trouble().has_value()) << "the daemon answered";
  EXPECT_TRUE(std::filesystem::exists(socket.string() + ".log")) << "its output lies beside the socket";
  const auto autostart = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "autostart";
  EXPECT_FALSE(std::filesystem::exists(autostart)) << "no login item in harness mode";

  harness::ControlClient(socket.string() + ".control").command("stop");
  ASSERT_TRUE(spinUntil([&] { return app.delegate().services().engine() == Services::Engine::absent; }));
}

// The daemon goes and comes back: the gate fits the window to itself, and
// the first-open page, shown again, takes the window back to its own
// height, though it asks for nothing new.
TEST(GateEndToEnd, TheFirstOpenPageShownAgainTakesItsHeightBack) {
  const std::filesystem::path socket = std::getenv("BRAMBLECOT_SOCKET");
  BramblecotApp app([] { return std::make_unique<MemoryStore>(std::make_shared<MemoryShelf>()); }, {}, nullptr,
                    BRAMBLECOT_HARNESS_PROGRAM);
  app.delegate().didFinishLaunching();
  app.delegate().raise();
  MainWindow* window = app.window();
  RootView& root = window->root();
  const auto shownGate = [&]() -> ServicesGateView* {
    ServicesGateView* gate = nullptr;
    spinUntil([&] {
      for (auto* page : root.findChildren<ServicesGateView*>("services"))
        if (page->isVisible() && root.page() == Root::Page::services) gate = page;
      return gate != nullptr;
    });
    return gate;
  };
  const auto install = [&](ServicesGateView* gate) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(gate, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return root.page() == Root::Page::firstOpen; }));
  };
  // The heights the two pages fit the window to, as tall as the screen's room allows.
  auto* first = root.findChild<FirstOpen*>();
  ASSERT_NE(first, nullptr);
  const int room = ScreenRoom::of(window).height();
  const auto fitted = [&](double wanted) { return std::min(room, std::max(int(std::ceil(wanted)), 620)); };

  ServicesGateView* gate = shownGate();
  ASSERT_NE(gate, nullptr);
  install(gate);
  ASSERT_TRUE(spinUntil([&] { return first->wanted() > 0 && window->height() == fitted(first->wanted()); }))
      << window->height() << " for " << first->wanted();
  const int firstHeight = window->height();

  harness::ControlClient(socket.string() + ".control").command("stop");
  gate = shownGate();
  ASSERT_NE(gate, nullptr);
  ASSERT_TRUE(spinUntil([&] { return window->height() != firstHeight; }))
      << "the gate is of another height than the first-open page (" << firstHeight << "), or this shows nothing";

  install(gate);
  EXPECT_TRUE(spinUntil([&] { return window->height() == firstHeight; }))
      << window->height() << " where the first-open page wants " << firstHeight;

  harness::ControlClient(socket.string() + ".control").command("stop");
  ASSERT_TRUE(spinUntil([&] { return app.delegate().services().engine() == Services::Engine::absent; }));
}

}  // namespace
