// The bubble view: its close button and the open requests it sends.

#include "visual/bare_button.hpp"
#include "visual/bubble_view.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QApplication>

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

}  // namespace
