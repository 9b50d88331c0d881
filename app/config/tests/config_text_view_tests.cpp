// The config editor on the offscreen platform: exact text, whole-line
// clipboard, keys, focus, undo, rail, notes, fades and the placeholder.

#include "config/config_text_view.hpp"
#include "visual/testing/test_application.hpp"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using looptest::testApp;

// A window holding the editor and another field to take the focus.
struct Window {
  // Held first so the QApplication exists before `top` is built. view and other are raw pointers
  // whose widgets are reparented to `top` by the layout, and `top` deletes them.
  QApplication& application = testApp();
  QWidget top;
  ConfigTextView* view;
  QLineEdit* other;
  // Each text the editor reports through setText, in order. A non-empty list means the user made
  // an edit.
  std::vector<QString> written;
  std::vector<QString> refusals;
  int escapes = 0;

  // disk defaults to empty. Tests that pass disk equal to text start with no rail bars, because
  // nothing differs from what is stored.
  explicit Window(const QString& text, const QString& disk = {}, bool hook = false) {
    auto* layout = new QVBoxLayout(&top);
    view = new ConfigTextView(inputs(text, disk), hook);
    other = new QLineEdit();
    layout->addWidget(view);
    layout->addWidget(other);
    top.resize(420, 300);
    top.show();
    QApplication::processEvents();
  }

  // Returns a fresh Inputs each time, so a test can change one field (clashes, tint, text) and
  // hand it back through setInputs.
  ConfigTextView::Inputs inputs(const QString& text, const QString& disk) {
    ConfigTextView::Inputs in;
    in.text = text;
    in.setText = [this](const QString& now) { written.push_back(now); };
    in.disk = disk;
    in.tint = QColor(0x2563EB);
    in.ground = Theme::ground(ColorScheme::light);
    in.placeholder = QStringLiteral("Endpoint = host:port");
    in.escape = [this] { ++escapes; };
    in.refuse = [this](const QString& words) { refusals.push_back(words); };
    return in;
  }

  QTextEdit* editor() const { return view->editor(); }

  // Positions are document positions, in which a CR LF pair or a lone CR counts as one character.
  void caret(int documentPosition) {
    QTextCursor cursor = editor()->textCursor();
    cursor.setPosition(documentPosition);
    editor()->setTextCursor(cursor);
  }
  int caret() const { return editor()->textCursor().position(); }

  // On the offscreen platform the window must be made active, or setFocus leaves the editor
  // without focus.
  void focus() {
    QApplication::setActiveWindow(&top);
    editor()->setFocus();
    QApplication::processEvents();
  }

  // Sends a key press straight to the editor; returns whether it was taken.
  bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    // A QKeyEvent starts out accepted, and an editor that does not handle a key ignores it.
    // isAccepted() therefore reports whether the editor took the key. sendEvent bypasses focus
    // routing.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(editor(), &press);
    return press.isAccepted();
  }
  void type(const QString& text) {
    // Each character is sent as a press with no key code and only text, the way typed input
    // arrives.
    for (QChar c : text) key(0, Qt::NoModifier, QString(c));
  }
};

// Returns empty when the clipboard holds no mime data at all, so a comparison never dereferences
// null.
QString clipboardText() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data ? data->text() : QString();
}

// Whole-line copies add the lineType format. Its presence, not the text, marks clipboard content
// as a line.
bool clipboardHoldsLine() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasFormat(ConfigTextView::lineType);
}

void setClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

// Mixes CR LF, a lone CR, no-break spaces, NEL, line and paragraph separators, a vertical tab, a
// tab, a form feed and a doubled LF. The editor must hand every one back unchanged.
const QString everyBreak =
    u"[Interface]\r\nAddress = 10.0.0.2/32\rDNS\u00A0=\u00A01.1.1.1\u0085"
    u"MTU = 1420\u2028PostUp = a\u000Bb\tc\u2029Table = off\u000C\n\n"_qs;

