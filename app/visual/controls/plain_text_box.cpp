/*
 * A multi-line plain text box in which pastes, drops and mime inserts all end in take, which
 * replaces the selection only when the result stays within the bound's byte limit, and otherwise
 * calls the host's refused callback. Pastes go through the PasteReader built from that limit and
 * arrive in a callback; drops and other mime inserts take only the plain text that the pasteboard
 * helper yields.
 */
#include "controls/plain_text_box.hpp"

#include "visual/paste_gestures.hpp"
#include "visual/platform.hpp"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>

#include <algorithm>

PlainTextBox::PlainTextBox(Bound bound, QWidget* parent)
    : QPlainTextEdit(parent), bound(std::move(bound)), paster(this, {this->bound.largestBytes, false, {}}) {}

void PlainTextBox::pasteFrom(QClipboard::Mode mode, std::optional<int> at) {
  if (isReadOnly()) return;
  paster.read(
      [this, at](const PasteReader::Pasted& pasted) {
        if (isReadOnly()) return;
        switch (pasted.outcome) {
          case PasteReader::Outcome::text:
            if (at) {
              QTextCursor cursor = textCursor();
              // A document counts one more character than can be a cursor position, so the last
              // valid position is characterCount() − 1.
              cursor.setPosition(std::min(*at, document()->characterCount() - 1));
              setTextCursor(cursor);
            }
            take(pasted.text);
            return;
          case PasteReader::Outcome::tooLarge: refuse(bound.tooLarge); return;
          case PasteReader::Outcome::unread: refuse(PasteReader::unreadable); return;
          case PasteReader::Outcome::none: return;
        }
      },
      mode);
}

QMenu* PlainTextBox::pasteAwareMenu(const QPoint& position) {
  QMenu* menu = createStandardContextMenu(position);
  PasteGestures::routePaste(menu, [this] { pasteFrom(QClipboard::Clipboard); });
  return menu;
}

bool PlainTextBox::canInsertFromMimeData(const QMimeData* source) const {
  // Asked before a drop or to offer Paste: the formats alone, so a large
  // text is read only by what takes it.
  return !isReadOnly() && source && source->hasText();
}

void PlainTextBox::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly()) return;
  const auto text = PlatformPasteboard::plain(source);
  if (!text) return;
  take(*text);
}

void PlainTextBox::keyPressEvent(QKeyEvent* event) {
  if (PasteGestures::isPasteKey(event)) {
    pasteFrom(QClipboard::Clipboard);
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void PlainTextBox::mouseReleaseEvent(QMouseEvent* event) {
  // The selection goes where the middle button was let go, once it has
  // come.
  if (PasteGestures::pastesSelection(event) && !isReadOnly()) {
    pasteFrom(QClipboard::Selection, cursorForPosition(event->position().toPoint()).position());
    event->accept();
    return;
  }
  QPlainTextEdit::mouseReleaseEvent(event);
}

void PlainTextBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = pasteAwareMenu(event->pos());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void PlainTextBox::take(const QString& text) {
  QTextCursor cursor = textCursor();
  const QString all = toPlainText();
  const int from = cursor.selectionStart();
  const int to = cursor.selectionEnd();
  // The text before the selection, the new text and the text after it are measured together, so
  // replacing a large selection can fit where inserting the same text alone would not.
  if (!PasteReader::fits(QStringView(all).first(from), text, QStringView(all).sliced(to), bound.largestBytes)) {
    refuse(bound.tooLarge);
    return;
  }
  cursor.insertText(text);
  setTextCursor(cursor);
  ensureCursorVisible();
}

void PlainTextBox::refuse(const QString& words) {
  // Without a callback a refusal is silent.
  if (bound.refused) bound.refused(words);
}
