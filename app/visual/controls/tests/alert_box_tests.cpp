// The app's one alert on the offscreen platform: its column fits a
// sentence, the title stands above the text, and a destructive alert
// answers Return and Escape with its cancel button.

#include "controls/alert_box.hpp"

#include "app.hpp"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(AlertLayout, TheColumnFitsASentenceWithinTheScreen) {
  const struct {
    const char* name;
    double average;
    int screen;
    int width;
  } cases[] = {
      {"fifty characters of an ordinary font", 7, 1280, 350},
      {"a tiny font still gets a line", 3, 1280, 280},
      {"a huge font stops short of a banner", 14, 1920, 440},
      {"a narrow screen keeps its edges", 7, 400, 280},
      {"a screen narrower than the margins", 7, 100, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(AlertLayout::textWidth(c.average, c.screen), c.width) << c.name;
}

TEST(AlertBox, ATitleLineAboveItsTextInAColumnAsWideAsASentence) {
  testApp();
  AlertBox box(QStringLiteral("You\u2019re up to date."), QStringLiteral("Bramblecot 1.0 is the newest version."));
  box.add(QStringLiteral("OK"), AlertBox::Role::plain);
  box.setAttribute(Qt::WA_DontShowOnScreen);
  box.show();
  auto* title = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
  ASSERT_TRUE(title && text);
  const int column = AlertLayout::textWidth(box.fontMetrics().averageCharWidth(),
                                            box.screen()->availableGeometry().width());
  EXPECT_GE(text->width(), column) << "not the 149 px of a bare message box";
  EXPECT_GE(title->width(), column);
  EXPECT_TRUE(title->font().bold());
  EXPECT_FALSE(text->font().bold());
  EXPECT_GE(text->geometry().top(), title->geometry().bottom()) << "the text stands under its title";
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
  EXPECT_EQ(box.text(), QStringLiteral("You\u2019re up to date."));
}

TEST(AlertBox, ReturnAndEscapeInADestructiveAlertPressCancel) {
  testApp();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    AlertBox box(QStringLiteral("Remove ABC from this Mac?"), QStringLiteral("This Mac forgets its copy."));
    QPushButton* cancel = box.add(QStringLiteral("Cancel"), AlertBox::Role::cancel);
    QPushButton* remove = box.add(QStringLiteral("Remove"), AlertBox::Role::destructive);
    box.setAttribute(Qt::WA_DontShowOnScreen);
    box.open();
    EXPECT_EQ(box.defaultButton(), cancel);
    EXPECT_FALSE(remove->autoDefault()) << "focus on Remove must not make it the default";
    QTest::keyClick(&box, key);
    EXPECT_EQ(box.clickedButton(), cancel) << key;
    EXPECT_FALSE(box.isVisible());
  }
}

TEST(AlertBox, WithoutADestructiveButtonTheFirstAddedIsTheDefault) {
  testApp();
  AlertBox box(QStringLiteral("Bramblecot 2.0 is available."), QString());
  QPushButton* first = box.add(QStringLiteral("Download and Install"), AlertBox::Role::plain);
  box.add(QStringLiteral("Not Now"), AlertBox::Role::plain);
  box.setAttribute(Qt::WA_DontShowOnScreen);
  box.open();
  EXPECT_EQ(box.defaultButton(), first);
  QTest::keyClick(&box, Qt::Key_Return);
  EXPECT_EQ(box.clickedButton(), first);
}

}  // namespace
