// The Qt side of the shell, in process on the offscreen platform: the main
// window and its commands, the page switch wired to the models, the fit on a
// real window, the Settings window, the theme and the event-loop seams.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <memory>

#include "shell/qt_seams.hpp"
#include "shell/scene.hpp"
#include "visual/theme.hpp"

namespace {

// The settings and the socket point into a temporary folder before anything
// reads them; the socket is missing, so the daemon never answers.
class QtWorld : public ::testing::Environment {
 public:
  // This runs once before the first test. The settings path is pointed at the temporary folder so
  // values that tests write land there and disappear with it in TearDown.
  void SetUp() override {
    dir = std::make_unique<QTemporaryDir>();
    const QByteArray base = dir->path().toUtf8();
    ::setenv("BRAMBLECOT_SOCKET", (base + "/absent.sock").constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (base + "/config").constData(), 1);
    // QApplication keeps references to argc and argv for its whole life, so they are static rather
    // than locals of SetUp.
    static int argc = 1;
    static char name[] = "shell_scene_tests";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
    QApplication::setOrganizationName("quillfern-tests");
    QApplication::setApplicationName("Bramblecot");
    QApplication::setQuitOnLastWindowClosed(false);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir->path());
  }
  // The application goes first, while the folder its settings point into still exists.
  void TearDown() override {
    app.reset();
    dir.reset();
  }
  std::unique_ptr<QTemporaryDir> dir;
  std::unique_ptr<QApplication> app;
};

// Registered during static initialisation. gtest owns the environment and calls SetUp before the
// first test.
[[maybe_unused]] auto* const world = ::testing::AddGlobalTestEnvironment(new QtWorld);

// Runs the event loop until `done` holds; the limit only guards against a
// result that never comes back from the link's worker.
bool spinUntil(const std::function<bool()>& done, int limitMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  // done is checked before each pass, so a condition that is already true returns at once without
  // processing events. Each pass handles events for at most 20 ms.
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Looks a window up by object name among all top-level widgets, hidden ones included. Returns null
// if none has that name.
QWidget* topLevel(const QString& id) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == id) return widget;
  return nullptr;
}

// Only raise makes the window. A raise after hide shows the same object again rather than a new
// one.
TEST(Scene, RaiseOpensTheMainWindowOnceWithItsCommands) {
  BramblecotApp app;
  EXPECT_EQ(app.window(), nullptr) << "the window is not opened at start";
  EXPECT_FALSE(app.delegate().windowShowing());

  app.delegate().raise();
  MainWindow* window = app.window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->objectName(), "tunnels");
  EXPECT_EQ(window->windowTitle(), "Bramblecot");
  EXPECT_EQ(window->minimumSize(), QSize(560, 620));
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(app.delegate().windowShowing());

  QStringList commands;
  // Text and shortcut are joined with a space, so the comparison checks both and their order.
  for (QAction* action : window->actions()) commands << action->text() + " " + action->shortcut().toString();
  EXPECT_EQ(commands, (QStringList{QString::fromUtf8("Add Tunnel\u2026 Ctrl+N"), QString::fromUtf8("Open\u2026 Ctrl+O"),
                                   "Quit Bramblecot Ctrl+Q", QString::fromUtf8("Settings\u2026 Ctrl+,")}));

  window->hide();
  EXPECT_FALSE(app.delegate().windowShowing());
  app.delegate().raise();
  EXPECT_EQ(app.window(), window) << "the same window opens again";
  EXPECT_TRUE(window->isVisible());
}