// Disk equals text, so no rail bar shows at first. Typing "x" at 20 adds one bar, and a Backspace
// brings back the exact text, reports it and clears the bar.
TEST(ConfigTextView, LoadsAndReadsBackEveryBreakByteForByte) {
  Window w(everyBreak, everyBreak);
  EXPECT_EQ(w.view->text(), everyBreak);
  EXPECT_TRUE(w.written.empty()) << "loading is not an edit";
  EXPECT_TRUE(w.view->railBars().empty());

  w.focus();
  w.caret(20);
  w.type("x");
  ASSERT_EQ(w.written.size(), 1u);
  EXPECT_NE(w.view->text(), everyBreak);
  EXPECT_EQ(w.view->railBars().size(), 1u);
  w.key(Qt::Key_Backspace);
  EXPECT_EQ(w.view->text(), everyBreak);
  EXPECT_EQ(w.written.back(), everyBreak);
  EXPECT_TRUE(w.view->railBars().empty());
}

// Eighty stanzas give enough height to scroll. A Ctrl+Z straight after loading must leave the text
// alone, because colouring is not an undo step.
TEST(ConfigTextView, ColouringAddsNoUndoStepAndMovesNothing) {
  QString tall;
  for (int i = 0; i < 80; ++i) tall += QStringLiteral("[Interface]\nPublicKey = k%1\n").arg(i);
  Window w(tall, tall);
  w.focus();
  w.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.view->text(), tall);
  EXPECT_TRUE(w.written.empty());

  QTextCursor cursor = w.editor()->textCursor();
  cursor.setPosition(30);
  cursor.setPosition(40, QTextCursor::KeepAnchor);
  w.editor()->setTextCursor(cursor);
  w.editor()->verticalScrollBar()->setValue(120);
  auto in = w.inputs(tall, tall);
  in.clashes = {{"k3", "clash"}};
  in.tint = Qt::darkGreen;
  // Only the clashes and tint change here. The selection from 30 to 40, the scroll value of 120
  // and the list of edits must all survive the repaint.
  w.view->setInputs(in);
  EXPECT_EQ(w.editor()->textCursor().anchor(), 30);
  EXPECT_EQ(w.editor()->textCursor().position(), 40);
  EXPECT_EQ(w.editor()->verticalScrollBar()->value(), 120);
  EXPECT_TRUE(w.written.empty());
}

// "[Peer]\n" takes 7 positions and "Endpoint = " takes 11, so caret 18 sits before "a" and typing
// "bc" gives "bca:1". A single undo removes both characters and their rail bar, and redo puts them
// back.
TEST(ConfigTextView, OneUndoRemovesTheTypingAndItsBar) {
  const QString text = "[Peer]\nEndpoint = a:1\n";
  Window w(text, text);
  w.focus();
  w.caret(18);
  w.type("bc");
  EXPECT_EQ(w.view->text(), "[Peer]\nEndpoint = bca:1\n");
  EXPECT_EQ(w.view->railBars().size(), 1u);
  w.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.view->text(), text);
  EXPECT_EQ(w.written.back(), text);
  EXPECT_TRUE(w.view->railBars().empty());
  EXPECT_EQ(w.caret(), 18) << "the caret goes back to where the typing began";
  w.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w.view->text(), "[Peer]\nEndpoint = bca:1\n");
}

// Block 4 is "Endpoint = a:1" (blocks 0 to 3 are "[Interface]", "Address", the blank line and
// "[Peer]"). Its start plus 11 puts the caret after "Endpoint = ". The bar must line up with that
// line even though the file uses CR LF.
TEST(ConfigTextView, RailBarSitsBesideTheEditedLineOfACrLfFile) {
  const QString text = "[Interface]\r\nAddress = 10.0.0.2/32\r\n\r\n[Peer]\r\nEndpoint = a:1\r\n";
  Window w(text, text);
  w.focus();
  const QTextBlock endpoint = w.editor()->document()->findBlockByNumber(4);
  w.caret(endpoint.position() + 11);
  w.type("b");
  const std::vector<QRectF> bars = w.view->railBars();
  ASSERT_EQ(bars.size(), 1u);
  const QRect line = w.editor()->cursorRect();
  EXPECT_NEAR(bars[0].center().y(), line.center().y(), 2);
  EXPECT_DOUBLE_EQ(bars[0].left(), 6.5);
  EXPECT_DOUBLE_EQ(bars[0].width(), ConfigTextView::railWidth);
}

