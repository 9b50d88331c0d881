// Pictures kept between paints go once painting rests: all of them for a
// widget out of sight, all but the last paint's for one in sight.

#include "visual/kept_at_rest.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// A widget that keeps pictures and says what it was told to let go of.
class Keeping final : public QWidget, public KeptAtRest::Keeper {
 public:
  Keeping(QWidget* parent, Motion::Timeline& timeline) : QWidget(parent), timeline(timeline) {}
  std::vector<bool> letGoes;  // inSight, for each time it let go

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::gray);
    painted(this, timeline);
  }
  void hideEvent(QHideEvent*) override { hidden(); }
  void letGo(bool inSight) override { letGoes.push_back(inSight); }

 private:
  Motion::Timeline& timeline;
};

struct World {
  QApplication& app = qtApp();
  Motion::SteppedTimeline timeline;
  QWidget window;
  QWidget* view = new QWidget(&window);  // a list's view over its content
  QWidget* content = new QWidget(view);
  Keeping* shown = new Keeping(content, timeline);
  Keeping* below = new Keeping(content, timeline);

  World() {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(200, 200);
    view->setGeometry(0, 0, 200, 200);
    content->setGeometry(0, 0, 200, 1000);
    shown->setGeometry(0, 20, 200, 60);
    below->setGeometry(0, 600, 200, 60);
    window.show();
    paint();
  }
  // Both paint, as a scroll past them would.
  void paint() {
    QImage picture(200, 1000, QImage::Format_ARGB32_Premultiplied);
    content->render(&picture);
  }
  // Time goes by in tenths, which do not sum exactly: a rest may come
  // due a hair short of its length.
  void wait(double seconds) {
    for (double gone = 0; gone < seconds; gone += 0.1) timeline.advance(0.1);
  }
};

TEST(KeptAtRest, OnceNothingHasPaintedForARestOutOfSightLetsGoOfAllInSightOfTheRest) {
  World world;
  ASSERT_TRUE(world.shown->watched() && world.below->watched());
  // Painting goes on: nothing is let go.
  for (int i = 0; i < 5; ++i) {
    world.wait(KeptAtRest::rest * 0.6);
    world.paint();
  }
  EXPECT_TRUE(world.shown->letGoes.empty());
  EXPECT_TRUE(world.below->letGoes.empty());
  world.wait(KeptAtRest::rest + 0.1);
  EXPECT_EQ(world.shown->letGoes, std::vector<bool>{true});
  EXPECT_EQ(world.below->letGoes, std::vector<bool>{false});
  // Out of sight, it is watched no more until it paints again.
  EXPECT_TRUE(world.shown->watched());
  EXPECT_FALSE(world.below->watched());
  world.wait(5 * KeptAtRest::rest);
  EXPECT_EQ(world.shown->letGoes.size(), 1u) << "a rest lets go once";
}

// However the tenths fall before the last paint, the rest comes: a clock
// that has summed them reads a hair short of a whole rest when it is due.
TEST(KeptAtRest, TheRestComesWhereverTheLastPaintFell) {
  for (int tenths = 1; tenths <= 20; ++tenths) {
    SCOPED_TRACE(std::to_string(tenths) + " tenths");
    World world;
    world.wait(tenths / 10.0 - 0.05);
    world.paint();
    world.wait(KeptAtRest::rest + 0.2);
    EXPECT_FALSE(world.below->watched());
    ASSERT_FALSE(world.below->letGoes.empty());
    EXPECT_FALSE(world.below->letGoes.back());
  }
}

TEST(KeptAtRest, AHiddenKeeperLetsGoOfAllOnceItHasRested) {
  World world;
  world.wait(KeptAtRest::rest + 0.1);
  world.window.hide();
  world.wait(KeptAtRest::rest + 0.1);
  EXPECT_EQ(world.shown->letGoes, (std::vector<bool>{true, false}));
  EXPECT_EQ(KeptAtRest::watchedCount(), 0);
}

}  // namespace
