#include "visual/blur.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdint>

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

// One box pass of half width `r` as its definition has it: each pixel the
// rounded average of the 2·r+1 around it along a row (or a column), those
// past the edges transparent.
QImage boxed(const QImage& image, int r, bool down) {
  QImage out = image;
  const int w = image.width(), h = image.height(), window = 2 * r + 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      quint32 sums[4] = {0, 0, 0, 0};
      for (int k = -r; k <= r; ++k) {
        const int u = down ? x : x + k, v = down ? y + k : y;
        if (u < 0 || u >= w || v < 0 || v >= h) continue;
        const quint32 p = reinterpret_cast<const quint32*>(image.constScanLine(v))[u];
        for (int c = 0; c < 4; ++c) sums[c] += (p >> (24 - 8 * c)) & 0xFF;
      }
      quint32 p = 0;
      for (int c = 0; c < 4; ++c) p |= ((sums[c] + quint32(window / 2)) / quint32(window)) << (24 - 8 * c);
      reinterpret_cast<quint32*>(out.scanLine(y))[x] = p;
    }
  }
  return out;
}

TEST(Blur, IsThreeBoxPassesEachWayToTheLevel) {
  // Shapes wide, tall and small beside the boxes, a radius of one pass and
  // of three alike and unlike, over noise and a shape's hard edge.
  std::uint32_t seed = 7;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (const QSize size : {QSize(37, 23), QSize(300, 5), QSize(4, 120), QSize(90, 60)}) {
    for (const double radius : {0.6, 3.5, 7.0, 14.0}) {
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
          if ((x + y) % 3 == 0) continue;
          const quint32 a = next() >> 24, r = (next() >> 24) * a / 255;
          image.setPixel(x, y, a << 24 | r << 16 | (a / 2) << 8 | (x < size.width() / 2 ? a : 0));
        }
      }
      QImage expected = image;
      for (const int r : Blur::boxRadii(radius)) expected = boxed(boxed(expected, r, false), r, true);
      Blur::blur(image, radius);
      EXPECT_TRUE(image == expected) << size.width() << "x" << size.height() << " radius " << radius;
    }
  }
}

}  // namespace
