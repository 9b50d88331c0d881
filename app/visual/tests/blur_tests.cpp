#include "visual/blur.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// A blurred square drawn at `x` into a fresh picture.
QImage blurredSquare(double x, QColor colour) {
  QImage image(QSize(80, 40), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  Blur::drawBlurred(painter, QRectF(x, 10, 20, 20), 4, [&](QPainter& p) { p.fillRect(QRectF(x, 10, 20, 20), colour); });
  return image;
}

TEST(DrawBlurred, AgainUnchangedGivesTheSamePictureAndAnyChangeIsDrawnAnew) {
  // Layers are kept from one drawing to the next: a kept result must never
  // stand in for a drawing that differs, by place or by colour.
  const QImage first = blurredSquare(10, Qt::red);
  EXPECT_GT(first.pixelColor(20, 20).alpha(), 200);
  EXPECT_GT(first.pixelColor(20, 7).alpha(), 0);  // spread past the square's edge
  const QImage moved = blurredSquare(40, Qt::red);
  EXPECT_EQ(moved.pixelColor(20, 20).alpha(), 0);
  EXPECT_GT(moved.pixelColor(50, 20).alpha(), 200);
  const QImage recoloured = blurredSquare(10, Qt::blue);
  EXPECT_GT(recoloured.pixelColor(20, 20).blue(), 200);
  EXPECT_EQ(recoloured.pixelColor(20, 20).red(), 0);
  EXPECT_EQ(blurredSquare(10, Qt::red), first);
}

TEST(Blur, RoundsEachBoxAverageToTheNearestLevel) {
  // Radius 0.6 is one box pass of width 3 each way, the edges counting as
  // transparent: across, (255 + 1) ÷ 3 = 85 on each of the three pixels;
  // down, a row alone, (85 + 1) ÷ 3 = 28.
  QImage image(QSize(3, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setPixel(1, 0, 0xFFFFFFFFu);
  Blur::blur(image, 0.6);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(image.pixel(x, 0), 0x1C1C1C1Cu) << x;
}

}  // namespace
