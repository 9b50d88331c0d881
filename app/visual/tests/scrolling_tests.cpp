// Scroll areas over a backdrop: what lies behind shows through.

#include "visual/scrolling.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Stands in for the window's backdrop: one colour no style draws.
class Backdrop : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(200, 0, 200)); }
};

TEST(Scrolling, TheBackdropShowsThroughTheHeldContent) {
  qtApp();
  Backdrop backdrop;
  auto* layout = new QVBoxLayout(&backdrop);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* area = new QScrollArea(&backdrop);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  layout->addWidget(area);
  auto* content = new QWidget;
  Scrolling::holdSeeThrough(area, content);
  backdrop.resize(120, 80);
  backdrop.setAttribute(Qt::WA_DontShowOnScreen);
  backdrop.show();
  const QImage picture = backdrop.grab().toImage();
  for (const QPoint at : {QPoint(4, 4), QPoint(60, 30), QPoint(90, 70)})
    EXPECT_EQ(picture.pixelColor(at), QColor(200, 0, 200)) << at.x() << "," << at.y();
}

}  // namespace
