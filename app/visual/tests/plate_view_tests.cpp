// The plate view with a card on it: the plate's bites in the card's own
// frame, and the content column's width; cards moved or added inside a
// column of their own learn their place.

#include "visual/card_view.hpp"
#include "visual/plate_view.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

TEST(PlateView, CardsTakeThePlatesBitesInTheirOwnFrame) {
  qtApp();
  Motion::SteppedTimeline timeline;
  PlateView plate(nullptr, timeline);
  auto* card = new CardView(&plate, timeline);
  card->contentLayout()->addWidget(new QLabel("Tunnel"));
  plate.contentLayout()->addWidget(card);
  plate.setBites({{{0, 60}, 50}});
  plate.resize(560, 400);
  plate.setAttribute(Qt::WA_DontShowOnScreen);
  plate.show();
  QApplication::processEvents();

  const QRectF frame = plate.frameInPlate(card);
  EXPECT_EQ(frame.left(), PlateLayout::padding.left());
  EXPECT_EQ(frame.top(), PlateLayout::padding.top());
  ASSERT_EQ(card->plateContext().plateBites.size(), 1u);
  // The card's outline lies inside its glow room.
  EXPECT_EQ(card->card().placement().topLeft(), frame.topLeft() + QPointF(CardView::glowRoom.left(), CardView::glowRoom.top()));
  const PlateShape shape = card->card().shape(card->plateContext().plateBites);
  EXPECT_EQ(shape.bites[0].centre, QPointF(0, 60) - card->card().placement().topLeft());
  // The bite steps the card's content sideways.
  const QMargins m = card->contentLayout()->contentsMargins();
  // Content row from x 42: the bite reaches 50 − 42 = 8 into it, plus 6.
  EXPECT_EQ(m.left(), int(CardView::glowRoom.left() + CardState::padding.left()) + 8 + 6);

  // A wide plate keeps its content at most 520 wide, centred.
  plate.resize(900, 400);
  QApplication::processEvents();
  const QRectF wide = plate.frameInPlate(card);
  EXPECT_EQ(wide.width(), PlateLayout::maxContentWidth);
  EXPECT_DOUBLE_EQ(wide.center().x(), plate.plateRect().width() / 2);
}

// Cards lie in a column of their own, as the tunnels' do: a row above that
// grows moves the column, not the cards inside it, and a card added later
// is never handed the plate by a status (an unchanged context tells
// nothing). Each learns its place once the plate's layout has run.
TEST(PlateView, CardsInAColumnLearnTheirPlaceWhenTheLayoutMovesOrAddsThem) {
  qtApp();
  Motion::SteppedTimeline timeline;
  PlateView plate(nullptr, timeline);
  auto* above = new QLabel("Banner", &plate);
  plate.contentLayout()->addWidget(above);
  auto* column = new QWidget(&plate);
  auto* cards = new QVBoxLayout(column);
  cards->setContentsMargins(0, 0, 0, 0);
  plate.contentLayout()->addWidget(column);
  auto* first = new CardView(column, timeline);
  first->contentLayout()->addWidget(new QLabel("First"));
  cards->addWidget(first);
  plate.setContext({{}, false, true});
  plate.resize(560, 600);
  plate.setAttribute(Qt::WA_DontShowOnScreen);
  plate.show();
  QApplication::processEvents();
  const auto placedRight = [&](CardView* card) {
    const QRectF frame = plate.frameInPlate(card);
    return card->card().placement().topLeft() == frame.topLeft() + QPointF(CardView::glowRoom.left(), CardView::glowRoom.top());
  };
  ASSERT_TRUE(placedRight(first));

  above->setMinimumHeight(above->height() + 80);
  auto* second = new CardView(column, timeline);
  second->contentLayout()->addWidget(new QLabel("Second"));
  cards->addWidget(second);
  second->show();
  plate.setContext({{}, false, true});
  QApplication::processEvents();
  EXPECT_TRUE(placedRight(first)) << "moved with its column";
  EXPECT_TRUE(placedRight(second)) << "added after the plate was shown";
}

}  // namespace
