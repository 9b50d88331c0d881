// The bubble view: its close button and the open requests it sends.

#include "visual/bare_button.hpp"
#include "visual/bubble_view.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <vector>

namespace {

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
  auto* close = bubble.findChild<BareButton*>();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->accessibleName(), "Close");
  close->click();
  EXPECT_FALSE(bubble.isOpen());
  EXPECT_EQ(asked, std::vector<bool>{false});
}

// Open, the panel's shadow shows beside it and below it (not cut square
// at the panel's edges, nor shown square in its corners), and a click on
// that shadow is a click outside the panel: it closes.
TEST(BubbleView, TheOpenPanelsShadowFadesOutBesideItAndAClickThereCloses) {
  qtApp();
  Motion::SteppedTimeline timeline;
  // Drawn inside a host, as in the app: a child's mask cuts its drawing.
  QWidget host;
  host.resize(400, 500);
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.setAttribute(Qt::WA_TranslucentBackground);
  BubbleView& bubble = *new BubbleView(&host, timeline);
  bubble.resize(host.size());
  bubble.setSurface(new QWidget);
  host.show();
  std::vector<bool> asked;
  QObject::connect(&bubble, &BubbleView::openRequested, [&](bool open) { asked.push_back(open); });
  bubble.setOpen(true);
  timeline.advance(2);
  QApplication::processEvents();
  const QRect panel = bubble.shape().panel.toAlignedRect();
  QImage picture(bubble.size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  host.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  const auto alpha = [&](QPoint at) { return qAlpha(picture.pixel(at)); };
  EXPECT_GT(alpha(QPoint(panel.left() - 4, panel.center().y())), 0) << "beside the panel";
  EXPECT_GT(alpha(QPoint(panel.center().x(), panel.bottom() + 8)), 0) << "below the panel";
  // Past the corner of the panel's square the shadow goes on fading.
  EXPECT_GT(alpha(panel.bottomLeft() + QPoint(-2, 2)), 0) << "past the corner";

  const QPointF beside(panel.left() - 4, panel.center().y());
  QMouseEvent press(QEvent::MouseButtonPress, beside, bubble.mapToGlobal(beside), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(&bubble, &press);
  EXPECT_FALSE(bubble.isOpen());
  EXPECT_EQ(asked, std::vector<bool>{false});
}

}  // namespace
