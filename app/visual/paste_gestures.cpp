/*
 * Tells paste gestures apart and points a context menu's Paste item at a caller's function in
 * place of Qt's own clipboard read.
 */
#include "visual/paste_gestures.hpp"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace PasteGestures {

bool isPasteKey(const QKeyEvent* key) {
  if (key->matches(QKeySequence::Paste)) return true;
  // The keypad flag is masked off, so Shift+Insert from the keypad counts too.
  return key->key() == Qt::Key_Insert && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

bool pastesSelection(const QMouseEvent* event) {
  return event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection();
}

void routePaste(QMenu* menu, std::function<void()> paste) {
  for (QAction* action : menu->actions()) {
    if (action->objectName() != u"edit-paste") continue;
    // Cutting every triggered link first leaves `paste` the item's only handler.
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    QObject::connect(action, &QAction::triggered, menu, [paste] { paste(); });
  }
}

}  // namespace PasteGestures
