#pragma once
// Scroll areas over the window's backdrop.

#include "visual/theme.hpp"

class QAbstractScrollArea;
class QScrollArea;
class QScrollBar;
class QWidget;

namespace Scrolling {

// Puts `content` in `area` with the backdrop behind showing through the
// area, its viewport and the content. QScrollArea::setWidget() turns the
// content's own fill back on, which paints the style's flat window colour
// over the backdrop; so the fill goes off after the content is in.
void holdSeeThrough(QScrollArea* area, QWidget* content);

// Draws `bar` as a thin indicator in the scheme's ink, rather than the
// desktop style's trough and arrows (which stay light in the dark scheme).
// A bar left "as needed" then shows only while the content does not fit.
void inkBar(QScrollBar* bar, ColorScheme scheme);

// Both bars of `area` drawn as ink indicators, shown only while the
// content does not fit.
void inkBars(QAbstractScrollArea* area, ColorScheme scheme);

// An ink indicator drawn over the right edge of `area`'s viewport rather
// than beside it, so the content keeps the area's whole width. It mirrors
// the area's own vertical bar (which the area keeps off), shows only while
// the content does not fit, and follows the viewport's size.
QScrollBar* indicatorOver(QScrollArea* area, ColorScheme scheme);

}  // namespace Scrolling
