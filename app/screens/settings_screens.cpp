// The screens of the Settings window and of the first-open pages as the
// tour shoots them.

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "controls/buttons.hpp"
#include "core/account.hpp"
#include "settings-update/first_open.hpp"
#include "settings-update/settings_pane.hpp"
#include "tour_screens.hpp"

namespace ScreenTour {

namespace {

// An account of a fixed key kept in the app's store, and its id.
std::string keep(AppDelegate& delegate, std::uint8_t seed) {
  std::uint8_t key[32] = {};
  for (std::uint8_t& each : key) each = seed++;
  const auto id = account::id_from(key);
  if (!id) return {};
  bool done = false;
  delegate.keys().keepAccount(*id, key, [&](KeychainStatus) { done = true; });
  spinUntil([&] { return done; });
  return *id;
}

void firstOpenPages(Tour& tour, MainWindow* window, FirstOpen* first);

}  // namespace

void screensOfSettings(Tour& tour, BramblecotApp& app) {
  const auto settings = [&]() -> QWidget* {
    app.delegate().showSettingsWindow();
    QWidget* found = nullptr;
    spinUntil([&] {
      for (QWidget* each : QApplication::topLevelWidgets())
        if (each->objectName() == "settings" && each->isVisible()) found = each;
      return found != nullptr;
    });
    return found;
  };
  const auto shoot = [&](const char* name) {
    if (QWidget* window = settings()) {
      tour.shoot(name, window);
      window->close();
    } else {
      tour.missed("the Settings window");
    }
  };
  tour.inBoth([&] { shoot("settings-one-account"); });
  keep(app.delegate(), 11);
  keep(app.delegate(), 71);
  if (!spinUntil([&] { return app.delegate().keys().accounts().size() >= 3; })) tour.missed("three accounts kept");
  tour.inBoth([&] { shoot("settings-three-accounts"); });
  // Shorter than the sections, the window ends its view between two of
  // them, and they scroll inside the plate.
  tour.inBoth([&] {
    if (QWidget* window = settings()) {
      tour.shootIn(700, "settings-three-accounts", window);
      window->close();
    }
  });
  tour.inBoth([&] {
    QWidget* window = settings();
    auto* pane = window ? window->findChild<SettingsPane*>() : nullptr;
    if (!pane) return tour.missed("the Settings pane");
    if (pane->codeTile()) {
      QTest::mouseClick(pane->codeTile(), Qt::LeftButton);
      if (spinUntil([&] { return pane->code() && pane->code()->isVisible(); }, 5000))
        tour.shoot("settings-account-code", window);
      else tour.missed("Settings' account code");
      if (pane->backButton() && pane->backButton()->isVisible()) QTest::mouseClick(pane->backButton(), Qt::LeftButton);
      settle(window);
    } else {
      tour.missed("Settings' account-code tile");
    }
    if (const std::vector<CTA*> removes = pane->removeButtons(); !removes.empty()) {
      QTest::mouseClick(removes.front(), Qt::LeftButton);
      if (spinUntil([&] { return pane->alert() && pane->alert()->isVisible(); }, 5000)) {
        tour.shoot("settings-removal-alert", window);
        pane->alert()->reject();
      } else {
        tour.missed("the removal alert");
      }
      settle(window);
    } else {
      tour.missed("Settings' Remove buttons");
    }
    window->close();
  });
}

void screensOfFirstOpen(Tour& tour, BramblecotApp& app) {
  MainWindow* window = app.window();
  Keys& keys = app.delegate().keys();
  for (const std::string& id : std::vector<std::string>(keys.accounts())) {
    bool done = false;
    keys.forgetAccount(id, [&] { done = true; });
    spinUntil([&] { return done; });
  }
  if (!spinUntil([&] { return window->root().page() == Root::Page::firstOpen; }))
    return tour.missed("the first-open page");
  auto* first = window->findChild<FirstOpen*>();
  if (!first) return tour.missed("the first-open page's widget");
  tour.inBoth([&] { firstOpenPages(tour, window, first); });
}

namespace {

void firstOpenPages(Tour& tour, MainWindow* window, FirstOpen* first) {
  tour.shoot("first-open", window, true);
  // In a short work area the setup plate keeps its frame in the window and
  // its rows scroll inside it, the view ending between two of them.
  tour.shootIn(600, "first-open", window, true);
  // Longer than the window leaves the plate, the passphrase page shows its
  // indicator a moment as it opens: at rest it has gone, as for a user who
  // watched it open.
  QTest::mouseClick(first->needTile(), Qt::LeftButton);
  tour.shoot("first-open-passphrase", window, true);
  PassphraseBody* body = first->screen();
  if (body && body->create() && body->create()->isVisible()) {
    QTest::mouseClick(body->create(), Qt::LeftButton);
    tour.shoot("passphrase-new-words", window, true);
  }
  if (first->backButton() && first->backButton()->isVisible()) QTest::mouseClick(first->backButton(), Qt::LeftButton);
  settle(window);
  QTest::mouseClick(first->haveTile(), Qt::LeftButton);
  tour.shoot("passphrase-entering", window, true);
  // A panel of 60 leaves 840: the fold falls between two rows of boxes.
  tour.shootIn(840, "passphrase-entering", window, true);
  // From the first box to the last by Tab, in the shortest work area: each
  // box the focus comes to is brought whole into sight. Once, in light.
  if (body && tour.scheme() == QLatin1String("light"))
    tour.walkFocus("passphrase-entering", window, body->grid()->field(0), 11, 600);
  const std::vector<QRect> entering = Tour::plates(window);
  if (body && body->add()) {
    // Twelve words of the list whose checksum fails: the failure line over
    // "Add", under the boxes of a page longer than the window.
    for (int i = 0; i < 12; ++i) body->flow().grid().type(i, "abandon");
    settle(window);
    QTest::mouseClick(body->add(), Qt::LeftButton, {}, body->add()->rect().center());
    if (body->flow().failure()) {
      tour.shoot("passphrase-entering-failure", window, true);
      // The failure line comes in the plate's footer, which holds still.
      tour.holdsPlates("passphrase-entering-failure", "passphrase-entering", entering, window);
    } else tour.missed("the failure line of twelve words that are no passphrase");
    QTest::mouseClick(body->clear(), Qt::LeftButton, {}, body->clear()->rect().center());
    settle(window);
  }
  if (first->backButton() && first->backButton()->isVisible()) QTest::mouseClick(first->backButton(), Qt::LeftButton);
  settle(window);
}

}  // namespace

}  // namespace ScreenTour