// Caret 15 is inside the Address line, which runs from 12 to 33 with its LF. With no selection,
// Ctrl+C copies that whole 22-character line and marks it as a line.
TEST(ConfigTextView, WholeLineCopyCutAndPaste) {
  const QString text = "[Interface]\nAddress = 10.0.0.2/32\nDNS = 1.1.1.1";
  Window w(text);
  w.focus();
  w.caret(15);
  EXPECT_TRUE(w.key(Qt::Key_C, Qt::ControlModifier));
  EXPECT_EQ(clipboardText(), "Address = 10.0.0.2/32\n");
  EXPECT_TRUE(clipboardHoldsLine());
  EXPECT_EQ(w.view->text(), text);

  w.key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(w.view->text(), "[Interface]\nDNS = 1.1.1.1");
  // The cut removes positions 12 to 33, so the DNS line moves up to start at 12.
  EXPECT_EQ(w.caret(), 12) << "the caret is left at the start of the next line";
  EXPECT_EQ(clipboardText(), "Address = 10.0.0.2/32\n");

  // Pasted with the caret inside "DNS": above that line, caret stays on it.
  w.caret(14);
  w.key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(w.view->text(), text);
  // The line goes in at 12, above "DNS". 12 + 22 = 34, and that is where the DNS line now starts
  // and the caret ends.
  EXPECT_EQ(w.caret(), 34);

  // The last line has no break; pasted back it gets one.
  w.caret(40);
  w.view->copy();
  EXPECT_EQ(clipboardText(), "DNS = 1.1.1.1");
  w.caret(0);
  w.view->paste();
  EXPECT_EQ(w.view->text(), "DNS = 1.1.1.1\n" + text);
  EXPECT_EQ(w.caret(), 14);
}

// A paste that would take the text past what the editor holds is refused
// whole, at once, with the words; one up to it is taken.
TEST(ConfigTextView, APastePastItsBoundIsRefusedWhole) {
  const QString text = "[Interface]\nAddress = 10.0.0.2/32\n";
  Window w(text, text);
  w.focus();
  w.caret(12);
  const QString line = "AllowedIPs = 10.0.0.0/24\n";
  // text is 12 + 22 = 34 characters, so room is largest minus 34.
  const qsizetype room = EditorText::largest - text.size();
  struct Case {
    const char* what;
    QString pasted;
    bool line;
  };
  // The third case carries exactly room characters. Because it is marked as a line and has no
  // final break, the paste adds an LF, which makes it one character too many.
  const Case refused[] = {
      {"six megabytes", line.repeated(int((6 << 20) / line.size())), false},
      {"one byte past the bound", QString(room + 1, u'x'), false},
      {"a whole line one past", QString(room, u'x'), true},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    // The clipboard takes ownership of the QMimeData handed to setMimeData, so it is never deleted
    // here.
    auto* data = new QMimeData();
    data->setText(c.pasted);
    if (c.line) data->setData(ConfigTextView::lineType, {});
    QGuiApplication::clipboard()->setMimeData(data);
    w.refusals.clear();
    // A refused paste still counts as a handled key, so Ctrl+V is accepted even though nothing
    // goes in.
    EXPECT_TRUE(w.key(Qt::Key_V, Qt::ControlModifier));
    EXPECT_EQ(w.view->text(), text);
    EXPECT_TRUE(w.written.empty());
    EXPECT_EQ(w.refusals, std::vector<QString>{EditorText::tooLarge});
    // Three blocks means the two lines plus the empty block after the final LF, so no stray break
    // was added.
    EXPECT_EQ(w.editor()->document()->blockCount(), 3);
  }
  EXPECT_EQ(EditorText::tooLarge, "That paste would make the config larger than 128 KiB");

  // Up to the bound, in place of a selection, it goes in.
  QTextCursor all = w.editor()->textCursor();
  all.select(QTextCursor::Document);
  w.editor()->setTextCursor(all);
  // Each line is 25 characters. The whole document is selected and replaced, so the full bound is
  // available, and floor(largest / 25) lines always fit.
  const QString fits = line.repeated(int(EditorText::largest / line.size()));
  setClipboard(fits);
  w.refusals.clear();
  w.key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(w.view->text(), fits);
  EXPECT_TRUE(w.refusals.empty());
  EXPECT_EQ(w.written.back(), fits);
}

