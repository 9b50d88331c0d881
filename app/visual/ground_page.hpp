#pragma once
// A page of the main window on the backdrop: the page's whole area is a
// Ground, and in it a frameless scroll area, up and down only, over a
// column that holds one surface placed by its visible edge.

#include "visual/animation.hpp"

#include <QMargins>
#include <QMarginsF>

#include <optional>

class EdgeLayout;
class Ground;
class QScrollArea;
class QWidget;
namespace Scrolling {
class Indicators;
}

namespace GroundPage {

// Fills `page` with a Ground, edge to edge; the page's content goes into
// the Ground.
Ground* ground(QWidget* page, Motion::Timeline& timeline);

struct Parts {
  Ground* ground;
  QScrollArea* scroll;
  Scrolling::Indicators* indicators;
  // The scrolled column; its layout is `placing`.
  QWidget* column;
  EdgeLayout* placing;
};

// The room a page keeps around its plate's own edges: `padding`, and below
// a plate that ends inside the page at least as far as the plate's shadow
// reaches, so the shadow fades out fully above the page's bottom edge
// rather than being cut by it.
QMarginsF around(QMargins padding);

// The most a plate's widget (its shadow's room counted) may take in a page
// whose view is `view` high and that keeps `around(padding)` about the
// plate's own edges: a plate that scrolls inside (PlateView::setRoom) is
// given it, and the page itself never scrolls.
int plateRoom(int view, QMargins padding);

// The ground and the scroll area of `page`, and the column they scroll. A
// plate added to `placing` has its own edge `around(padding)` in from the
// column's sides, its shadow's room reaching past that, at most `widest`
// wide and centred, at its own height for its width at the top. The column
// scrolls under the kit's indicator.
Parts scrolling(QWidget* page, Motion::Timeline& timeline, QMargins padding, std::optional<int> widest);

}  // namespace GroundPage
