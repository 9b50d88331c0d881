// Pictures kept between paints go once painting rests: all of them for a
// widget out of sight, all but the last paint's for one in sight.

#include "visual/kept_at_rest.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <algorithm>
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

// A long list letting go at once held the window's thread for tens of
// milliseconds: the keepers let go a slice at a time, one slice a turn of
// the loop (whatever waits goes between), and nothing is left to run after
// the last.
TEST(KeptAtRest, ALongListLetsGoASliceATurn) {
  QApplication& app = qtApp();
  (void)app;
  Motion::SteppedTimeline timeline;
  QWidget window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.resize(200, 200);
  QWidget* content = new QWidget(&window);
  const int count = 3 * KeptAtRest::slice + 7;
  content->setGeometry(0, 0, 200, 20 * count);
  std::vector<Keeping*> keepers;
  for (int i = 0; i < count; ++i) {
    keepers.push_back(new Keeping(content, timeline));
    keepers.back()->setGeometry(0, 20 * i, 200, 20);
  }
  window.show();
  QImage picture(200, 20 * count, QImage::Format_ARGB32_Premultiplied);
  content->render(&picture);
  ASSERT_EQ(KeptAtRest::watchedCount(), count);

  const auto letGo = [&] {
    int n = 0;
    for (const Keeping* keeper : keepers) n += int(keeper->letGoes.size());
    return n;
  };
  timeline.advance(KeptAtRest::rest - 0.01);
  ASSERT_EQ(letGo(), 0);
  std::vector<int> slices;
  while (letGo() < count) {
    const int before = letGo();
    ASSERT_TRUE(timeline.runNext()) << "a slice waits for each turn";
    slices.push_back(letGo() - before);
  }
  ASSERT_EQ(slices.size(), 4u);
  for (int n : slices) EXPECT_LE(n, KeptAtRest::slice);
  for (const Keeping* keeper : keepers) EXPECT_EQ(keeper->letGoes.size(), 1u);
  EXPECT_EQ(timeline.pending(), 0u);

  // One that paints again while its turn has not come keeps what it drew.
  content->render(&picture);
  timeline.advance(KeptAtRest::rest - 0.01);
  ASSERT_TRUE(timeline.runNext());
  const auto waiting = std::ranges::find_if(keepers, [](const Keeping* k) { return k->letGoes.size() == 1; });
  ASSERT_NE(waiting, keepers.end());
  QImage one(200, 20, QImage::Format_ARGB32_Premultiplied);
  (*waiting)->render(&one);
  // The rest of this rest's slices, all due now.
  timeline.advance(0);
  for (const Keeping* keeper : keepers) {
    if (keeper == *waiting) EXPECT_EQ(keeper->letGoes.size(), 1u) << "painted meanwhile: not let go in this rest";
    else EXPECT_EQ(keeper->letGoes.size(), 2u);
  }
}

}  // namespace
