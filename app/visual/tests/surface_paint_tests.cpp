// The surface painter: where a bubble's control is drawn while the glass
// grows.

#include "visual/surface_paint.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <vector>

namespace {

TEST(SurfacePaint, BubbleControlTravelsCentredOnTheGlass) {
  qtApp();
  Motion::SteppedTimeline timeline;
  BubbleState state(timeline);
  const Shaped s{{42.4, 243.6}, 56, QRectF(20, 54, 360, 218), 28};
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  std::vector<QRectF> drawnAt;
  const auto paintAt = [&](double t) {
    drawnAt.clear();
    QPainter painter(&image);
    SurfacePaint::bubble(painter, s, QPointF(42.4, 243.6), 0, state, t, ColorScheme::light,
                         [&](QPainter&, const QRectF& r) { drawnAt.push_back(r); });
  };
  paintAt(0);
  ASSERT_EQ(drawnAt.size(), 1u);
  EXPECT_EQ(drawnAt[0], s.rect(Beat::resting));
  state.setOpen(true);
  paintAt(0.05);
  const auto glass = state.layers(s, 0, 0.05);
  ASSERT_EQ(drawnAt.size(), 1u);
  EXPECT_GT(glass[0].rect.width(), 56);
  EXPECT_EQ(drawnAt[0].size(), s.rect(Beat::resting).size());
  EXPECT_EQ(drawnAt[0].center(), glass[0].rect.center());
}

}  // namespace
