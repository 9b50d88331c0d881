#include "controls/popped_menu.hpp"

#include "app.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

QApplication& app() { return testApp(); }

using Entry = PoppedMenu::Entry;
using Item = PoppedMenu::Item;
using Header = PoppedMenu::Header;
using Separator = PoppedMenu::Separator;

// The tag of each item action, in menu order; -1 for headers and separators.
std::vector<long long> tags(QMenu& menu) {
  std::vector<long long> out;
  for (auto* action : menu.actions()) out.push_back(action->isSeparator() ? -1 : action->data().toLongLong());
  return out;
}

TEST(PoppedMenu, HeadersAndSeparatorsTakeIndices) {
  app();
  std::vector<int> ran;
  const std::vector<Entry> entries = {
      Header{"Add"},
      Separator{},
      Item{"Import a config", QStringLiteral("plus"), [&] { ran.push_back(2); }},
      Item{"Paste a link", std::nullopt, [&] { ran.push_back(3); }},
      Separator{},
      Header{"Wired"},
      Item{"eth0", QStringLiteral("cable.connector"), [&] { ran.push_back(6); }},
  };
  PoppedMenu::Coordinator coordinator;
  coordinator.take(entries);
  EXPECT_EQ(coordinator.count(), 7);
  std::unique_ptr<QMenu> menu(PoppedMenu::build(entries, coordinator));
  EXPECT_EQ(tags(*menu), (std::vector<long long>{-1, -1, 2, 3, -1, -1, 6}));
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Add"));
  EXPECT_FALSE(menu->actions()[2]->icon().isNull());
  EXPECT_TRUE(menu->actions()[3]->icon().isNull());

  menu->actions()[6]->trigger();
  menu->actions()[2]->trigger();
  EXPECT_EQ(ran, (std::vector<int>{6, 2}));
}

TEST(PoppedMenu, FiringOutsideTheActsOrOnAHeaderDoesNothing) {
  int ran = 0;
  PoppedMenu::Coordinator coordinator;
  coordinator.take({Header{"Wi-Fi"}, Separator{}, Item{"home", std::nullopt, [&] { ++ran; }}});
  for (qsizetype tag : {-1, 0, 1, 3, 1000}) coordinator.fire(tag);
  EXPECT_EQ(ran, 0);
  coordinator.fire(2);
  EXPECT_EQ(ran, 1);
  // Fewer entries now: an old tag past the end finds nothing.
  coordinator.take({Item{"other", std::nullopt, [&] { ran += 10; }}});
  coordinator.fire(2);
  EXPECT_EQ(ran, 1);
}

TEST(PoppedMenu, OutsideTextsShowPlain) {
  const struct {
    QString name;
    QString shown;
  } cases[] = {
      {"Home & Office", "Home && Office"}, {"&", "&&"},        {"<b>bold</b>", "<b>bold</b>"},
      {"left\tright", "left right"},       {"plain", "plain"},
  };
  app();
  for (const auto& c : cases) {
    EXPECT_EQ(PoppedMenu::plain(c.name), c.shown) << c.name.toStdString();
    PoppedMenu::Coordinator coordinator;
    const std::vector<Entry> entries = {Item{c.name, std::nullopt, [] {}}};
    coordinator.take(entries);
    std::unique_ptr<QMenu> menu(PoppedMenu::build(entries, coordinator));
    // What the user reads: Qt strips mnemonic marks, so "&&" reads as "&".
    EXPECT_EQ(menu->actions()[0]->iconText(), QString(c.name).replace('\t', ' ')) << c.name.toStdString();
  }
}

