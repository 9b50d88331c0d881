// The policy row's pills, exception rows and the "Except on" picker's pill,
// offscreen on a stepped timeline.

#include "tunnels/add_exception_button.hpp"
#include "tunnels/pill_look.hpp"
#include "tunnels/pills.hpp"
#include "visual/testing/test_application.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using looptest::testApp;

// The pill painted on a clear image of its natural size.
QImage painted(const PillLabel& label) {
  const QSize size = label.natural();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Painted in the light scheme on a transparent image exactly as big as the pill's natural size.
  label.paint(painter, QRectF(QPointF(0, 0), size), ColorScheme::light);
  return image;
}

TEST(PillLook, ATitleShrinksToEightyPercentBeforeItIsCut) {
  // The scale is the room over the title's width, kept between 0.8 and 1. For 90 / 100 that gives
  // 0.9, for 50 / 100 the floor 0.8, and for 100 / 80 the cap 1.
  EXPECT_EQ(PillLook::titleScale(80, 100), 1);
  EXPECT_DOUBLE_EQ(PillLook::titleScale(100, 90), 0.9);
  EXPECT_DOUBLE_EQ(PillLook::titleScale(100, 50), 0.8);
  EXPECT_EQ(ExceptionLook::trailing, -5);
}

TEST(Pills, ALitPillHasNoOutlineAndAnUnlitOneShowsTheAccentEdge) {
  testApp();
  const PillLabel unlit{"plus", "Except on", false, false};
  const PillLabel lit{"plus", "Except on", true, false};
  const QImage plain = painted(unlit);
  const QImage filled = painted(lit);
  // Half way down the leading curve: the unlit edge is the accent at 0.7,
  // the lit capsule is accent all through.
  const int y = plain.height() / 2;
  const QColor accent = Theme::accent(ColorScheme::light);
  const QColor plainEdge = plain.pixelColor(0, y);
  EXPECT_GT(plainEdge.alpha(), 0);
  EXPECT_NEAR(plainEdge.blue(), accent.blue(), 40);
  const QColor litEdge = filled.pixelColor(1, y);
  const QColor litInside = filled.pixelColor(4, y);
  EXPECT_EQ(litEdge.rgb(), litInside.rgb());
  const QColor inside = plain.pixelColor(4, y);
  EXPECT_NE(inside.rgb(), plainEdge.rgb());
}

TEST(Pills, FillingPillsShareTheWidthAndALongTitleNeverWraps) {
  testApp();
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* edit = new ActionPill({"pencil", "Edit", false, true}, {}, &row);
  auto* code = new ActionPill({"qrcode", "Code with a much longer title than fits", false, true}, {}, &row);
  layout->addWidget(edit);
  layout->addWidget(code);
  row.resize(300, 40);
  row.show();
  QApplication::processEvents();
  // In a 300-wide row with spacing 12, both filling pills get equal widths. The long title leaves
  // the height at the size hint, so it does not wrap.
  EXPECT_EQ(edit->width(), code->width());
  EXPECT_EQ(edit->height(), code->height());
  EXPECT_EQ(code->height(), code->sizeHint().height());
}

TEST(Pills, APressRunsTheActionOnlyInsideTheCapsule) {
  testApp();
  int acts = 0;
  ActionPill pill({"pencil", "Edit", false, false}, [&] { ++acts; });
  pill.resize(pill.sizeHint());
  pill.show();
  // The point is passed explicitly. A press at the centre runs the action, and one at (1, 1),
  // outside the rounded capsule, does not.
  QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(pill.width() / 2, pill.height() / 2));
  EXPECT_EQ(acts, 1);
  // (A null point would mean the middle.)
  QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(acts, 1);
}

