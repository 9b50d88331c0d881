#include "visual/paste_gestures.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

namespace PasteGestures {

namespace {

// A menu item's words with the key hint Qt adds after a tab.
QString withKeys(const QString& words, QKeySequence::StandardKey key) {
  const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
  return keys.isEmpty() ? words : words + u'\t' + keys;
}

QString words(const char* source) { return QCoreApplication::translate("QLineEdit", source); }

}  // namespace

bool isPasteKey(const QKeyEvent* key) {
  if (key->matches(QKeySequence::Paste)) return true;
  return key->key() == Qt::Key_Insert && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

bool pastesSelection(const QMouseEvent* release) {
  return release->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection();
}

void routePaste(QMenu* menu, std::function<void()> paste) {
  // The multi-line boxes' menus name their items; the one-line box's only
  // words them.
  const QString pasteWords[] = {QCoreApplication::translate("QWidgetTextControl", "&Paste"), words("&Paste")};
  for (QAction* action : menu->actions()) {
    const QString shown = action->text().section(u'\t', 0, 0);
    if (action->objectName() != u"edit-paste" && shown != pasteWords[0] && shown != pasteWords[1]) continue;
    action->setObjectName(QStringLiteral("edit-paste"));
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    QObject::connect(action, &QAction::triggered, menu, [paste] { paste(); });
  }
}

QMenu* lineMenu(QLineEdit* box, std::function<void()> paste) {
  auto* menu = new QMenu(box);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const bool editable = !box->isReadOnly();
  const bool selected = box->hasSelectedText();
  const bool shown = box->echoMode() == QLineEdit::Normal;
  const auto add = [&](const char* source, QKeySequence::StandardKey key, const char* name, bool enabled,
                       std::function<void()> act) {
    QAction* action = menu->addAction(withKeys(words(source), key));
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, box, std::move(act));
  };
  if (editable) {
    add("&Undo", QKeySequence::Undo, "edit-undo", box->isUndoAvailable(), [box] { box->undo(); });
    add("&Redo", QKeySequence::Redo, "edit-redo", box->isRedoAvailable(), [box] { box->redo(); });
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, "edit-cut", selected && shown, [box] { box->cut(); });
  }
  add("&Copy", QKeySequence::Copy, "edit-copy", selected && shown, [box] { box->copy(); });
  if (editable) {
    add("&Paste", QKeySequence::Paste, "edit-paste", true, std::move(paste));
    add("Delete", QKeySequence::UnknownKey, "edit-delete", selected, [box] { box->del(); });
  }
  if (!menu->isEmpty()) menu->addSeparator();
  add("Select All", QKeySequence::SelectAll, "select-all", !box->text().isEmpty() && box->selectedText() != box->text(),
      [box] { box->selectAll(); });
  return menu;
}

}  // namespace PasteGestures
