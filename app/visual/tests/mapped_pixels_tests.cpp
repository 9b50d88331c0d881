// Kept pictures lie in mappings of their own, so that letting one go hands
// its pages back to the system with no walk over the heap.

#include "visual/mapped_pixels.hpp"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(MappedPixels, APictureStartsTransparentAndItsMappingGoesWithItsLastCopy) {
  const qsizetype before = MappedPixels::mappedBytes();
  QImage picture = MappedPixels::image(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(MappedPixels::mapped(picture));
  EXPECT_GE(MappedPixels::mappedBytes(), before + 400 * 300 * 4);
  for (int y = 0; y < picture.height(); y += 37)
    for (int x = 0; x < picture.width(); x += 41) ASSERT_EQ(picture.pixel(x, y), 0u) << x << "," << y;

  {
    QPainter painter(&picture);
    painter.fillRect(QRect(10, 10, 20, 20), Qt::red);
  }
  EXPECT_TRUE(MappedPixels::mapped(picture)) << "painted in place, not copied onto the heap";
  EXPECT_EQ(picture.pixelColor(15, 15), QColor(Qt::red));

  // A copy shares the mapping: it stays until the last one goes.
  QImage shared = picture;
  picture = QImage();
  EXPECT_GT(MappedPixels::mappedBytes(), before);
  EXPECT_EQ(shared.pixelColor(15, 15), QColor(Qt::red));
  shared = QImage();
  EXPECT_EQ(MappedPixels::mappedBytes(), before);
}

TEST(MappedPixels, ACopyKeepsThePixelsAndTheRatio) {
  QImage source(300, 260, QImage::Format_ARGB32_Premultiplied);
  source.fill(Qt::transparent);
  source.setPixelColor(299, 259, QColor(10, 20, 30));
  source.setPixelColor(0, 0, QColor(200, 100, 50));
  source.setDevicePixelRatio(2);
  const QImage made = MappedPixels::copy(source);
  EXPECT_TRUE(MappedPixels::mapped(made));
  EXPECT_EQ(made, source);
  EXPECT_EQ(made.devicePixelRatio(), 2);
}

// A picture of a few kilobytes costs more as a mapping than the heap keeps
// of it; an empty size is no picture.
TEST(MappedPixels, ASmallPictureComesFromTheHeap) {
  const QImage small = MappedPixels::image(QSize(16, 16), QImage::Format_ARGB32_Premultiplied);
  ASSERT_FALSE(small.isNull());
  EXPECT_FALSE(MappedPixels::mapped(small));
  EXPECT_EQ(small.pixel(8, 8), 0u);
  EXPECT_TRUE(MappedPixels::image(QSize(0, 10), QImage::Format_ARGB32_Premultiplied).isNull());
}

}  // namespace
