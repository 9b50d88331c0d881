// The name box on the offscreen platform: focus reported both ways, the
// end of editing on the next turn only while on screen, and a text cut
// from outside.

#include "tunnels/name_field.hpp"
#include "visual/testing/test_application.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

namespace {

using looptest::testApp;

// A window holding the field and another control to click.
struct ShownField {
  // First, so the application exists before the window.
  QApplication& app = testApp();
  // Builds the window and holds each test until it is active, with the field above a second line
  // edit that a test can click to move focus away. The field gets owner(), whose closures capture
  // this, so a ShownField must stay where it was built and never be copied or moved.
  ShownField() {
    testApp();
    // The layout and both line edits are parented to window, so the window deletes them; field and
    // other are never deleted by hand.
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

  // Makes a fresh Owner on each call, wired to the members below: text is read and written through
  // the first pair, focus through the second, and each end of editing bumps ended. Its placeholder
  // is "wg0" and its ink is black. After a test writes text or focused directly, it passes a new
  // Owner to refresh so that the field sees the change.
  NameField::Owner owner() {
    return NameField::Owner{{[this] { return text; }, [this](QString next) { text = next; }},
                            {[this] { return focused; },
                             [this](bool next) {
                               focused = next;
                               // Counts every write from the field, including one that leaves
                               // focused as it was.
                               ++focusSets;
                             }},
                            "wg0",
                            Qt::black,
                            [this] { ++ended; }};
  }
  // One turn of the event loop.
  void turn() { QApplication::processEvents(); }

  // text and focused mirror what the field has told its owner. A test can also write them directly
  // to play a change made elsewhere.
  QString text;
  bool focused = false;
  int focusSets = 0;
  int ended = 0;
  // Declared after the mirrored fields, so the window and the field inside it are destroyed first
  // and no field closure outlives the text or focused it captures.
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
  // Return clears focus through the owner at once, but the end callback waits for the event loop.
  EXPECT_FALSE(shown.focused);
  EXPECT_EQ(shown.ended, 0);
  shown.turn();
  EXPECT_EQ(shown.ended, 1);
  // A second turn leaves the count at 1, so one Return ends editing exactly once.
  shown.turn();
  EXPECT_EQ(shown.ended, 1);
}

TEST(NameFields, AClickElsewhereWithoutTypingEndsEditing) {
  ShownField shown;
  QTest::mouseClick(shown.field, Qt::LeftButton);
  ASSERT_TRUE(shown.focused);
  // Clicking the other line edit takes focus away, and that ends editing even though nothing was
  // typed.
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
  // Right after refresh the field still holds keyboard focus, because the drop waits for the next
  // turn. The end comes one turn after that, so ended reaches 1 only after the second turn.
  EXPECT_TRUE(shown.field->hasFocus());
  shown.turn();
  EXPECT_FALSE(shown.field->hasFocus());
  shown.turn();
  EXPECT_EQ(shown.ended, 1);
}

TEST(NameFields, FocusSetTrueFromOutsideDoesNotFocusTheField) {
  ShownField shown;
  // Only a click gives the field keyboard focus. An outside write of true, passed in through
  // refresh, does not.
  shown.focused = true;
  shown.field->refresh(shown.owner());
  shown.turn();
  EXPECT_FALSE(shown.field->hasFocus());
}

TEST(NameFields, ClosingTheWindowWhileEditingRunsNoEnd) {
  ShownField shown;
  QTest::mouseClick(shown.field, Qt::LeftButton);
  QTest::keyClicks(shown.field, "Off");
  // Closing hides the window, so although two turns follow, the end callback never runs while the
  // field is off screen.
  shown.window.close();
  shown.turn();
  shown.turn();
  EXPECT_EQ(shown.ended, 0);
}

TEST(NameFields, ATextCutFromOutsideKeepsTheCursorWhereItCan) {
  ShownField shown;
  QTest::mouseClick(shown.field, Qt::LeftButton);
  QTest::keyClicks(shown.field, "abcdef");
  // The cursor sits between "c" and "d". A cut to "abcd" (length 4) leaves position 3 in range, so
  // it stays. A cut to "ab" (length 2) clamps it to 2, the end of the text.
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
  // Only the ink changes here. The Text colour role of the palette follows the new owner, and the
  // field is still drawn without a frame.
  shown.field->refresh(red);
  EXPECT_EQ(shown.field->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_FALSE(shown.field->hasFrame());
}

// A paste takes the first line that holds something, as much of it as the
// name's 128 characters leave room for beside the text that stays, by
// every gesture that pastes (the selection's is in the Xvfb program).
TEST(NameFields, APasteTakesItsFirstLineUpToTheRoomLeftByEveryGesture) {
  // One way of pasting, with the name that failure messages print.
  struct Road {
    const char* name;
    std::function<void(NameField*)> paste;
  };
  const Road roads[] = {
      {"Ctrl+V", [](NameField* field) { QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier); }},
      {"Shift+Insert", [](NameField* field) { QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier); }},
      {"the context menu's Paste",
       [](NameField* field) {
         // A mouse context-menu event at the field's centre opens its menu as a child QMenu, which
         // findChild then locates.
         QContextMenuEvent event(QContextMenuEvent::Mouse, field->rect().center(),
                                 field->mapToGlobal(field->rect().center()));
         QApplication::sendEvent(field, &event);
         QMenu* menu = field->findChild<QMenu*>();
         ASSERT_NE(menu, nullptr);
         QAction* paste = nullptr;
         // The Paste entry is found by its object name "edit-paste". It is enabled only because
         // the clipboard was given text before this gesture runs.
         for (QAction* action : menu->actions())
           if (action->objectName() == "edit-paste") paste = action;
         ASSERT_NE(paste, nullptr);
         EXPECT_TRUE(paste->isEnabled());
         paste->trigger();
         // Closing and deleting the menu here leaves nothing of it behind once this case ends.
         menu->close();
         delete menu;
       }},
  };
  QString long200;
  // long200 cycles through "a" to "z", 200 characters in all, longer than the 128 a name can hold.
  for (int i = 0; i < 200; ++i) long200 += QChar(u'a' + i % 26);
  struct Case {
    const char* what;
    QString typed;
    QString pasted;
    QString shown;
  };
  // Worked rooms: with nothing typed a paste gets all 128 characters. After "Home " (5 characters)
  // it gets 123, giving 128 in total. After 128 typed characters it gets nothing.
  const Case cases[] = {
      {"lines", "", "Home NAS\nOffice\n", "Home NAS"},
      {"a blank line first", "", "\n  \r\nHome NAS\r\nOffice", "Home NAS"},
      {"a long line", "", long200 + "\nmore", long200.left(128)},
      {"a long line after a name", "Home ", long200, "Home " + long200.left(123)},
      {"no room left", long200.left(128), "more", long200.left(128)},
  };
  // Every gesture is tried on every case, 3 × 5 = 15 runs, each in a fresh window so no text
  // carries over.
  for (const Road& road : roads) {
    for (const Case& c : cases) {
      ShownField shown;
      QTest::mouseClick(shown.field, Qt::LeftButton);
      shown.field->insert(c.typed);
      QGuiApplication::clipboard()->setText(c.pasted);
      road.paste(shown.field);
      // Both the widget and the owner's mirror must hold the result, so a paste must reach the
      // owner through its setter. The message names the gesture and the case.
      EXPECT_EQ(shown.field->text(), c.shown) << road.name << ", " << c.what;
      EXPECT_EQ(shown.text, c.shown) << road.name << ", " << c.what;
    }
  }
}

// Six megabytes of lines, which the box once took whole into the window's
// thread: it takes the first line alone.
TEST(NameFields, AHugePasteTakesItsFirstLine) {
  ShownField shown;
  QTest::mouseClick(shown.field, Qt::LeftButton);
  // The clipboard starts with a 9-character line "Home NAS\n". The loop then adds 25-character
  // lines until the size reaches at least 6,000,000, and reserve keeps the string from growing
  // step by step.
  QString huge = QStringLiteral("Home NAS\n");
  const QString line = QStringLiteral("AllowedIPs = 10.0.0.0/24\n");
  huge.reserve(6000000);
  while (huge.size() < 6000000) huge += line;
  QGuiApplication::clipboard()->setText(huge);
  QTest::keyClick(shown.field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(shown.field->text(), "Home NAS");
}

}  // namespace