// Colours are worked out only where an edit reaches, so after any edit
// every block must look as it does in an editor freshly given the text.
TEST(ConfigTextView, ColoursAfterEditsAreThoseOfAFreshLoad) {
  // The text is 129 characters long. For example, positions 49 to 52 are "Foo" in "[Foo]", 59 is
  // the "x" in "A = {x}", and 25 is the LF that ends "PublicKey = a".
  const QString text =
      "[Interface]\nPublicKey = a\nAddress = 10.0.0.2/32\n[Foo]\nA = {x}\n[Bar]\n"
      "[foo]\nSaveConfig = true\n[Peer]\nPublicKey = b\nPostUp = sudo x\n";
  struct Case {
    const char* what;
    int from, to;  // document positions replaced
    QString with;
  };
  const Case cases[] = {
      {"typing in a value", 59, 59, "y"},
      {"a section renamed", 49, 52, "Baz"},
      {"the interface header commented out", 0, 0, "# "},
      {"a header above the interface's key", 12, 12, "[Peer]\n"},
      {"a paste of lines over three", 26, 62, "[Interface]\nPublicKey = c\n\nTable = off\n[Peer]\n"},
      {"everything but the first line", 12, 129, ""},
      {"a break joining two lines", 25, 26, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window w(text, text, false);
    auto in = w.inputs(text, text);
    in.clashes = {{"10.0.0.2", "clash"}};
    w.view->setInputs(in);
    w.focus();
    QTextCursor cursor = w.editor()->textCursor();
    cursor.setPosition(c.from);
    // The last valid document position is characterCount() minus 1, so the end of a range is
    // clamped to it. With this text that is 129, the end of the last case.
    cursor.setPosition(std::min(c.to, w.editor()->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    w.editor()->setTextCursor(cursor);
    setClipboard(c.with);
    // An empty replacement deletes the selection with Delete. Any other replacement is pasted over
    // it.
    if (c.with.isEmpty()) {
      w.key(Qt::Key_Delete);
    } else {
      w.key(Qt::Key_V, Qt::ControlModifier);
    }
    QApplication::processEvents();
    // An update that changes only the clashes paints nothing; a load does.
    QTextDocument* ours = w.editor()->document();
    ConfigTextView::Inputs withClash = w.inputs(w.view->text(), text);
    withClash.clashes = in.clashes;
    // The reference editor loads the edited text with the same clashes from scratch. It has no
    // parent, so it is deleted by hand at the end of each case.
    auto* reference = new ConfigTextView(withClash);
    reference->resize(420, 200);
    QTextDocument* theirs = reference->editor()->document();
    ASSERT_EQ(ours->blockCount(), theirs->blockCount());
    for (int i = 0; i < ours->blockCount(); ++i) {
      const QTextBlock a = ours->findBlockByNumber(i), b = theirs->findBlockByNumber(i);
      EXPECT_EQ(a.text(), b.text());
      // Both the character formats and the block top margins must match, because the top margins
      // hold the gaps drawn for notes.
      EXPECT_TRUE(a.layout()->formats() == b.layout()->formats()) << "block " << i << ": " << a.text().toStdString();
      EXPECT_EQ(a.blockFormat().topMargin(), b.blockFormat().topMargin()) << "block " << i;
    }
    EXPECT_EQ(ours->rootFrame()->frameFormat().topMargin(), theirs->rootFrame()->frameFormat().topMargin());
    EXPECT_EQ(w.view->drawnNotes().size(), reference->drawnNotes().size());
    delete reference;
  }
}

// In "a\nbcd\n", positions 3 to 5 select "cd" inside the second line, which starts at 2. The
// pasted line goes in at 2 as "x\n", and the selection is dropped. The caret returns to the start
// of "bcd", now at 4.
TEST(ConfigTextView, PastingALineLeavesTheSelectionInPlace) {
  Window w("a\nbcd\n");
  w.focus();
  QTextCursor cursor = w.editor()->textCursor();
  cursor.setPosition(3);
  cursor.setPosition(5, QTextCursor::KeepAnchor);
  w.editor()->setTextCursor(cursor);
  auto* line = new QMimeData();
  line->setText("x");
  line->setData(ConfigTextView::lineType, {});
  QGuiApplication::clipboard()->setMimeData(line);
  w.view->paste();
  EXPECT_EQ(w.view->text(), "a\nx\nbcd\n");
  EXPECT_FALSE(w.editor()->textCursor().hasSelection());
  EXPECT_EQ(w.caret(), 4);
}

// The cut line keeps its own CR LF on the clipboard. Pasted at 0, it brings that terminator along,
// so no lone LF enters a CR LF file.
TEST(ConfigTextView, WholeLineCutOfACrLfFileKeepsTheOtherTerminators) {
  const QString text = "[Peer]\r\nA = 1\r\nB = 2\r\n";
  Window w(text);
  w.focus();
  w.caret(8);  // inside "A = 1" (document positions count CR LF as one)
  w.view->cut();
  EXPECT_EQ(clipboardText(), "A = 1\r\n");
  EXPECT_EQ(w.view->text(), "[Peer]\r\nB = 2\r\n");
  w.caret(0);
  w.view->paste();
  EXPECT_EQ(w.view->text(), "A = 1\r\n[Peer]\r\nB = 2\r\n");
}

// For empty text, and for the empty block after "a\n", the caret's line has no characters. Copy
// and cut must then leave the clipboard and the text untouched.
TEST(ConfigTextView, EmptyLineRangeLeavesTextAndClipboardAlone) {
  for (const QString& text : {QString(), QStringLiteral("a\n")}) {
    Window w(text);
    w.focus();
    w.caret(int(w.editor()->document()->characterCount()) - 1);
    setClipboard("untouched");
    w.view->copy();
    w.view->cut();
    EXPECT_EQ(clipboardText(), "untouched") << text.toStdString();
    EXPECT_EQ(w.view->text(), text);
  }
}

// Here "\r\n" is one position, so 1 to 6 covers the no-break space, "b", the CR LF, "c" and the
// line separator. The copy holds them exactly and carries no line mark.
TEST(ConfigTextView, SelectionCopiesExactlyAndPlainPastesKeepTerminators) {
  const QString text = u"a\u00A0b\r\nc\u2028d"_qs;
  Window w(text);
  w.focus();
  QTextCursor cursor = w.editor()->textCursor();
  cursor.setPosition(1);
  cursor.setPosition(6, QTextCursor::KeepAnchor);
  w.editor()->setTextCursor(cursor);
  w.key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboardText(), u"\u00A0b\r\nc\u2028"_qs);
  EXPECT_FALSE(clipboardHoldsLine());

  setClipboard("x\r\ny\rz");
  w.caret(0);
  w.view->paste();
  EXPECT_EQ(w.view->text(), "x\r\ny\rz" + text);
  // A plain paste is not a line, so it goes in at the caret. "x", CR LF, "y", CR and "z" take five
  // positions, which leaves the caret at 5.
  EXPECT_EQ(w.caret(), 5);
}

// Caret 7 is on "b = 2". The menu's Copy and Cut must use the same whole-line behaviour as the
// keys, line mark included.
TEST(ConfigTextView, ContextMenuCopyAndCutAreTheEditorsOwn) {
  Window w("a = 1\nb = 2\n");
  w.focus();
  w.caret(7);
  std::unique_ptr<QMenu> menu = w.view->contextMenu(QPoint(20, 20));
  QAction* copy = menu->findChild<QAction*>("edit-copy");
  QAction* cut = menu->findChild<QAction*>("edit-cut");
  ASSERT_TRUE(copy && cut);
  EXPECT_TRUE(copy->isEnabled());
  EXPECT_TRUE(cut->isEnabled());
  copy->trigger();
  EXPECT_EQ(clipboardText(), "b = 2\n");
  EXPECT_TRUE(clipboardHoldsLine());
  cut->trigger();
  EXPECT_EQ(w.view->text(), "a = 1\n");
}

// A key the editor does not take comes back unaccepted, so other handlers can use Ctrl+Shift+X and
// Ctrl+Alt+X.
TEST(ConfigTextView, ShiftAndAltCutKeysPassThrough) {
  Window w("a = 1\n");
  w.focus();
  w.caret(2);
  setClipboard("untouched");
  EXPECT_FALSE(w.key(Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_FALSE(w.key(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier));
  EXPECT_EQ(w.view->text(), "a = 1\n");
  EXPECT_EQ(clipboardText(), "untouched");
  // Another binding of Cut works like Ctrl+X.
  EXPECT_TRUE(w.key(Qt::Key_Delete, Qt::ShiftModifier));
  // With no selection, Shift+Delete takes the caret's whole line "a = 1\n", which is the only
  // line, and leaves the text empty.
  EXPECT_EQ(w.view->text(), "");
}

TEST(ConfigTextView, EscapeCallsEscapeOnceAndGoesNoFurther) {
  Window w("a");
  w.focus();
  // Accepting the key keeps Escape from travelling on to parent widgets after the callback runs.
  EXPECT_TRUE(w.key(Qt::Key_Escape));
  EXPECT_EQ(w.escapes, 1);
}

// While the editor has focus, text that arrives from outside is held back so it cannot overwrite
// the user's typing. The next setInputs after focus moves to `other` applies it, and that load
// reports no edit.
TEST(ConfigTextView, OutsideTextWaitsUntilFocusLeaves) {
  Window w("old");
  w.focus();
  w.view->setInputs(w.inputs("new", {}));
  EXPECT_EQ(w.view->text(), "old");
  w.other->setFocus();
  QApplication::processEvents();
  w.view->setInputs(w.inputs("new", {}));
  EXPECT_EQ(w.view->text(), "new");
  EXPECT_TRUE(w.written.empty());
}

// Whether any pixel of the view's picture in `area` is not clear.
bool inked(ConfigTextView& view, const QRect& area) {
  // The view is rendered onto a clear image. Any pixel with non-zero alpha in `area` means
  // something was drawn there. Setting CONFIG_TEST_PICTURES saves the picture for inspection.
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  if (qEnvironmentVariableIsSet("CONFIG_TEST_PICTURES"))
    image.save(qEnvironmentVariable("CONFIG_TEST_PICTURES") + "/inked.png");
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (qAlpha(image.pixel(x, y)) != 0) return true;
    }
  }
  return false;
}

TEST(ConfigTextView, PlaceholderShowsOnlyWhileEmpty) {
  Window w("");
  // The third character on, where one typed character never reaches.
  const QRect laterCharacters(16 + 30, 8, 60, 12);
  // Empty text shows the placeholder, which reaches this area. One typed "x" removes the
  // placeholder and does not reach the area itself.
  EXPECT_TRUE(inked(*w.view, laterCharacters));
  w.focus();
  w.type("x");
  EXPECT_FALSE(inked(*w.view, laterCharacters));
}

// Two notes are drawn: the reference note above "PublicKey = abc" and the unsupported note above
// SaveConfig. Block 1 gets a top margin of noteHeight to make room for its note, and block 0 gets
// none.
TEST(ConfigTextView, NotesSitInTheGapAboveMarkedLines) {
  const QString text = "[Interface]\nPublicKey = abc\nSaveConfig = true\n";
  Window w(text);
  const std::vector<ConfigTextView::DrawnNote> notes = w.view->drawnNotes();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].text, Syntax::referenceNote);
  EXPECT_EQ(notes[1].text, "# SaveConfig Not Supported");
  const QTextBlock publicKey = w.editor()->document()->findBlockByNumber(1);
  EXPECT_EQ(publicKey.blockFormat().topMargin(), Syntax::noteHeight);
  EXPECT_EQ(w.editor()->document()->findBlockByNumber(0).blockFormat().topMargin(), 0);
  QTextCursor cursor(publicKey);
  const QRect line = w.editor()->cursorRect(cursor);
  // The note's top sits noteHeight above its line's top, plus 1, within 1.5 pixels, and it starts
  // at the text inset.
  EXPECT_NEAR(notes[0].at.y(), line.top() - Syntax::noteHeight + 1, 1.5);
  EXPECT_DOUBLE_EQ(notes[0].at.x(), ConfigTextView::insetX);
}

