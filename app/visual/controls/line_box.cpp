/*
 * A one-line text box whose paste gestures are each turned into a call to pasteFrom, which hands a
 * callback to the PasteReader built from the box's Ask and passes what comes back to the
 * subclass's takePasted. Paste keys, the middle button's release over the box and the hand-built
 * context menu's Paste all end there, while every other key and click goes to QLineEdit unchanged.
 */
#include "controls/line_box.hpp"

#include "visual/paste_gestures.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace {

// A menu item's words, as the standard menu words them, with the key hint
// Qt adds after a tab.
QString item(const char* source, QKeySequence::StandardKey key) {
  // Translated in the QLineEdit context so the words match Qt's own menu; a key with no native
  // text, as Delete's UnknownKey here, gets no tab and no hint.
  const QString words = QCoreApplication::translate("QLineEdit", source);
  const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
  return keys.isEmpty() ? words : words + u'\t' + keys;
}

}  // namespace

LineBox::LineBox(PasteReader::Ask ask, QWidget* parent) : QLineEdit(parent), paster(this, std::move(ask)) {}

void LineBox::pasteFrom(QClipboard::Mode mode, std::optional<int> at) {
  if (isReadOnly()) return;
  paster.read(
      [this, at](const PasteReader::Pasted& pasted) {
        // Checked again when the text comes, since the box can turn read-only meanwhile; the
        // position is clamped to the text's length, so a release past the end puts the text at the
        // end, and any outcome other than text leaves the cursor alone.
        if (isReadOnly()) return;
        if (at && pasted.outcome == PasteReader::Outcome::text) setCursorPosition(std::min(*at, int(text().size())));
        takePasted(pasted);
      },
      mode);
}

QMenu* LineBox::pasteAwareMenu() {
  auto* menu = new QMenu(this);
  // The name Qt gives its own edit menu.
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const bool editable = !isReadOnly();
  const bool selected = hasSelectedText();
  // Cut and Copy also need Normal echo, so masked text is never offered for copying.
  const bool shown = echoMode() == QLineEdit::Normal;
  const auto add = [&](const char* source, QKeySequence::StandardKey key, const char* name, bool enabled,
                       std::function<void()> act) {
    QAction* action = menu->addAction(item(source, key));
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, std::move(act));
  };
  if (editable) {
    add("&Undo", QKeySequence::Undo, "edit-undo", isUndoAvailable(), [this] { undo(); });
    add("&Redo", QKeySequence::Redo, "edit-redo", isRedoAvailable(), [this] { redo(); });
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, "edit-cut", selected && shown, [this] { cut(); });
  }
  add("&Copy", QKeySequence::Copy, "edit-copy", selected && shown, [this] { copy(); });
  if (editable) {
    add("&Paste", QKeySequence::Paste, "edit-paste", true, [this] { pasteFrom(QClipboard::Clipboard); });
    add("Delete", QKeySequence::UnknownKey, "edit-delete", selected, [this] { del(); });
  }
  menu->addSeparator();
  // Select All is offered only when there is text and not all of it is selected already.
  add("Select All", QKeySequence::SelectAll, "select-all", !text().isEmpty() && selectedText() != text(),
      [this] { selectAll(); });
  return menu;
}

void LineBox::keyPressEvent(QKeyEvent* event) {
  if (PasteGestures::isPasteKey(event)) {
    pasteFrom(QClipboard::Clipboard);
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void LineBox::mousePressEvent(QMouseEvent* event) {
  // The selection's paste moves the cursor only once its text has come:
  // the press leaves it where it is.
  if (PasteGestures::pastesSelection(event) && !isReadOnly()) {
    // Swallowing the press keeps QLineEdit from moving the cursor or pasting; the release does the
    // paste.
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void LineBox::mouseReleaseEvent(QMouseEvent* event) {
  if (PasteGestures::pastesSelection(event) && !isReadOnly()) {
    pasteFrom(QClipboard::Selection, cursorPositionAt(event->position().toPoint()));
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void LineBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = pasteAwareMenu();
  // The menu frees itself once closed, since popup returns at once and nothing else keeps the
  // menu.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}
