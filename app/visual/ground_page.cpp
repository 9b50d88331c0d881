#include "visual/ground_page.hpp"

#include "visual/backdrops.hpp"
#include "visual/edge_layout.hpp"
#include "visual/plate_view.hpp"
#include "visual/scrolling.hpp"

#include <QScrollArea>
#include <QVBoxLayout>

namespace GroundPage {

Ground* ground(QWidget* page, Motion::Timeline& timeline) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* ground = new Ground(page, timeline);
  outer->addWidget(ground);
  return ground;
}

Parts scrolling(QWidget* page, Motion::Timeline& timeline, QMargins padding, int widest) {
  Ground* backdrop = ground(page, timeline);
  auto* groundLayout = new QVBoxLayout(backdrop);
  groundLayout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(backdrop);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  groundLayout->addWidget(scroll);

  // The padding is counted from the plate's own edge, so the widget reaches
  // past it by its shadow's room.
  auto* column = new QWidget();
  const QMarginsF room = PlateView::shadowRoom;
  auto* placing =
      new EdgeLayout(column, {QMarginsF(padding) - room, int(widest + room.left() + room.right()), false});
  Scrolling::holdSeeThrough(scroll, column);
  return {backdrop, scroll, column, placing};
}

}  // namespace GroundPage
