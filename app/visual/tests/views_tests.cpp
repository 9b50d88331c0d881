/*
 * Drives the drawn views with a stepped timeline, so each check reads motion at times it names. A
 * plate lays out its card and hands over its bites moved into the card's own frame, capping and
 * centring its content when wide. The bubble surface paints its control at resting size, centred
 * on the glass as the glass grows. A tile answers clicks only within its rounded outline, and the
 * bubble's close button shuts it and reports the request.
 */
#include "visual/bare_button.hpp"
#include "visual/bubble_view.hpp"
#include "visual/card_view.hpp"
#include "visual/plate_view.hpp"
#include "visual/surface_paint.hpp"
#include "visual/tile_button.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

TEST(PlateView, CardsTakeThePlatesBitesInTheirOwnFrame) {
  qtApp();
  Motion::SteppedTimeline timeline;
  PlateView plate(nullptr, timeline);
  auto* card = new CardView(&plate, timeline);
  card->contentLayout()->addWidget(new QLabel("Tunnel"));
  plate.contentLayout()->addWidget(card);
  // One bite at (0, 60) in plate coordinates, reaching 50, so it overlaps the card's left edge and
  // its content row.
  plate.setBites({{{0, 60}, 50}});
  plate.resize(560, 400);
  // The plate is shown off screen so layout and geometry run as they would for a real window; the
  // processEvents after it lets the pending layout settle before frames are read.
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
  // The card gets bites in plate coordinates and shifts them by its own outline's top-left, so its
  // shape is cut in its own frame.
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
  // With the content capped at 520, the spare width is split evenly on either side.
  EXPECT_DOUBLE_EQ(wide.center().x(), plate.plateRect().width() / 2);
}

TEST(SurfacePaint, BubbleControlTravelsCentredOnTheGlass) {
  qtApp();
  Motion::SteppedTimeline timeline;
  BubbleState state(timeline);
  const Shaped s{{42.4, 243.6}, 56, QRectF(20, 54, 360, 218), 28};
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  std::vector<QRectF> drawnAt;
  // Each paint clears the record first, so drawnAt holds only the rectangles the drawing callback
  // was handed in that one paint.
  const auto paintAt = [&](double t) {
    drawnAt.clear();
    QPainter painter(&image);
    SurfacePaint::bubble(painter, s, QPointF(42.4, 243.6), 0, state, t, ColorScheme::light,
                         [&](QPainter&, const QRectF& r) { drawnAt.push_back(r); });
  };
  paintAt(0);
  ASSERT_EQ(drawnAt.size(), 1u);
  EXPECT_EQ(drawnAt[0], s.rect(Beat::resting));
  // Once opening, 0.05 in, the glass has grown past 56 wide, while the control keeps its resting
  // size and only moves to stay centred on the glass.
  state.setOpen(true);
  paintAt(0.05);
  const auto glass = state.layers(s, 0, 0.05);
  ASSERT_EQ(drawnAt.size(), 1u);
  EXPECT_GT(glass[0].rect.width(), 56);
  EXPECT_EQ(drawnAt[0].size(), s.rect(Beat::resting).size());
  EXPECT_EQ(drawnAt[0].center(), glass[0].rect.center());
}

// The corners of the 120x92 tile miss, and points within its rounded outline click once.
TEST(TileButton, AnswersInsideItsRoundedShapeOnly) {
  qtApp();
  Motion::SteppedTimeline timeline;
  TileButton tile("Passphrase", {}, nullptr, timeline);
  tile.resize(120, 92);
  int clicks = 0;
  QObject::connect(&tile, &QAbstractButton::clicked, [&] { ++clicks; });
  const auto click = [&](QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), tile.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), tile.mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&tile, &press);
    QApplication::sendEvent(&tile, &release);
  };
  const struct {
    QPoint at;
    int clicks;
  } cases[] = {{{60, 46}, 1}, {{1, 1}, 0}, {{118, 90}, 0}, {{6, 46}, 1}, {{60, 1}, 1}};
  for (const auto& c : cases) {
    clicks = 0;
    click(c.at);
    EXPECT_EQ(clicks, c.clicks) << c.at.x() << "," << c.at.y();
  }
}

TEST(BubbleView, CloseButtonClosesAndTheDiscAsksToOpen) {
  qtApp();
  Motion::SteppedTimeline timeline;
  BubbleView bubble(nullptr, timeline);
  bubble.resize(400, 500);
  bubble.setAttribute(Qt::WA_DontShowOnScreen);
  bubble.show();
  std::vector<bool> asked;
  QObject::connect(&bubble, &BubbleView::openRequested, [&](bool open) { asked.push_back(open); });
  bubble.setOpen(true);
  // The first BareButton child found is taken as the close button, which its accessible name
  // confirms.
  auto* close = bubble.findChild<BareButton*>();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->accessibleName(), "Close");
  close->click();
  EXPECT_FALSE(bubble.isOpen());
  EXPECT_EQ(asked, std::vector<bool>{false});
}

}  // namespace