// In hook mode only the sudo line gets a note. The "[Peer]" header and the comment line get none.
TEST(ConfigTextView, HookModeMarksOnlySudoLines) {
  Window w("[Peer]\nsudo -n true\n# x\n", {}, true);
  const std::vector<ConfigTextView::DrawnNote> notes = w.view->drawnNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].text, Syntax::sudoNote);
}

// A note over the first line still lies whole inside the editor, under the
// text's top inset, and the line sits under its note.
TEST(ConfigTextView, TheFirstLinesNoteLiesInsideTheEditor) {
  Window w("sudo -n true\n", {}, true);
  const std::vector<ConfigTextView::DrawnNote> notes = w.view->drawnNotes();
  ASSERT_EQ(notes.size(), 1u);
  // Maps the viewport's origin into the view's coordinates, because notes are placed in view
  // coordinates.
  const QPointF viewport = w.editor()->viewport()->mapTo(w.view, QPoint(0, 0));
  EXPECT_GE(notes[0].at.y(), viewport.y() + ConfigTextView::insetY - 1);
  const QRect line = w.editor()->cursorRect(QTextCursor(w.editor()->document()->firstBlock()));
  EXPECT_NEAR(notes[0].at.y(), viewport.y() + line.top() - Syntax::noteHeight + 1, 1.5);
}

