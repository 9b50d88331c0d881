#pragma once
// Text and controls that a scroll area's edge cuts through while the
// screen is at rest: a line of words sliced at the fold, a button half
// under it. What lies wholly past the edge is only scrolled away; what
// the edge cuts leaves the user reading half a word or wondering whether
// a control is all there.

#include <QStringList>

class QWidget;

namespace Screens {

// The text-bearing widgets and controls of `window` (labels with words,
// buttons, text fields and editors, spin and combo boxes, and the boxes
// held whole around them) that the edge of
// the scroll area holding them cuts: partly inside its view, partly past
// it. Each finding names the widget, the area and how much of it shows.
// The areas named in `lists` (their object names) are lists that run on
// past their edge, and are left out.
QStringList checkFolds(QWidget* window, const QStringList& lists = {});

}  // namespace Screens
