#pragma once
// The gestures that ask a text box for a paste, told apart from the rest so
// that a box can send every one of them through its PasteReader: Qt's own
// handling of each reads the clipboard on the window's thread.

#include <QClipboard>

#include <functional>

class QKeyEvent;
class QMenu;
class QMouseEvent;

namespace PasteGestures {

// The desktop's paste keys, and Shift+Insert on every desktop.
bool isPasteKey(const QKeyEvent* key);
// A middle-button press or release where the desktop keeps a selection to
// paste.
bool pastesSelection(const QMouseEvent* event);
// Points the Paste item of a multi-line box's standard context menu at
// `paste`.
void routePaste(QMenu* menu, std::function<void()> paste);

}  // namespace PasteGestures
