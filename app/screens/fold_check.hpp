#pragma once
// What a scroll area's edge does to a screen at rest.
//
// Text, a control or a card that the edge cuts leaves the user reading half
// a word or wondering whether a control is all there; what lies wholly past
// the edge is only scrolled away. A view whose content fades out under its
// fold line (FoldFade) shows whole down to that line and may show the next
// item partly under it, fading: there the line is what must not cut. A view
// that ends above a band of empty glass while content waits below reads as
// the end of the page; a heading left at the fold with nothing of what it
// heads reads as a section with nothing in it; a page's main action
// scrolled out of sight, or the keyboard's focus under a fold, leave the
// user unable to see what they act on.
//
// The areas named in `lists` (their object names) are lists that run on
// past their edge, and are left out.

#include <QStringList>

class QWidget;

namespace Screens {

// The text-bearing widgets, controls and cards of `window` (labels with
// words, buttons, text fields and editors, spin and combo boxes, the boxes
// held whole around them, cards) that the edge or the fold line of the
// scroll area holding them cuts: partly above it, partly past it. One no
// taller than the view is cut wherever the line runs through it; a card
// all of it in sight under the fold line, faded out whole, is one too.
// Each finding names the widget, the area and how much of it shows.
QStringList checkFolds(QWidget* window, const QStringList& lists = {});

// Views whose content runs on below them that end above a band of empty
// glass: from the lowest thing they show (under a fade, an item whose top
// still reads shows down to its end, or the view's edge: it is the next
// item partly in view) to the edge of the surface they lie on (a plate, a sheet, a
// bubble), or to the footer under them, more than `bandMost`.
inline constexpr int bandMost = 32;
QStringList checkBands(QWidget* window, const QStringList& lists = {});

// Headings (marked so, or labels all in capitals) that stand whole above a
// view's fold while the start of what follows them lies under it.
QStringList checkHeadings(QWidget* window, const QStringList& lists = {});

// Main actions (Scrolling::markMainAction) that are shown but not whole in
// sight: under a fold, past a view's edge or past the window's.
QStringList checkMainActions(QWidget* window);

// Whether `widget` lies under the fold of a view that fades its content
// out there: drawn faded on purpose, its contrast is not the one it reads at.
bool underFold(const QWidget* widget, const QWidget* window);

// The widget holding the keyboard focus in `window` when it is not whole
// in sight above the fold of each view holding it. `after` says how it got
// there, for the finding.
QStringList checkFocus(QWidget* window, const QString& after);

}  // namespace Screens
