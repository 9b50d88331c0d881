// The word boxes as the user meets them: real fields offscreen, driven by
// key and mouse events.

#include "boxes_host.hpp"
#include "passphrase/tone_colours.hpp"
#include "visual/testing/test_application.hpp"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using looptest::testApp;

// SetUp calls testApp() before each test, so it has run before any BoxesHost builds its widgets.
class WordBoxes : public ::testing::Test {
 protected:
  void SetUp() override { testApp(); }
};

// Builds the twelve-entry word list with every box empty except the given indices, which must lie
// in 0..11; for example filled({{3, "zoo"}}) gives "" at 0–2 and 4–11 and "zoo" at 3.
std::vector<std::string> filled(std::initializer_list<std::pair<int, std::string>> entries) {
  std::vector<std::string> words(12);
  for (const auto& [index, word] : entries) words[std::size_t(index)] = word;
  return words;
}

// Capitals are folded as each key arrives, so the field and host.words both hold "abandon". The
// move to the next box only happens after settle(). "act" stays put even though it is a finished
// word.
TEST_F(WordBoxes, TypingFoldsAtOnceAndAFinishedWordMovesOn) {
  BoxesHost host;
  host.focus(0);
  ASSERT_TRUE(host.box(0)->hasFocus());
  QTest::keyClicks(host.box(0), "ABANDON");
  EXPECT_EQ(host.box(0)->text(), "abandon");
  EXPECT_EQ(host.words[0], "abandon");
  // The edge is accent while box 0 still has the focus, because the deferred move has not run yet.
  EXPECT_EQ(host.view->cell(0)->edge(), Theme::accent(ColorScheme::light));
  host.settle();
  EXPECT_EQ(host.focused, 1);
  EXPECT_TRUE(host.box(1)->hasFocus());

  QTest::keyClicks(host.box(1), "act");
  host.settle();
  EXPECT_EQ(host.focused, 1) << "act begins action: no move";
  EXPECT_EQ(host.view->cell(1)->edge(), Theme::accent(ColorScheme::light));
}

// Edges are judged again once the focus leaves. The dead end "xq" gets the bad edge, the
// unfinished "aba" gets warn, and untouched box 3 keeps the plain card edge.
TEST_F(WordBoxes, EdgesAfterLeaving) {
  BoxesHost host;
  host.focus(0);
  QTest::keyClicks(host.box(0), "xq");
  // The ink turns bad at once, while box 0 still holds the focus, before any edge changes.
  EXPECT_EQ(host.box(0)->palette().color(QPalette::Text), Theme::bad(ColorScheme::light));
  QTest::mouseClick(host.box(1), Qt::LeftButton);
  host.settle();
  EXPECT_EQ(host.focused, 1);
  QTest::keyClicks(host.box(1), "aba");
  EXPECT_EQ(host.view->cell(1)->edge(), Theme::accent(ColorScheme::light)) << "focused and partial";
  QTest::mouseClick(host.box(2), Qt::LeftButton);
  host.settle();
  EXPECT_EQ(host.view->cell(0)->edge(), Theme::bad(ColorScheme::light));
  EXPECT_EQ(host.view->cell(1)->edge(), Theme::warn(ColorScheme::light));
  EXPECT_EQ(host.view->cell(3)->edge(), Theme::cardEdge(ColorScheme::light));
}

// Each case uses a fresh host so counts do not carry over. A ninth letter after the eight in
// "abcdefgh", a space, a digit or a hyphen must leave the text, the stored word and the change
// count as they were.
TEST_F(WordBoxes, RefusedKeystrokesLeaveTheBoxAsItWas) {
  struct Case {
    const char* start;
    const char* typed;
  };
  const Case cases[] = {{"abcdefgh", "i"}, {"ab", " "}, {"ab", "1"}, {"ab", "-"}};
  for (const Case& c : cases) {
    BoxesHost host;
    host.focus(2);
    QTest::keyClicks(host.box(2), c.start);
    // The count is read after the starting text is typed, so only the refused keystroke is
    // measured.
    const int changes = host.changes;
    QTest::keyClicks(host.box(2), c.typed);
    EXPECT_EQ(host.box(2)->text(), c.start) << c.typed;
    EXPECT_EQ(host.words[2], c.start) << c.typed;
    EXPECT_EQ(host.changes, changes) << c.typed;
  }
}