// The indexes follow the order checked above: the first action sets doors' importing, and the
// fourth opens the settings window.
TEST(Scene, CommandsReachTheDelegate) {
  BramblecotApp app;
  app.delegate().raise();
  auto actions = app.window()->actions();
  ASSERT_EQ(actions.size(), 4);
  actions[0]->trigger();
  EXPECT_TRUE(app.delegate().doors().importing());
  actions[3]->trigger();
  QWidget* settings = topLevel("settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->isVisible());
}

TEST(Scene, PageFollowsAccountsAndTheRecordedFailure) {
  BramblecotApp app;
  app.delegate().raise();
  RootView& root = app.window()->root();
  EXPECT_EQ(root.page(), Root::Page::firstOpen);
  app.delegate().keys().hold({"ACCOUNT"});
  EXPECT_EQ(root.page(), Root::Page::tunnels);
  // A cross-fade: the first-run page's picture fades out on top while the
  // tunnels page fades in beneath it.
  auto* leaving = root.findChild<QLabel*>("leavingPage");
  ASSERT_NE(leaving, nullptr);
  EXPECT_TRUE(leaving->isVisible());
  auto* entering = qobject_cast<QGraphicsOpacityEffect*>(root.findChild<QWidget*>("tunnels")->graphicsEffect());
  ASSERT_NE(entering, nullptr);
  // The opacities are read right after hold, before the event loop runs, so the fade is still at
  // its start: 0 for the entering page and 1 for the leaving picture.
  EXPECT_EQ(entering->opacity(), 0.0);
  auto* going = qobject_cast<QGraphicsOpacityEffect*>(leaving->graphicsEffect());
  ASSERT_NE(going, nullptr);
  EXPECT_EQ(going->opacity(), 1.0);

  // The socket is missing: the first poll records "not running", and with
  // no daemon job registered the services gate shows at once.
  app.delegate().didFinishLaunching();
  // The poll's result comes back from the link's worker through the event loop, so the loop is
  // spun until the daemon model records a failure.
  ASSERT_TRUE(spinUntil([&] { return app.delegate().daemon().faltering().has_value(); }));
  EXPECT_EQ(root.page(), Root::Page::services);
}

// Uses the same numbers as the plain fit table, but on a real window. 500 rises to the least
// height of 620 and 700.2 rounds to 701, with x 100 and y 120 kept. Once the page is tunnels, the
// frame stays at 701.
TEST(Scene, FitResizesTheRealWindowKeepingItsTopEdge) {
  BramblecotApp app;
  app.delegate().raise();
  MainWindow* window = app.window();
  RootView& root = window->root();
  ASSERT_EQ(root.page(), Root::Page::firstOpen);

  window->setGeometry(100, 120, 640, 800);
  root.fit(500);
  EXPECT_EQ(window->geometry(), QRect(100, 120, 640, 620));
  root.fit(700.2);
  EXPECT_EQ(window->geometry(), QRect(100, 120, 640, 701));

  app.delegate().keys().hold({"ACCOUNT"});
  root.fit(900);
  EXPECT_EQ(window->geometry(), QRect(100, 120, 640, 701)) << "the tunnels page never fits";
}

// Settings survives its close and is shown again, so only one top-level named settings exists and
// it reopens where it was moved. Closing the main window hides it as well, and the app is not
// asked to end.
TEST(Scene, SettingsWindowIsMadeOnceAndClosesWithTheMainWindow) {
  BramblecotApp app;
  app.delegate().raise();
  app.delegate().showSettingsWindow();
  QWidget* settings = topLevel("settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->windowTitle(), "Bramblecot Settings");
  settings->move(settings->pos() + QPoint(30, 40));
  const QPoint place = settings->pos();

  settings->close();
  app.delegate().showSettingsWindow();
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) count += widget->objectName() == "settings";
  EXPECT_EQ(count, 1);
  EXPECT_EQ(topLevel("settings"), settings);
  EXPECT_EQ(settings->pos(), place) << "reopened at its last place";

  app.window()->close();
  EXPECT_FALSE(settings->isVisible());
  EXPECT_FALSE(app.delegate().windowShowing());
  EXPECT_FALSE(app.delegate().shouldTerminateAfterLastWindowClosed());
}

// wear sets the application palette's window colour to the theme's ground, and system puts back
// the colour in place before. Ending on system leaves the palette as this test found it.
TEST(Scene, WearingAThemeAndGoingBackToTheSystem) {
  const QColor original = QApplication::palette().color(QPalette::Window);
  BramblecotApp::wear(ThemeChoice::dark);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::ground(ColorScheme::dark));
  BramblecotApp::wear(ThemeChoice::light);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::ground(ColorScheme::light));
  BramblecotApp::wear(ThemeChoice::system);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), original);
}

