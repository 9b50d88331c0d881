#include "controls/line_box.hpp"

#include "visual/paste_gestures.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>

namespace {

// A menu item's words, as the standard menu words them, with the key hint
// Qt adds after a tab.
QString item(const char* source, QKeySequence::StandardKey key) {
  const QString words = QCoreApplication::translate("QLineEdit", source);
  const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
  return keys.isEmpty() ? words : words + u'\t' + keys;
}

}  // namespace

LineBox::LineBox(PasteReader::Ask ask, QWidget* parent) : QLineEdit(parent), paster(this, std::move(ask)) {}

void LineBox::pasteFrom(QClipboard::Mode mode) {
  if (isReadOnly()) return;
  paster.read(
      [this](const PasteReader::Pasted& pasted) {
        if (!isReadOnly()) takePasted(pasted);
      },
      mode);
}

QMenu* LineBox::pasteAwareMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const bool editable = !isReadOnly();
  const bool selected = hasSelectedText();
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

void LineBox::mouseReleaseEvent(QMouseEvent* event) {
  // The press has put the cursor where the button went down.
  if (PasteGestures::pastesSelection(event) && !isReadOnly()) {
    deselect();
    pasteFrom(QClipboard::Selection);
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void LineBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = pasteAwareMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}