// Every road a paste takes, but the selection's (see the Xvfb program).
using Road = std::function<void(BoxesHost&, WordField*, const QString&)>;

// Each road delivers the same text to a box in its own way. The list is a function-local static,
// built on the first call and shared by later ones.
const std::vector<std::pair<const char*, Road>>& roads() {
  static const std::vector<std::pair<const char*, Road>> all = {
      {"Ctrl+V",
       [](BoxesHost&, WordField* box, const QString& text) {
         // The clipboard is filled before the key is sent, so the shortcut pastes this text.
         QGuiApplication::clipboard()->setText(text);
         QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
       }},
      {"Shift+Insert",
       [](BoxesHost&, WordField* box, const QString& text) {
         QGuiApplication::clipboard()->setText(text);
         QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
       }},
      {"the context menu",
       [](BoxesHost&, WordField* box, const QString& text) {
         QGuiApplication::clipboard()->setText(text);
         // The menu is owned here and deleted when the lambda returns. If no action named
         // "edit-paste" exists, ASSERT_NE ends only this lambda, and the test records the failure.
         std::unique_ptr<QMenu> menu(box->pasteAwareMenu());
         QAction* paste = nullptr;
         for (QAction* action : menu->actions())
           if (action->objectName() == "edit-paste") paste = action;
         ASSERT_NE(paste, nullptr);
         paste->trigger();
       }},
      {"a drop",
       [](BoxesHost&, WordField* box, const QString& text) {
         // A drag-enter and then a drop are sent synchronously at the box's centre, in the order a
         // real drag delivers them.
         QMimeData data;
         data.setText(text);
         const QPointF at(box->width() / 2.0, box->height() / 2.0);
         QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QCoreApplication::sendEvent(box, &enter);
         QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QCoreApplication::sendEvent(box, &drop);
       }},
  };
  return all;
}

// Every case runs through every road on a fresh host. In these cases, fewer than twelve words fill
// from the pasted box and drop what runs past box 12, as with five words into box 10 keeping
// three. Twelve or more start at box 0 and keep the first twelve. Focus lands after the last
// filled box, capped at 11.
TEST_F(WordBoxes, PastesSpreadByEveryRoad) {
  struct Case {
    const char* name;
    int box;
    QString text;
    std::vector<std::string> words;
    std::optional<int> focus;
    int changes;
  };
  // The box field is a 0-based index, while the case names count from 1, so "box 4" is index 3.
  const std::vector<Case> cases = {
      {"three words into box 4", 3, "zoo  zone   zero", filled({{3, "zoo"}, {4, "zone"}, {5, "zero"}}), 6, 1},
      {"twelve lines into box 7",
       6,
       "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\n",
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"},
       11,
       1},
      {"fifteen words",
       4,
       "a b c d e f g h i j k l m n o",
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"},
       11,
       1},
      {"five words into box 10", 9, "v w x y z", filled({{9, "v"}, {10, "w"}, {11, "x"}}), 11, 1},
      {"white space alone", 3, " \n\t  ", filled({}), 3, 0},
      {"one word goes in as typed, and moves on", 3, "Abandon", filled({{3, "abandon"}}), 4, 1},
      {"one word the filter refuses", 3, "ab1", filled({}), 3, 0},
  };
  // Four roads times seven cases gives 28 runs. The failure message names the road and the case.
  for (const auto& [road, paste] : roads()) {
    for (const Case& c : cases) {
      BoxesHost host;
      host.focus(c.box);
      paste(host, host.box(c.box), c.text);
      host.settle();
      EXPECT_EQ(host.words, c.words) << road << ": " << c.name;
      EXPECT_EQ(host.focused, c.focus) << road << ": " << c.name;
      EXPECT_EQ(host.changes, c.changes) << road << ": " << c.name;
      if (c.focus) {
        EXPECT_TRUE(host.box(*c.focus)->hasFocus()) << road << ": " << c.name;
      }
      // Each field's visible text must equal the stored word, so the widgets show what host.words
      // holds.
      for (int i = 0; i < 12; ++i)
        EXPECT_EQ(host.box(i)->text().toStdString(), c.words[std::size_t(i)]) << road << ": " << c.name << " box " << i;
    }
  }
}