TEST(PoppedMenu, PopsOnTheNextTurnAndLowersTheFlag) {
  app();
  QWidget button;
  button.setAttribute(Qt::WA_DontShowOnScreen);
  button.resize(40, 30);
  PoppedMenu overlay(&button);
  button.show();
  EXPECT_EQ(overlay.geometry(), QRect(0, 0, 40, 30));  // covers its button

  bool popping = true;
  int ran = 0;
  const PoppedMenu::Binding binding{[&] { return popping; }, [&](bool v) { popping = v; }};
  overlay.refresh(binding, {});  // an empty menu still pops and resets the flag
  EXPECT_TRUE(popping);          // not inside the update that saw it raised
  EXPECT_EQ(overlay.shown(), nullptr);
  QCoreApplication::processEvents();
  EXPECT_FALSE(popping);
  ASSERT_NE(overlay.shown(), nullptr);
  EXPECT_TRUE(overlay.shown()->actions().isEmpty());
  EXPECT_EQ(overlay.anchor(), QPoint(0, 34));  // 4 below the button's bottom-left corner
  button.resize(60, 36);
  EXPECT_EQ(overlay.geometry(), QRect(0, 0, 60, 36));
  EXPECT_EQ(overlay.anchor(), QPoint(0, 40));

  // A lowered flag pops nothing; a raised one builds a fresh menu.
  QMenu* first = overlay.shown();
  overlay.refresh(binding, {Item{"Go", std::nullopt, [&] { ++ran; }}});
  QCoreApplication::processEvents();
  EXPECT_EQ(overlay.shown(), first);
  popping = true;
  overlay.refresh(binding, {Item{"Go", std::nullopt, [&] { ++ran; }}});
  QCoreApplication::processEvents();
  EXPECT_FALSE(popping);
  ASSERT_NE(overlay.shown(), nullptr);
  ASSERT_EQ(overlay.shown()->actions().size(), 1);
  overlay.shown()->actions()[0]->trigger();
  EXPECT_EQ(ran, 1);
}

// A button that keeps room around what it draws (the plus disc's room to
// dip into): the menu hangs 4 below the face, not below that room.
TEST(PoppedMenu, HangsFourBelowTheButtonsFaceNotItsRoom) {
  app();
  QWidget button;
  button.setAttribute(Qt::WA_DontShowOnScreen);
  button.resize(44, 51);
  PoppedMenu overlay(&button, QMargins(0, 0, 0, 7));
  button.show();
  EXPECT_EQ(overlay.geometry(), QRect(0, 0, 44, 44));
  EXPECT_EQ(overlay.shownAt(), button.mapToGlobal(QPoint(0, 44 + 4)));
  button.resize(44, 60);
  EXPECT_EQ(overlay.geometry(), QRect(0, 0, 44, 53)) << "the room stays what it is as the button grows";
}

// A section header is a row of its own, as tall as an item, not a hairline
// pressed against the menu's top edge.
TEST(PoppedMenu, SectionHeadersTakeAnItemsHeight) {
  app();
  PoppedMenu::Coordinator coordinator;
  const std::vector<PoppedMenu::Entry> entries{PoppedMenu::Header{"Wi-Fi"}, Item{"Home", std::nullopt, [] {}},
                                               PoppedMenu::Separator{}, Item{"Office", std::nullopt, [] {}}};
  std::unique_ptr<QMenu> menu(PoppedMenu::build(entries, coordinator));
  menu->setAttribute(Qt::WA_DontShowOnScreen);
  menu->show();
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 4);
  const QRect header = menu->actionGeometry(actions[0]);
  const QRect item = menu->actionGeometry(actions[1]);
  EXPECT_EQ(header.height(), item.height());
  EXPECT_GT(header.height(), menu->actionGeometry(actions[2]).height()) << "taller than a plain separator";
}

// The overlay lies over the whole button, so a click there is the window
// system's to route: it must land on the button beneath.
TEST(PoppedMenu, ClickOnTheOverlayReachesTheButtonBeneath) {
  app();
  QWidget window;
  window.resize(100, 60);
  QPushButton button(QStringLiteral("Add"), &window);
  button.setGeometry(10, 10, 40, 30);
  PoppedMenu overlay(&button);
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  window.show();
  ASSERT_NE(window.windowHandle(), nullptr);
  ASSERT_TRUE(overlay.isVisible());
  const QPoint middle(30, 25);
  ASSERT_TRUE(overlay.geometry().translated(button.pos()).contains(middle));
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, middle);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
