// The app object in process on the offscreen platform: the main window and
// its commands, the page switch wired to the models, the fit on a real
// window, the Settings window and the theme it wears.

#include <gtest/gtest.h>

#include <QScreen>

#include <QAction>
#include <QApplication>
#include <QAbstractButton>
#include <QPushButton>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QWindow>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>
#include <memory>

#include "controls/popped_menu.hpp"
#include "event_loop_waits.hpp"
#include "kept_account.hpp"
#include "qt_world.hpp"
#include "settings-update/settings_pane.hpp"
#include "memory_store.hpp"
#include "shell/menubar/status_item.hpp"
#include "shell/bramblecot_app.hpp"
#include "shell/settings_window.hpp"
#include "visual/screen_room.hpp"
#include "tunnels/tunnels_plate.hpp"
#include "visual/theme.hpp"

namespace {

[[maybe_unused]] auto* const world = ::testing::AddGlobalTestEnvironment(
    new shelltest::QtWorld("shell_qt_tests", "absent.sock"));

// Secrets kept in memory, on `shelf` when one is given.
AppDelegate::SecretsMaker inMemory(std::shared_ptr<MemoryShelf> shelf = std::make_shared<MemoryShelf>()) {
  return [shelf] { return std::make_unique<MemoryStore>(shelf); };
}

using shelltest::spinUntil;
using shelltest::topLevel;

TEST(BramblecotAppTest, RaiseOpensTheMainWindowOnceWithItsCommands) {
  BramblecotApp app(inMemory());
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
  for (QAction* action : window->actions()) commands << action->text() + " " + action->shortcut().toString();
  EXPECT_EQ(commands, (QStringList{QString::fromUtf8("Add Tunnel\u2026 Ctrl+N"), QString::fromUtf8("Open\u2026 Ctrl+O"),
                                   "Quit Bramblecot Ctrl+Q", QString::fromUtf8("Settings\u2026 Ctrl+,")}));

  window->hide();
  EXPECT_FALSE(app.delegate().windowShowing());
  app.delegate().raise();
  EXPECT_EQ(app.window(), window) << "the same window opens again";
  EXPECT_TRUE(window->isVisible());
}

TEST(BramblecotAppTest, CommandsReachTheDelegate) {
  BramblecotApp app(inMemory());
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

using shelltest::keepAccount;

TEST(BramblecotAppTest, PageFollowsAccountsAndTheRecordedFailure) {
  // The harness daemon is the job it could register.
  BramblecotApp app(inMemory(), {}, nullptr, BRAMBLECOT_HARNESS_PROGRAM);
  app.delegate().raise();
  RootView& root = app.window()->root();
  EXPECT_EQ(root.page(), std::nullopt) << "the page waits for the store's first answer";
  ASSERT_TRUE(spinUntil([&] { return root.page().has_value(); }));
  EXPECT_EQ(root.page(), Root::Page::firstOpen);

  // Looked at as the switch happens, before the fade has moved: the
  // first-run page's picture fades out on top while the tunnels page fades
  // in beneath it.
  struct Seen {
    bool leavingShown = false;
    double entering = -1;
    double going = -1;
  } seen;
  auto watch = app.delegate().keys().watch([&] {
    if (root.page() != Root::Page::tunnels || seen.entering >= 0) return;
    // The picture the last switch laid on top. The first switch's own
    // picture may still be fading out beneath it, so the first found is not
    // it: a raised widget becomes its parent's last child.
    const auto pictures = root.findChildren<QLabel*>("leavingPage", Qt::FindDirectChildrenOnly);
    if (pictures.isEmpty()) return;
    QLabel* leaving = pictures.last();
    seen.leavingShown = leaving->isVisible();
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(root.findChild<QWidget*>("tunnels")->graphicsEffect()))
      seen.entering = effect->opacity();
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(leaving->graphicsEffect())) seen.going = effect->opacity();
  });
  keepAccount(app, "ACCOUNT");
  EXPECT_EQ(root.page(), Root::Page::tunnels);
  EXPECT_TRUE(seen.leavingShown);
  EXPECT_EQ(seen.entering, 0.0);
  EXPECT_EQ(seen.going, 1.0);