TEST(ExceptionRows, TheForgetSquareAnswersEverywhereAndIsNamedForThePlace) {
  testApp();
  int forgets = 0;
  Motion::SteppedTimeline timeline;
  ExceptionRow row(
      {"Home", "Home", "wifi"}, false, [&] { ++forgets; }, nullptr, timeline);
  row.resize(260, int(ExceptionLook::disc));
  row.show();
  QApplication::processEvents();
  QAbstractButton* forget = row.forgetButton();
  EXPECT_EQ(forget->accessibleName(), "Forget Home");
  // The square is 34 by 34, and its right edge is the row's last pixel. Clicks at its far corner
  // (33, 33) and near corner (1, 1) both count, making 2.
  EXPECT_EQ(forget->size(), QSize(34, 34));
  // The square's trailing end is the widget's: the 5 points past the
  // content's edge answer too.
  EXPECT_EQ(forget->geometry().right(), row.width() - 1);
  QTest::mouseClick(forget, Qt::LeftButton, {}, QPoint(33, 33));
  QTest::mouseClick(forget, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(forgets, 2);
}

TEST(ExceptionRows, TheInForceDotEasesOverAFifthOfASecond) {
  testApp();
  Motion::SteppedTimeline timeline;
  ExceptionRow row({"Home", "Home", "wifi"}, false, {}, nullptr, timeline);
  EXPECT_EQ(row.dotLevel(), 0);
  row.setEnforced(true);
  // Half of dotEase in, the level is strictly between 0 and 1. After a further full dotEase it
  // rests at 1.
  timeline.advance(ExceptionLook::dotEase / 2);
  EXPECT_GT(row.dotLevel(), 0);
  EXPECT_LT(row.dotLevel(), 1);
  timeline.advance(ExceptionLook::dotEase);
  EXPECT_EQ(row.dotLevel(), 1);
}

AddException picker(std::optional<Proto::Place> here, std::vector<Proto::Place> known,
                    std::vector<Proto::Place>* added = nullptr) {
  // A picker over an enabled policy. If added is given, each chosen place is appended to it.
  return AddException{Proto::TunnelPolicy(true, {}), std::move(here), std::move(known),
                      [added](const Proto::Place& place) {
                        if (added) added->push_back(place);
                      }};
}

TEST(AddExceptionButtons, TheMenuHoldsThePickersLinesWithPlainTitles) {
  testApp();
  std::vector<Proto::Place> added;
  const auto entries = AddExceptionButton::entries(picker(Proto::Place(std::string("Tom & Jerry"), std::nullopt),
                                                          {Proto::Place(std::string("Home"), std::nullopt)}, &added));
  // Four entries: the current network, a separator, the "Wi-Fi" header and the known network.
  // Acting on the last one adds "Home", and the ampersand in the title is kept as plain text.
  ASSERT_EQ(entries.size(), 4u);
  const auto& current = std::get<PoppedMenu::Item>(entries[0]);
  EXPECT_EQ(current.title, PoppedMenu::plain(QString::fromUtf8("Tom & Jerry  \u00b7  current network")));
  EXPECT_EQ(current.symbol, std::optional<QString>("wifi"));
  EXPECT_TRUE(std::holds_alternative<PoppedMenu::Separator>(entries[1]));
  EXPECT_EQ(std::get<PoppedMenu::Header>(entries[2]).text, "Wi-Fi");
  std::get<PoppedMenu::Item>(entries[3]).act();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].ssid, std::optional<std::string>("Home"));
}

TEST(AddExceptionButtons, NothingOnOfferDisablesThePillAndSaysWhy) {
  testApp();
  AddExceptionButton button(picker(std::nullopt, {}));
  EXPECT_EQ(button.accessibleName(), "Add an exception");
  // With no current network and none known, the pill is disabled and its tool tip says why. Giving
  // it a current place enables it, and the tool tip becomes the accessible name.
  EXPECT_FALSE(button.isEnabled());
  EXPECT_EQ(button.toolTip(), "No network here, and no previous networks found on this Mac");
  EXPECT_EQ(button.label().title, "Except on");
  EXPECT_EQ(button.label().symbol, "plus");
  EXPECT_FALSE(button.label().lit);
  EXPECT_TRUE(button.label().fills);
  button.setPicker(picker(Proto::Place(std::string("Cafe"), std::nullopt), {}));
  EXPECT_TRUE(button.isEnabled());
  EXPECT_EQ(button.toolTip(), "Add an exception");
}

TEST(AddExceptionButtons, APressPopsTheMenu) {
  testApp();
  QWidget window;
  auto* button = new AddExceptionButton(picker(Proto::Place(std::string("Cafe"), std::nullopt), {}), &window);
  button->resize(button->sizeHint());
  window.resize(200, 100);
  window.show();
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  // popping is true straight after the press. The menu appears later, so QTRY_VERIFY waits for it,
  // and popping is false by then.
  EXPECT_TRUE(button->popping());
  QTRY_VERIFY(button->menu()->shown() != nullptr);
  EXPECT_FALSE(button->popping());
  button->menu()->shown()->close();
}

}  // namespace