// Return on a middle box moves to the next box without submitting. Enter on box 11 submits once,
// clears focused and leaves no widget with the focus.
TEST_F(WordBoxes, ReturnMovesOnAndTheLastBoxSubmits) {
  BoxesHost host;
  host.focus(4);
  QTest::keyClick(host.box(4), Qt::Key_Return);
  host.settle();
  EXPECT_EQ(host.focused, 5);
  EXPECT_TRUE(host.box(5)->hasFocus());
  EXPECT_EQ(host.submits, 0);

  host.focus(11);
  ASSERT_TRUE(host.box(11)->hasFocus());
  QTest::keyClick(host.box(11), Qt::Key_Enter);
  host.settle();
  EXPECT_EQ(host.focused, std::nullopt);
  EXPECT_EQ(host.submits, 1);
  EXPECT_EQ(QApplication::focusWidget(), nullptr) << "editing ended";
}

// Tab and Shift-Tab step between boxes 0..11. At either end they hand the focus to host.after or
// host.before, the widgets around the grid.
TEST_F(WordBoxes, TabMovesWithinTheGridAndLeavesItAtItsEnds) {
  BoxesHost host;
  host.focus(2);
  QTest::keyClick(host.box(2), Qt::Key_Tab);
  host.settle();
  EXPECT_EQ(host.focused, 3);
  EXPECT_TRUE(host.box(3)->hasFocus());
  QTest::keyClick(host.box(3), Qt::Key_Backtab, Qt::ShiftModifier);
  host.settle();
  EXPECT_EQ(host.focused, 2);

  host.focus(11);
  QTest::keyClick(host.box(11), Qt::Key_Tab);
  host.settle();
  EXPECT_TRUE(host.after->hasFocus()) << "Tab from the last box follows the window's order";

  host.focus(0);
  ASSERT_TRUE(host.box(0)->hasFocus());
  QTest::keyClick(host.box(0), Qt::Key_Backtab, Qt::ShiftModifier);
  host.settle();
  EXPECT_TRUE(host.before->hasFocus()) << "Shift-Tab from the first box follows the window's order";
}

// A click sets focused through the grid. Clearing focused from outside and refreshing does not
// drop the focus at once. Only after settle() does no widget hold it.
TEST_F(WordBoxes, AClickSetsTheIndexAndNoneFromOutsideEndsEditing) {
  BoxesHost host;
  QTest::mouseClick(host.box(8), Qt::LeftButton);
  host.settle();
  EXPECT_EQ(host.focused, 8);
  EXPECT_TRUE(host.box(8)->hasFocus());
  host.focused = std::nullopt;
  host.view->refresh();
  EXPECT_TRUE(host.box(8)->hasFocus()) << "ending waits for the next turn";
  host.settle();
  EXPECT_FALSE(host.box(8)->hasFocus());
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

// This view shares host.grid but sits outside any window. Asking for box 3 must not give its field
// the focus, and processEvents lets any deferred move run before the check.
TEST_F(WordBoxes, BoxesOutsideAWindowDoNothingWithTheFocus) {
  BoxesHost host;
  WordGridView loose(host.grid, "LOOSE");
  host.focused = 3;
  loose.refresh();
  QCoreApplication::processEvents();
  EXPECT_FALSE(loose.field(3)->hasFocus());
}

// Object names and index() count from 0 ("word-0" to "word-11"), while placeholders count from 1.
// last() holds only for index 11.
TEST_F(WordBoxes, NamedFromWordZero) {
  BoxesHost host;
  for (int i = 0; i < 12; ++i) {
    WordField* found = host.window.findChild<WordField*>(QString("word-%1").arg(i));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->index(), i);
    EXPECT_EQ(found->placeholderText(), QString("word %1").arg(i + 1));
    EXPECT_EQ(found->last(), i == 11);
  }
  EXPECT_TRUE(host.box(0)->inputMethodHints() & Qt::ImhNoPredictiveText);
}

}  // namespace