  // The socket is missing: the first poll records "not running", and with
  // no daemon job registered the services gate shows at once.
  app.delegate().didFinishLaunching();
  ASSERT_TRUE(spinUntil([&] { return app.delegate().daemon().faltering().has_value(); }));
  EXPECT_EQ(root.page(), Root::Page::services);
}

TEST(BramblecotAppTest, HeldAccountsShowTheTunnelsWithoutTheFirstRunPageBetween) {
  auto shelf = std::make_shared<MemoryShelf>();
  shelf->put(items::held("ACCOUNT"), "");
  BramblecotApp app(inMemory(shelf));
  app.delegate().raise();
  RootView& root = app.window()->root();
  std::vector<std::optional<Root::Page>> pages{root.page()};
  auto watch = app.delegate().keys().watch([&] { pages.push_back(root.page()); });
  ASSERT_TRUE(spinUntil([&] { return app.delegate().keys().accountsKnown(); }));
  EXPECT_EQ(pages, (std::vector<std::optional<Root::Page>>{std::nullopt, Root::Page::tunnels}));
  EXPECT_EQ(root.findChild<QWidget*>("backdrop")->isVisible(), false);
}

TEST(BramblecotAppTest, FitResizesTheRealWindowKeepingItsTopEdge) {
  BramblecotApp app(inMemory());
  app.delegate().raise();
  MainWindow* window = app.window();
  RootView& root = window->root();
  window->setGeometry(100, 120, 640, 800);
  root.fit(500);
  EXPECT_EQ(window->geometry(), QRect(100, 120, 640, 800)) << "the backdrop never fits";
  ASSERT_TRUE(spinUntil([&] { return root.page().has_value(); }));
  ASSERT_EQ(root.page(), Root::Page::firstOpen);

  // The height follows the page; the top edge stays unless the screen's room
  // moves the window up to keep it whole.
  const QRect room = window->screen()->availableGeometry();
  const auto fitted = [&](int height) {
    const QRect g = window->geometry();
    return g.x() == 100 && g.width() == 640 && g.height() == height && g.y() <= 120 && g.y() >= room.y() &&
           (g.y() == 120 || g.bottom() <= room.bottom());
  };
  root.fit(500);
  EXPECT_TRUE(fitted(620)) << window->geometry().y() << " " << window->geometry().height();
  root.fit(700.2);
  EXPECT_TRUE(fitted(701)) << window->geometry().y() << " " << window->geometry().height();

  keepAccount(app, "ACCOUNT");
  const QRect before = window->geometry();
  root.fit(900);
  EXPECT_EQ(window->geometry(), before) << "the tunnels page never fits";
}

