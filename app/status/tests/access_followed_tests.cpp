// Reduce Motion and Reduce Transparency, set in the app's settings file,
// reach every view that moves on its own or draws glass: as each is made,
// and again when the file changes while the views live. The program keeps
// its settings in a folder of its own (see main below), so the file the
// views read is the one these tests write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "status/status_bubble_view.hpp"
#include "status/status_panel.hpp"
#include "readings.hpp"
#include "visual/access_settings.hpp"
#include "visual/backdrops.hpp"
#include "visual/bubble_view.hpp"
#include "visual/card_view.hpp"
#include "visual/controls/buttons.hpp"
#include "visual/plate_view.hpp"
#include "visual/window_sheet.hpp"

namespace {

void write(bool reduceMotion, bool reduceTransparency) {
  QSettings settings;
  settings.setValue(SettingsOverrides::reduceMotionKey, reduceMotion);
  settings.setValue(SettingsOverrides::reduceTransparencyKey, reduceTransparency);
  settings.sync();
  ASSERT_EQ(settings.status(), QSettings::NoError);
}

// Every view the settings reach, in a window, with a stepped clock.
struct Views {
  Motion::SteppedTimeline timeline;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  Plus* plus = new Plus(true, window.get(), timeline);
  PlateView* plate = new PlateView(window.get(), timeline);
  CardView* card = new CardView(nullptr, timeline);
  BubbleView* bubble = new BubbleView(window.get(), timeline);
  StatusBubbleView* status = new StatusBubbleView(window.get(), timeline);
  WindowSheet* sheet = new WindowSheet(window.get(), new QWidget, 300, QMargins(20, 20, 20, 20));

  Views() {
    window->resize(800, 600);
    plate->contentLayout()->addWidget(card);
    plate->setGeometry(0, 100, 400, 300);
    status->setGeometry(400, 0, 400, 600);
    status->setReading(StatusReading{{statustest::reading("A", true, false)}});
    status->setAttentive(true);
    window->show();
    sheet->show();
    QApplication::processEvents();
  }

  // The disc's turn after a minute: 0 while it holds still.
  double beckonedAfterAMinute() {
    timeline.advance(60);
    return plus->beckoning().spin().value(timeline.now());
  }
  // Whether the card flares when it is lit: never under Reduce Motion.
  bool cardFlaresWhenLit() {
    CardLook look;
    card->setLook(look);
    look.lit = true;
    card->setLook(look);
    return card->card().sparkle().showing();
  }
};

class AccessFollowed : public ::testing::Test {
 protected:
  void SetUp() override { write(true, true); }
  void TearDown() override {
    write(false, false);
    AccessSettings::shared().reread();
  }
};

TEST_F(AccessFollowed, EveryViewMadeWithBothSetHoldsStillAndDrawsNoGlass) {
  AccessSettings::shared().reread();
  Views v;
  const Motion::Access both{.reduceMotion = true, .reduceTransparency = true};
  EXPECT_EQ(v.beckonedAfterAMinute(), 0);
  EXPECT_EQ(v.plate->accessibility(), both);
  EXPECT_EQ(v.card->accessibility(), both);
  EXPECT_FALSE(v.cardFlaresWhenLit());
  EXPECT_TRUE(v.bubble->bubble().stillness());
  EXPECT_TRUE(v.status->bubble()->bubble().stillness());
  EXPECT_FALSE(v.status->barsMoving());
  v.status->setOpen(true);
  ASSERT_NE(v.status->panel(), nullptr);
  EXPECT_EQ(v.status->panel()->accessibility(), both);
  EXPECT_TRUE(v.sheet->plainGlass());
}

TEST_F(AccessFollowed, AChangeWhileTheViewsLiveReachesEachOfThem) {
  AccessSettings::shared().reread();
  Views v;
  v.status->setOpen(true);
  ASSERT_NE(v.status->panel(), nullptr);

  write(false, false);
  AccessSettings::shared().reread();
  const Motion::Access neither{};
  EXPECT_GT(v.beckonedAfterAMinute(), 0);
  EXPECT_EQ(v.plate->accessibility(), neither);
  EXPECT_EQ(v.card->accessibility(), neither);
  EXPECT_TRUE(v.cardFlaresWhenLit());
  EXPECT_FALSE(v.bubble->bubble().stillness());
  EXPECT_FALSE(v.status->bubble()->bubble().stillness());
  EXPECT_EQ(v.status->panel()->accessibility(), neither);
  EXPECT_FALSE(v.sheet->plainGlass());

  write(true, true);
  AccessSettings::shared().reread();
  const double turned = v.plus->beckoning().spin().value(v.timeline.now());
  EXPECT_EQ(v.beckonedAfterAMinute(), turned);
  EXPECT_TRUE(v.plate->accessibility().reduceTransparency);
  EXPECT_TRUE(v.card->accessibility().reduceMotion);
  EXPECT_TRUE(v.bubble->bubble().stillness());
  EXPECT_TRUE(v.status->panel()->accessibility().reduceMotion);
  EXPECT_TRUE(v.sheet->plainGlass());
}

// The file saved by another program (or by hand) is noticed without being
// asked: the watcher tells the settings, which tell the views.
TEST_F(AccessFollowed, ASavedFileIsNoticed) {
  AccessSettings::shared().reread();
  ASSERT_TRUE(AccessSettings::shared().current().reduceMotion);
  QEventLoop waiting;
  bool told = false;
  QObject::connect(&AccessSettings::shared(), &AccessSettings::changed, &waiting, [&] {
    told = true;
    waiting.quit();
  });
  // Only a bound on a watcher that never tells: it ends as soon as told.
  QTimer::singleShot(10000, &waiting, &QEventLoop::quit);
  write(false, false);
  if (!told) waiting.exec();
  ASSERT_TRUE(told);
  EXPECT_EQ(AccessSettings::shared().current(), Motion::Access{});
}

}  // namespace

int main(int argc, char** argv) {
  // Settings of its own, in a folder made for this run, before any view
  // reads them.
  QTemporaryDir folder;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
  QCoreApplication::setOrganizationName(QStringLiteral("bramblecot-tests"));
  QCoreApplication::setApplicationName(QStringLiteral("access-followed"));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