// The stored choice is read when the window appears. Storing system and calling themeChanged
// before app goes out of scope restores the palette, so the check after the block finds no dark
// ground.
TEST(Scene, StoredThemeIsWornWhenTheWindowAppears) {
  QSettings().setValue("theme", "dark");
  {
    BramblecotApp app;
    app.delegate().raise();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::ground(ColorScheme::dark));
    QSettings().setValue("theme", "system");
    app.themeChanged();
  }
  QSettings().remove("theme");
  EXPECT_NE(QApplication::palette().color(QPalette::Window), Theme::ground(ColorScheme::dark));
}

// A choice stored while the window is closed is read by the next raise that shows the window.
// Raising a window that is already visible reads nothing, so the later dark is never worn. The
// test ends by wearing system so the next test starts from the original palette.
TEST(Scene, ThemeStoredWhileTheWindowWasClosedIsWornWhenItComesBack) {
  const QColor original = QApplication::palette().color(QPalette::Window);
  QSettings().setValue("theme", "dark");
  BramblecotApp app;
  app.delegate().raise();
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::ground(ColorScheme::dark));
  app.window()->close();
  QSettings().setValue("theme", "light");
  app.delegate().raise();
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::ground(ColorScheme::light));
  // Raising a window that is already up wears nothing new.
  QSettings().setValue("theme", "dark");
  app.delegate().raise();
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::ground(ColorScheme::light));
  QSettings().remove("theme");
  BramblecotApp::wear(ThemeChoice::system);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), original);
}

// Posted jobs wait for the event loop and then run in the order they were posted.
TEST(QtSeamsTest, ExecutorRunsJobsLaterInOrder) {
  std::vector<int> ran;
  auto post = QtSeams::executor();
  post([&] { ran.push_back(1); });
  post([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty()) << "never inline";
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// A fresh SettingsDefaults reads the same store, so a value written through one instance is seen
// by another. A key stored as text reads as nullopt when asked for a boolean.
TEST(QtSeamsTest, SettingsDefaultsReadBackWhatTheyWrote) {
  SettingsDefaults defaults;
  EXPECT_EQ(defaults.boolean("shellTestFlag"), std::nullopt);
  defaults.setBoolean("shellTestFlag", true);
  EXPECT_EQ(SettingsDefaults().boolean("shellTestFlag"), true);
  defaults.setText("shellTestText", "dark");
  EXPECT_EQ(SettingsDefaults().text("shellTestText"), "dark");
  EXPECT_EQ(SettingsDefaults().boolean("shellTestText"), std::nullopt);
}

// Each list round-trips through a fresh instance, including an item with a comma inside and an
// empty item, so items are kept apart rather than split on commas. Reading a list key as a number
// gives nullopt, and remove makes both keys read nullopt.
TEST(QtSeamsTest, SettingsDefaultsKeepListsNumbersAndRemovals) {
  using Texts = std::vector<std::string>;
  SettingsDefaults defaults;
  for (const Texts& list : {Texts{"wg2", "wg0"}, Texts{"wg1"}, Texts{"a, b", ""}}) {
    defaults.setTexts("shellTestList", list);
    EXPECT_EQ(SettingsDefaults().texts("shellTestList"), list);
  }
  defaults.setNumber("shellTestNumber", 212.5);
  EXPECT_EQ(SettingsDefaults().number("shellTestNumber"), 212.5);
  EXPECT_EQ(SettingsDefaults().number("shellTestList"), std::nullopt);
  defaults.remove("shellTestList");
  defaults.remove("shellTestNumber");
  EXPECT_EQ(SettingsDefaults().texts("shellTestList"), std::nullopt);
  EXPECT_EQ(SettingsDefaults().number("shellTestNumber"), std::nullopt);
}

}  // namespace
