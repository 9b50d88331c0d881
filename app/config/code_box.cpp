/*
 * Sets up a monospaced editor with no wrapping, and reports the user's edits and incoming focus
 * through callbacks. setText marks its own replacement as outside, so textChanged does not pass it
 * on as a user edit. cutLine selects the caret's line before cutting, and both exact Ctrl+X and
 * the context menu's cut action are routed to it.
 */
#include "config/code_box.hpp"

#include "config/editor_text.hpp"
#include "visual/theme.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBlock>

CodeBox::CodeBox(std::function<void(const QString&)> edited, std::function<void()> began,
                 std::function<void(const QString& words)> refused, QWidget* parent)
    : PlainTextBox({EditorText::largest, EditorText::tooLarge, std::move(refused)}, parent),
      edited(std::move(edited)),
      began(std::move(began)) {
  setFont(Theme::mono());
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFrameShape(QFrame::NoFrame);
  indicating = new Scrolling::Indicators(this, ColorScheme::light, {.along = Qt::Vertical | Qt::Horizontal});
  setUndoRedoEnabled(true);
  setTabChangesFocus(false);
  viewport()->setAutoFillBackground(false);
  // A transparent background, with the viewport's autofill off, lets whatever lies beneath show
  // through.
  setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
  document()->setDocumentMargin(4);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!outside && this->edited) this->edited(toPlainText());
  });
}

void CodeBox::setText(const QString& text) {
  if (toPlainText() == text) return;
  outside = true;
  setPlainText(text);
  outside = false;
}

void CodeBox::setInk(const QColor& ink) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Text, ink);
  palette.setColor(QPalette::Base, Qt::transparent);
  setPalette(palette);
  // The caret takes the text's colour.
  setCursorWidth(1);
}

bool CodeBox::canCut() const { return !isReadOnly() && !document()->isEmpty(); }

void CodeBox::cutLine() {
  // When the box is read-only or empty, neither the selection nor the clipboard changes.
  if (!canCut()) return;
  QTextCursor cursor = textCursor();
  if (!cursor.hasSelection()) {
    const QTextBlock block = cursor.block();
    cursor.setPosition(block.position());
    // The line end goes with the line; the last line has none.
    const QTextBlock next = block.next();
    // A block's length counts its separator, so on the last line the minus one stops at its final
    // character.
    cursor.setPosition(next.isValid() ? next.position() : block.position() + block.length() - 1,
                       QTextCursor::KeepAnchor);
    setTextCursor(cursor);
  }
  cut();
}

void CodeBox::keyPressEvent(QKeyEvent* event) {
  // Exactly Ctrl+X: with Shift or another modifier the key is left alone.
  if (event->key() == Qt::Key_X && event->modifiers() == Qt::ControlModifier) {
    cutLine();
    event->accept();
    return;
  }
  PlainTextBox::keyPressEvent(event);
}

void CodeBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = pasteAwareMenu(event->pos());
  for (QAction* action : menu->actions()) {
    if (action->objectName() != QStringLiteral("edit-cut")) continue;
    // Dropping the stock connections keeps the standard cut from also running; the action's
    // enabled state follows canCut instead.
    action->disconnect();
    action->setEnabled(canCut());
    connect(action, &QAction::triggered, this, &CodeBox::cutLine);
  }
  // popup returns at once, so the menu deletes itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void CodeBox::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  if (began) began();
}
