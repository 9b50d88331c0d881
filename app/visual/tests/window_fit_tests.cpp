// Windows fitted to the screen's room: never larger than it, never placed
// past it, and moved no more than they must.

#include "visual/window_fit.hpp"

#include "qt_app.hpp"
#include "visual/screen_room.hpp"

#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(WindowFit, AWindowLiesWhollyInsideTheRoom) {
  // A 1280x900 screen with a 30-point bar along its top.
  const QRectF room = WindowFit::room(QRectF(0, 30, 1280, 870), QMarginsF(0, 28, 0, 0));
  EXPECT_EQ(room, QRectF(0, 58, 1280, 842)) << "less the window's own title bar";
  struct Case {
    const char* what;
    QRectF frame;
    QRectF fitted;
  };
  const Case cases[] = {
      {"fits where it stands: stays", {100, 128, 452, 600}, {100, 128, 452, 600}},
      {"runs past the bottom: moves up, as tall as it was", {100, 128, 452, 800}, {100, 100, 452, 800}},
      {"taller than the room: the room's height, at its top", {100, 128, 452, 986}, {100, 58, 452, 842}},
      {"above the room: moves down", {100, 0, 452, 600}, {100, 58, 452, 600}},
      {"past the right edge: moves left", {1000, 100, 452, 600}, {828, 100, 452, 600}},
      {"wider than the room: the room's width", {-20, 100, 1400, 600}, {0, 100, 1280, 600}},
      {"exactly the room", {0, 58, 1280, 842}, {0, 58, 1280, 842}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WindowFit::inside(c.frame, room), c.fitted);
  }
  EXPECT_EQ(WindowFit::inside(QRectF(5, 5, 50, 50), QRectF()), QRectF(5, 5, 50, 50)) << "no room known: as it is";
}

TEST(WindowFit, CentredInTheRoomWhenItFits) {
  const QRectF room(0, 0, 1280, 900);
  EXPECT_EQ(WindowFit::centred(QSizeF(452, 644), room), QRectF(414, 128, 452, 644));
  EXPECT_EQ(WindowFit::centred(QSizeF(452, 1200), room), QRectF(414, 0, 452, 900));
}

// A desktop whose panels leave a work area shorter than a window's least
// height: the window fits the work area all the same, its least height
// yielding to it, and asks its own again once the work area holds it.
TEST(ScreenRoom, AWorkAreaShorterThanAWindowsLeastHeightFitsItAndGivesItBack) {
  qtApp();
  QWidget window;
  window.setMinimumSize(560, 620);
  const QRect screen = window.screen()->availableGeometry();
  ASSERT_GE(screen.height(), 700);
  ScreenRoom::limitHeight(600);
  EXPECT_EQ(ScreenRoom::available(window.screen()).height(), 600);
  ScreenRoom::place(&window, QRect(screen.topLeft(), QSize(600, 700)));
  EXPECT_EQ(window.height(), 600);
  EXPECT_EQ(window.minimumHeight(), 600);
  EXPECT_EQ(window.minimumWidth(), 560);
  ScreenRoom::limitHeight(std::nullopt);
  EXPECT_EQ(ScreenRoom::available(window.screen()), screen);
  ScreenRoom::place(&window, QRect(screen.topLeft(), QSize(600, 700)));
  EXPECT_EQ(window.height(), 700);
  EXPECT_EQ(window.minimumHeight(), 620) << "its own least height again";
}

}  // namespace
