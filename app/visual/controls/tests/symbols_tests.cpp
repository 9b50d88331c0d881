#include "controls/symbols.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

namespace {

TEST(Symbols, EveryNameUsedResolvesAndDrawsInsideItsBox) {
  // The views name their symbols only through these constants.
  for (const char* name : Symbols::named) {
    const QString symbol = QString::fromLatin1(name);
    EXPECT_TRUE(Symbols::has(symbol)) << name;
    const auto shape = Symbols::outline(symbol, 20, Symbols::Weight::semibold);
    EXPECT_FALSE(shape.isEmpty()) << name;
    const auto box = shape.boundingRect();
    EXPECT_GE(box.left(), -10.5) << name;
    EXPECT_LE(box.right(), 10.5) << name;
    EXPECT_GE(box.top(), -10.5) << name;
    EXPECT_LE(box.bottom(), 10.5) << name;
    EXPECT_GT(box.width() * box.height(), 20.0) << name;  // visible, not a speck
  }
  // Each outline is named once, and the constants name every outline drawn.
  std::set<std::string> names(std::begin(Symbols::named), std::end(Symbols::named));
  EXPECT_EQ(names.size(), std::size(Symbols::named));
  for (const QString& known : Symbols::known()) EXPECT_TRUE(names.contains(known.toStdString())) << known.toStdString();
}

TEST(Symbols, UnknownNamesDrawNothing) {
  EXPECT_FALSE(Symbols::has(QStringLiteral("no.such.symbol")));
  EXPECT_TRUE(Symbols::outline(QStringLiteral("no.such.symbol"), 20, Symbols::Weight::regular).isEmpty());
  QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  Symbols::paint(painter, QStringLiteral(""), QPointF(10, 10), 20, Symbols::Weight::regular, Qt::black);
  painter.end();
  EXPECT_EQ(image.pixel(10, 10), 0u);
}

TEST(Symbols, PainterDrawsCentredInTheGivenSquare) {
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  Symbols::painter(QStringLiteral("plus"), 20, Symbols::Weight::semibold)(painter, QRectF(10, 10, 20, 20), Qt::red);
  painter.end();
  EXPECT_EQ(QColor(image.pixel(20, 20)).red(), 255);  // the cross's middle
  EXPECT_EQ(qAlpha(image.pixel(12, 12)), 0);          // a corner of the square stays clear
}

TEST(Symbols, FilledWarningLeavesTheMarkOpen) {
  // The exclamation mark is cut out of the filled triangle, so the colour
  // behind shows through it.
  const auto shape = Symbols::outline(QStringLiteral("exclamationmark.triangle.fill"), 100, Symbols::Weight::semibold);
  EXPECT_TRUE(shape.contains(QPointF(-25, 30)));
  EXPECT_FALSE(shape.contains(QPointF(0, 6)));
}

}  // namespace
