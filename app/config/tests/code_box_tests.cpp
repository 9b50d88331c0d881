// The draft card's text box: the line cut, its menu state, and outside text.

#include "config/code_box.hpp"
#include "config/editor_text.hpp"
#include "visual/testing/test_application.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using looptest::testApp;

// Wraps one CodeBox for a test. The first callback records each text the box reports as an edit,
// the third records each refusal, and the second is left empty. testApp() is the first member, so
// a QApplication exists before the box is built.
struct Box {
  QApplication& application = testApp();
  std::vector<QString> edits;
  std::vector<QString> refusals;
  CodeBox box{[this](const QString& text) { edits.push_back(text); },
              {},
              [this](const QString& words) { refusals.push_back(words); }};

  // The text is set before the box is shown, and the tests rely on this first setText recording no
  // edit.
  explicit Box(const QString& text) {
    box.setText(text);
    box.resize(300, 200);
    box.show();
  }
  // setPosition with the default move mode drops any selection, so the caret ends alone at
  // `position`.
  void caretAt(int position) {
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(position);
    box.setTextCursor(cursor);
  }
};

// In "one\ntwo\nthree", caret 5 falls inside "two" (positions 4 to 6), so "two\n" is cut. Caret 10
// falls inside "three", the last line, which has no LF, so only "three" leaves and "one\ntwo\n"
// stays. In "one\n\nthree", caret 4 sits on the empty line, so just its "\n" is taken.
TEST(CodeBox, CutWithNothingSelectedTakesTheCaretsLine) {
  const struct {
    QString text;
    int caret;
    QString left, cut;
  } cases[] = {
      {"one\ntwo\nthree", 5, "one\nthree", "two\n"},
      {"one\ntwo\nthree", 0, "two\nthree", "one\n"},
      {"one\ntwo\nthree", 10, "one\ntwo\n", "three"},  // the last line has no line end
      {"one\n\nthree", 4, "one\nthree", "\n"},
  };
  for (const auto& c : cases) {
    Box b(c.text);
    b.caretAt(c.caret);
    QTest::keyClick(&b.box, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(b.box.toPlainText(), c.left) << c.text.toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), c.cut);
    ASSERT_FALSE(b.edits.empty());
    // The edit callback must see the text as it stands after the cut, not before.
    EXPECT_EQ(b.edits.back(), c.left);
  }
}

// Anchor 1 to position 3 covers "ne". A live selection is cut as it is, not widened to whole
// lines.
TEST(CodeBox, ASelectionIsCutAsItStands) {
  Box b("one\ntwo");
  QTextCursor cursor = b.box.textCursor();
  cursor.setPosition(1);
  cursor.setPosition(3, QTextCursor::KeepAnchor);
  b.box.setTextCursor(cursor);
  b.box.cutLine();
  EXPECT_EQ(b.box.toPlainText(), "o\ntwo");
  EXPECT_EQ(QApplication::clipboard()->text(), "ne");
}

// Only plain Ctrl+X counts as the line cut, so the text must stay whole.
TEST(CodeBox, ControlShiftXIsNotTaken) {
  Box b("one\ntwo");
  b.caretAt(1);
  QTest::keyClick(&b.box, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(b.box.toPlainText(), "one\ntwo");
}

// An empty box offers no cut, and a direct cutLine() on it reports no edit.
TEST(CodeBox, CutIsOfferedOnlyWithText) {
  Box empty("");
  EXPECT_FALSE(empty.box.canCut());
  empty.box.cutLine();
  EXPECT_TRUE(empty.edits.empty());
  Box filled("x");
  EXPECT_TRUE(filled.box.canCut());
}

// Setting the same text again keeps the caret at 5 and reports nothing. A different text replaces
// the contents, still with no edit, and only the typed "!" reports one.
TEST(CodeBox, OutsideTextReplacesTheBoxOnlyWhenItDiffers) {
  Box b("one\ntwo");
  b.caretAt(5);
  b.box.setText("one\ntwo");
  EXPECT_EQ(b.box.textCursor().position(), 5);
  EXPECT_TRUE(b.edits.empty());
  b.box.setText("three");
  EXPECT_EQ(b.box.toPlainText(), "three");
  EXPECT_TRUE(b.edits.empty()) << "outside text is not an edit";
  QTest::keyClicks(&b.box, "!");
  ASSERT_EQ(b.edits.size(), 1u);
}

// A 400-character line must stay one visual line, which NoWrap alone guarantees.
TEST(CodeBox, LinesNeverWrap) {
  Box b(QString(400, 'x'));
  EXPECT_EQ(b.box.lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(b.box.document()->lineCount(), 1);
}

// A paste by any gesture is taken while the text stays within what a
// config editor holds, else refused whole, the box's host told.
TEST(CodeBox, APasteIsTakenWithinTheBoundAndRefusedWholePastIt) {
  // "[Interface]\n" is 12 characters, so room is largest minus 12. A paste of room characters
  // lands exactly on the bound, and one more character is refused.
  const QString start = "[Interface]\n";
  const qsizetype room = EditorText::largest - start.size();
  const std::pair<const char*, std::function<void(CodeBox&)>> roads[] = {
      {"Ctrl+V", [](CodeBox& box) { QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier); }},
      {"Shift+Insert", [](CodeBox& box) { QTest::keyClick(&box, Qt::Key_Insert, Qt::ShiftModifier); }},
      {"the context menu's Paste",
       [](CodeBox& box) {
         // The menu comes back owned, so unique_ptr frees it. Its Paste action is found by
         // objectName and not by its label.
         std::unique_ptr<QMenu> menu(box.pasteAwareMenu(QPoint(5, 5)));
         QAction* paste = nullptr;
         for (QAction* action : menu->actions())
           if (action->objectName() == "edit-paste") paste = action;
         ASSERT_NE(paste, nullptr);
         paste->trigger();
       }},
  };
  // Each paste gesture gets fresh boxes, so neither the fitting paste nor the refused one carries
  // state into the other.
  for (const auto& [name, paste] : roads) {
    Box fits(start);
    fits.caretAt(int(start.size()));
    QApplication::clipboard()->setText(QString(room, u'x'));
    paste(fits.box);
    EXPECT_EQ(fits.box.toPlainText().size(), EditorText::largest) << name;
    EXPECT_TRUE(fits.refusals.empty()) << name;

    Box past(start);
    past.caretAt(int(start.size()));
    QApplication::clipboard()->setText(QString(room, u'x') + u"\u00e9"_qs);
    paste(past.box);
    EXPECT_EQ(past.box.toPlainText(), start) << name;
    EXPECT_EQ(past.refusals, std::vector<QString>{EditorText::tooLarge}) << name;
    EXPECT_TRUE(past.edits.empty()) << name;
  }
}

}  // namespace
