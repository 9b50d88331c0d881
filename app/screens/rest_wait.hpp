#pragma once
// The wait before a picture: the event loop run until the app's views are
// at rest (visual/rest.hpp), asked of the app rather than guessed from
// the clock. A window that looks the same twice a moment apart may only be
// a motion that has not yet been given the CPU on a busy machine.

#include <QString>
#include <QStringList>

class QObject;

namespace Screens {

// Runs the event loop until no motion is under way and nothing posted (a
// layout request, a call put off to the next turn) is left to deliver.
// False when that has not come within `limitMs`, with what still moved
// then in `moving`: a view that never rests.
bool comeToRest(int limitMs, QStringList* moving = nullptr);

// A name for an object in findings: a widget as describe() names it, any
// other by its class and id.
QString nameOf(const QObject* object);

}  // namespace Screens