TEST(ConfigTextView, FadesFollowSidewaysScrolling) {
  // A line of 306 characters is far wider than the 420-wide window, so the horizontal range is
  // non-zero.
  Window w("Key = " + QString(300, 'v') + "\n");
  QScrollBar* bar = w.editor()->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // At the left end only the trailing fade shows. In the middle both fades show, and at the far
  // right only the leading fade shows.
  EXPECT_FALSE(w.view->leadShown());
  EXPECT_TRUE(w.view->trailShown());
  bar->setValue(bar->maximum() / 2);
  EXPECT_TRUE(w.view->leadShown());
  EXPECT_TRUE(w.view->trailShown());
  bar->setValue(bar->maximum());
  EXPECT_TRUE(w.view->leadShown());
  EXPECT_FALSE(w.view->trailShown());

  // Clicks under the rail and the fades reach the text.
  bar->setValue(bar->maximum() / 2);
  // The points at x 7 and 2 and at five pixels from the right edge lie under the rail and the
  // fades. childAt must still return the viewport, so those overlays never take clicks.
  for (QPoint at : {QPoint(7, 12), QPoint(2, 12), QPoint(w.view->width() - 5, 12)}) {
    EXPECT_EQ(w.view->childAt(at), w.editor()->viewport()) << at.x();
  }

  // The wheel still scrolls sideways with no scroll bar shown.
  bar->setValue(0);
  // An angle delta of -120 on the x axis with no pixel delta is one horizontal wheel notch. It
  // must still scroll the line even though no scroll bar is visible.
  QWheelEvent wheel(QPointF(50, 20), w.editor()->viewport()->mapToGlobal(QPointF(50, 20)), QPoint(), QPoint(-120, 0),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w.editor()->viewport(), &wheel);
  EXPECT_GT(bar->value(), 0);
}

}  // namespace
