#include "visual/ground_page.hpp"

#include "visual/backdrops.hpp"
#include "visual/edge_layout.hpp"
#include "visual/plate_view.hpp"
#include "visual/scrolling.hpp"

#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// What the page scrolls. The area gives it no less than its least height;
// at the column's width that is the height its plate takes there, not the
// taller height its wrapped words ask at the narrowest width (which would
// scroll a page that fits).
class PageColumn : public QWidget {
 public:
  QSize minimumSizeHint() const override {
    QSize least = QWidget::minimumSizeHint();
    if (layout() && layout()->hasHeightForWidth() && width() > 0) least.setHeight(layout()->heightForWidth(width()));
    return least;
  }
};

}  // namespace

namespace GroundPage {

Ground* ground(QWidget* page, Motion::Timeline& timeline) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* ground = new Ground(page, timeline);
  outer->addWidget(ground);
  return ground;
}

QMarginsF around(QMargins padding) {
  QMarginsF room(padding);
  // A plate that reaches past the page's bottom edge has no shadow there
  // to keep.
  if (room.bottom() >= 0) room.setBottom(std::max(room.bottom(), PlateView::shadowReach().bottom()));
  return room;
}

int plateRoom(int view, QMargins padding) {
  // The plate's widget reaches past its own edges by its shadow's room.
  const QMarginsF room = PlateView::shadowRoom;
  const QMarginsF kept = around(padding);
  return std::max(0, int(std::floor(view - kept.top() - kept.bottom() + room.top() + room.bottom())));
}

Parts scrolling(QWidget* page, Motion::Timeline& timeline, QMargins padding, std::optional<int> widest) {
  Ground* backdrop = ground(page, timeline);
  auto* groundLayout = new QVBoxLayout(backdrop);
  groundLayout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(backdrop);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Over the column's edge, so the plate keeps its place whether the
  // column scrolls or not.
  auto* indicators = new Scrolling::Indicators(scroll, ColorScheme::light, {}, timeline);
  groundLayout->addWidget(scroll);

  // The padding is counted from the plate's own edge, so the widget reaches
  // past it by its shadow's room.
  auto* column = new PageColumn();
  const QMarginsF room = PlateView::shadowRoom;
  const std::optional<int> wide = widest ? std::optional<int>(int(*widest + room.left() + room.right())) : std::nullopt;
  auto* placing = new EdgeLayout(column, {around(padding) - room, wide, false});
  Scrolling::holdSeeThrough(scroll, column);
  return {backdrop, scroll, indicators, column, placing};
}

}  // namespace GroundPage
