// The name box on the offscreen platform: focus reported both ways, the
// end of editing on the next turn only while on screen, and a text cut
// from outside.

#include "tunnels/name_field.hpp"
#include "visual/testing/test_application.hpp"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using looptest::testApp;

// A window holding the field and another control to click.
struct ShownField {
  // First, so the application exists before the window.
  QApplication& app = testApp();
  ShownField() {
    testApp();
    auto* layout = new QVBoxLayout(&window);
    field = new NameField(owner(), &window);
    other = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(other);
    window.resize(300, 100);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  NameField::Owner owner() {
    return NameField::Owner{{[this] { return text; }, [this](QString next) { text = next; }},
                            {[this] { return focused; },
                             [this](bool next) {
                               focused = next;
                               ++focusSets;
                             }},
                            "wg0",
                            Qt::black,
                            [this] { ++ended; }};
  }
  // One turn of the event loop.
  void turn() { QApplication::processEvents(); }

  QString text;
  bool focused = false;
  int focusSets = 0;
  int ended = 0;
  QWidget window;
  NameField* field;
  QLineEdit* other;
};

TEST(NameFields, AClickSetsFocusAndReturnEndsOnceOnTheNextTurn) {
  ShownField shown;
  QTest::mouseClick(shown.field, Qt::LeftButton);
  EXPECT_TRUE(shown.focused);
  QTest::keyClicks(shown.field, "Office");
  EXPECT_EQ(shown.text, "Office");
  QTest::keyClick(shown.field, Qt::Key_Return);
  EXPECT_FALSE(shown.focused);
  EXPECT_EQ(shown.ended, 0);
  shown.turn();
  EXPECT_EQ(shown.ended, 1);
  shown.turn();
  EXPECT_EQ(shown.ended, 1);
}

TEST(NameFields, AClickElsewhereWithoutTypingEndsEditing) {
  ShownField shown;
  QTest::mouseClick(shown.field, Qt::LeftButton);
  ASSERT_TRUE(shown.focused);
  QTest::mouseClick(shown.other, Qt::LeftButton);
  EXPECT_FALSE(shown.focused);
  shown.turn();
  EXPECT_EQ(shown.ended, 1);
}

TEST(NameFields, FocusSetFalseFromOutsideDropsOnTheNextTurnThenEnds) {
  ShownField shown;
  QTest::mouseClick(shown.field, Qt::LeftButton);
  QTest::keyClicks(shown.field, "Off");
  shown.focused = false;
  shown.field->refresh(shown.owner());
  EXPECT_TRUE(shown.field->hasFocus());
  shown.turn();
  EXPECT_FALSE(shown.field->hasFocus());
  shown.turn();
  EXPECT_EQ(shown.ended, 1);
}

TEST(NameFields, FocusSetTrueFromOutsideDoesNotFocusTheField) {
  ShownField shown;
  shown.focused = true;
  shown.field->refresh(shown.owner());
  shown.turn();
  EXPECT_FALSE(shown.field->hasFocus());
}

TEST(NameFields, ClosingTheWindowWhileEditingRunsNoEnd) {
  ShownField shown;
  QTest::mouseClick(shown.field, Qt::LeftButton);
  QTest::keyClicks(shown.field, "Off");
  shown.window.close();
  shown.turn();
  shown.turn();
  EXPECT_EQ(shown.ended, 0);
}

TEST(NameFields, ATextCutFromOutsideKeepsTheCursorWhereItCan) {
  ShownField shown;
  QTest::mouseClick(shown.field, Qt::LeftButton);
  QTest::keyClicks(shown.field, "abcdef");
  shown.field->setCursorPosition(3);
  shown.text = "abcd";
  shown.field->refresh(shown.owner());
  EXPECT_EQ(shown.field->text(), "abcd");
  EXPECT_EQ(shown.field->cursorPosition(), 3);
  shown.text = "ab";
  shown.field->refresh(shown.owner());
  EXPECT_EQ(shown.field->cursorPosition(), 2);
}

TEST(NameFields, ThePlaceholderAndInkFollowTheOwner) {
  ShownField shown;
  EXPECT_EQ(shown.field->placeholderText(), "wg0");
  NameField::Owner red = shown.owner();
  red.ink = Qt::red;
  shown.field->refresh(red);
  EXPECT_EQ(shown.field->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_FALSE(shown.field->hasFrame());
}

}  // namespace