TEST(BramblecotAppTest, SettingsWindowIsMadeOnceAndClosesWithTheMainWindow) {
  BramblecotApp app(inMemory());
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

// The window hosts the settings pane made once: its state survives closing,
// and removing the last account there returns the main window to first-open.
TEST(BramblecotAppTest, SettingsPaneKeepsItsStateAndRemovingTheLastAccountReturnsToFirstOpen) {
  BramblecotApp app(inMemory());
  app.delegate().raise();
  keepAccount(app, "ACCOUNTACCOUNTACCOUNTACCOUNTACCO");
  ASSERT_TRUE(spinUntil([&] { return app.window()->root().page() == Root::Page::tunnels; }));
  app.delegate().showSettingsWindow();
  QWidget* settings = topLevel("settings");
  ASSERT_NE(settings, nullptr);
  auto* pane = settings->findChild<SettingsPane*>();
  ASSERT_NE(pane, nullptr);
  // The code view is shorter than the sections: the window shrinks to it
  // with its top edge where it was.
  settings->setGeometry(QRect(QPoint(40, 40), settings->size()));
  QCoreApplication::processEvents();
  const QPoint top = settings->geometry().topLeft();
  pane->codeTile()->click();
  ASSERT_TRUE(pane->model().showingCode());
  ASSERT_TRUE(spinUntil([&] { return settings->size() == pane->sizeHint(); }));
  EXPECT_EQ(settings->geometry().topLeft(), top) << "the top edge stays";
  settings->close();
  app.delegate().showSettingsWindow();
  EXPECT_EQ(settings->findChild<SettingsPane*>(), pane);
  EXPECT_TRUE(pane->model().showingCode()) << "reopens showing the code";

  pane->backButton()->click();
  ASSERT_EQ(pane->removeButtons().size(), 1u);
  pane->removeButtons()[0]->click();
  ASSERT_NE(pane->alert(), nullptr);
  for (auto* button : pane->alert()->buttons())
    if (button->text() == "Remove") button->click();
  EXPECT_TRUE(spinUntil([&] { return app.window()->root().page() == Root::Page::firstOpen; }));
  EXPECT_EQ(pane->passphraseNote()->text(), "This Mac holds none.");
}

// Content that grows a few widgets deep, with no word to the window, is
// held whole once its layouts settle, and the top edge stays.
TEST(BramblecotAppTest, SettingsWindowFollowsItsContentWhenItsLayoutsSettle) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* inner = new QWidget(content);
  auto* innerColumn = new QVBoxLayout(inner);
  auto* deepest = new QWidget(inner);
  auto* deepColumn = new QVBoxLayout(deepest);
  deepColumn->addWidget(new QLabel(QStringLiteral("First"), deepest));
  innerColumn->addWidget(deepest);
  column->addWidget(inner);
  SettingsWindow window(content, {});
  window.setGeometry(QRect(QPoint(40, 40), window.size()));
  window.show();
  QCoreApplication::processEvents();
  const QPoint top = window.geometry().topLeft();
  const int before = window.height();

  auto* tall = new QWidget(deepest);
  tall->setFixedHeight(300);
  deepColumn->addWidget(tall);
  ASSERT_TRUE(spinUntil([&] { return window.height() >= before + 300; })) << window.height() << " from " << before;
  EXPECT_GE(content->height(), inner->geometry().bottom());
  EXPECT_EQ(window.geometry().topLeft(), top);
}

TEST(BramblecotAppTest, SettingsWindowStaysInsideTheScreensRoom) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* body = new QWidget(content);
  body->setFixedHeight(200);
  column->addWidget(body);
  SettingsWindow window(content, {});
  const QRect screen = window.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(window.geometry())) << "it opens in the middle of the screen";
  EXPECT_EQ(window.geometry().center().y(), screen.center().y());
  window.show();
  QCoreApplication::processEvents();
  // The window's frame (its title bar) counts: the whole frame stays on
  // the screen.
  const QRect room = ScreenRoom::of(&window);
  ASSERT_LE(room.height(), screen.height());

  // Grown past the room, it moves up to end inside it; grown taller than
  // the room, it is as tall as the room and its content scrolls.
  body->setFixedHeight(room.height() - 100);
  ASSERT_TRUE(spinUntil([&] { return window.height() > 200; }));
  EXPECT_TRUE(screen.contains(window.frameGeometry())) << window.y() << " " << window.height();
  body->setFixedHeight(room.height() + 300);
  ASSERT_TRUE(spinUntil([&] { return window.height() == room.height(); })) << window.height();
  EXPECT_TRUE(screen.contains(window.frameGeometry())) << window.y() << " " << window.height();
  EXPECT_EQ(window.geometry(), QRect(window.geometry().x(), room.y(), window.width(), room.height()));
}

TEST(BramblecotAppTest, WearingAThemeAndGoingBackToTheSystem) {
  const QColor original = QApplication::palette().color(QPalette::Window);
  BramblecotApp::wear(ThemeChoice::dark);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::ground(ColorScheme::dark));
  BramblecotApp::wear(ThemeChoice::light);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::ground(ColorScheme::light));
  BramblecotApp::wear(ThemeChoice::system);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), original);
}

