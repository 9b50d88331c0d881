#pragma once
// The gestures that ask a text box for a paste, told apart from the rest so
// that a box can send every one of them through its PasteReader: Qt's own
// handling of each reads the clipboard on the window's thread.

#include <QClipboard>

#include <functional>

class QKeyEvent;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPoint;

namespace PasteGestures {

// The desktop's paste keys, and Shift+Insert on every desktop.
bool isPasteKey(const QKeyEvent* key);
// A middle-button release where the desktop keeps a selection to paste.
bool pastesSelection(const QMouseEvent* release);
// Points the Paste item of a text box's standard context menu at `paste`.
void routePaste(QMenu* menu, std::function<void()> paste);
// A one-line box's context menu: the standard items, built here because
// Qt's own reads the whole clipboard to decide whether Paste is offered.
// Paste, offered whenever the box is editable, runs `paste`.
QMenu* lineMenu(QLineEdit* box, std::function<void()> paste);

}  // namespace PasteGestures
