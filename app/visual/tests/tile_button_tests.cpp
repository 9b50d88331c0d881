// The choice tile: which clicks it answers.

#include "visual/tile_button.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

namespace {

TEST(TileButton, AnswersInsideItsRoundedShapeOnly) {
  qtApp();
  Motion::SteppedTimeline timeline;
  TileButton tile("Passphrase", {}, nullptr, timeline);
  tile.resize(120, 92);
  int clicks = 0;
  QObject::connect(&tile, &QAbstractButton::clicked, [&] { ++clicks; });
  const auto click = [&](QPoint at) {
    // The release reports no buttons still held, so sending press and then release completes one
    // click on the tile.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), tile.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), tile.mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&tile, &press);
    QApplication::sendEvent(&tile, &release);
  };
  // On a 120x92 tile, the centre and the mid-edge points (6, 46) and (60, 1) lie within the
  // rounded outline and click once, while the corner points (1, 1) and (118, 90) fall outside its
  // rounding and click nothing.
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

}  // namespace