// The app's own menus (the popped Add menu, a card's row menu, the tray's
// menu, made before or after the change) wear the theme with its windows.
TEST(BramblecotAppTest, MenusWearTheTheme) {
  BramblecotApp app(inMemory());
  StatusItem tray(app.delegate().daemon(), app.delegate().defaults(), {}, {"1.2", std::nullopt}, false);
  PoppedMenu::Coordinator coordinator;
  const std::vector<PoppedMenu::Entry> entries{PoppedMenu::Item{"Import from File…", std::nullopt, [] {}}};
  std::unique_ptr<QMenu> before(PoppedMenu::build(entries, coordinator));
  Proto::TunnelState tunnel;
  tunnel.name = "wg0";
  const auto wears = [](const QMenu& menu, ColorScheme scheme) {
    const QPalette palette = menu.palette();
    return palette.color(QPalette::Window) == Theme::ground(scheme) &&
           palette.color(QPalette::Text) == Theme::ink(scheme) &&
           palette.color(QPalette::WindowText) == Theme::ink(scheme);
  };

  for (auto [choice, scheme] :
       {std::pair{ThemeChoice::dark, ColorScheme::dark}, std::pair{ThemeChoice::light, ColorScheme::light}}) {
    BramblecotApp::wear(choice);
    QApplication::processEvents();
    std::unique_ptr<QMenu> popped(PoppedMenu::build(entries, coordinator));
    std::unique_ptr<QMenu> row(TunnelsPlate::rowMenu(tunnel, false, {}, scheme));
    EXPECT_TRUE(wears(*popped, scheme));
    EXPECT_TRUE(wears(*before, scheme)) << "a menu made before the change follows it";
    EXPECT_TRUE(wears(*row, scheme));
    EXPECT_TRUE(wears(*tray.menu(), scheme));
  }
  BramblecotApp::wear(ThemeChoice::system);
  QApplication::processEvents();
  EXPECT_FALSE(wears(*tray.menu(), ColorScheme::dark));
}

// The windows' titles are exactly their own: no application display name
// is set for the platform to append (" — Bramblecot").
TEST(BramblecotAppTest, WindowTitlesAreExact) {
  const QString organisation = QApplication::organizationName();
  BramblecotApp::identify();
  EXPECT_EQ(QApplication::applicationName(), "Bramblecot");
  EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
  // An unset display name follows the application name; a set one would not.
  QApplication::setApplicationName("probe");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe");
  QApplication::setApplicationName("Bramblecot");
  QApplication::setOrganizationName(organisation);

  BramblecotApp app(inMemory());
  app.delegate().raise();
  app.delegate().showSettingsWindow();
  QWidget* settings = topLevel("settings");
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(settings->windowHandle(), nullptr);
  EXPECT_EQ(settings->windowHandle()->title(), "Bramblecot Settings");
  ASSERT_NE(app.window()->windowHandle(), nullptr);
  EXPECT_EQ(app.window()->windowHandle()->title(), "Bramblecot");
}

// Any write of the choice (a picker, the cycle) is worn at once, with no
// call from the writer.
TEST(BramblecotAppTest, AWrittenThemeIsWornAtOnce) {
  const QColor original = QApplication::palette().color(QPalette::Window);
  BramblecotApp app(inMemory());
  app.delegate().raise();
  app.delegate().defaults().setText(ThemeChoices::key, "dark");
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::ground(ColorScheme::dark));
  app.delegate().defaults().setText(ThemeChoices::key, "light");
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::ground(ColorScheme::light));
  app.delegate().defaults().remove(ThemeChoices::key);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), original);
}

TEST(BramblecotAppTest, StoredThemeIsWornWhenTheWindowAppears) {
  QSettings().setValue("theme", "dark");
  {
    BramblecotApp app(inMemory());
    app.delegate().raise();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::ground(ColorScheme::dark));
    QSettings().setValue("theme", "system");
    app.themeChanged();
  }
  QSettings().remove("theme");
  EXPECT_NE(QApplication::palette().color(QPalette::Window), Theme::ground(ColorScheme::dark));
}

TEST(BramblecotAppTest, ThemeStoredWhileTheWindowWasClosedIsWornWhenItComesBack) {
  const QColor original = QApplication::palette().color(QPalette::Window);
  QSettings().setValue("theme", "dark");
  BramblecotApp app(inMemory());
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

}  // namespace
