// The wait before a picture: it ends once nothing is under way and nothing
// posted is left, whatever the time that takes, and a view that never
// rests is a failure that names it.

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "rest_wait.hpp"
#include "visual/animation.hpp"
#include "visual/next_turn.hpp"
#include "visual/rest.hpp"
#include "visual/testing/test_application.hpp"

namespace {

// Far past anything these views do, on any machine: only a view that never
// rests meets it.
constexpr int patient = 30'000;

TEST(RestWait, EndsOnceTheStepsAndTheCallsPutOffHaveRun) {
  looptest::testApp();
  QWidget page;
  page.setObjectName("page");
  auto* column = new QVBoxLayout(&page);
  page.setAttribute(Qt::WA_DontShowOnScreen);
  page.resize(300, 200);
  page.show();
  ASSERT_TRUE(Screens::comeToRest(patient));
  // A row put in and a call that places it, both left to later turns, and a
  // step of a motion a little later: none has happened when the wait
  // begins, and all have when it ends.
  auto* row = new QLabel(QStringLiteral("A row"));
  column->addWidget(row);
  int placed = 0;
  NextTurn place(&page, [&] { ++placed; });
  place.ask();
  int stepped = 0;
  const auto step = Rest::after(Motion::eventLoop(), 0.05, &page, [&] { ++stepped; });
  EXPECT_FALSE(page.rect().contains(row->geometry())) << "laid out before the wait";
  ASSERT_TRUE(Screens::comeToRest(patient));
  EXPECT_EQ(placed, 1);
  EXPECT_EQ(stepped, 1);
  EXPECT_TRUE(page.rect().contains(row->geometry())) << "not laid out by the end of the wait";
}

TEST(RestWait, AViewThatNeverRestsIsNamed) {
  looptest::testApp();
  QLabel spinner(QStringLiteral("Waiting"));
  spinner.setObjectName("spinner");
  QTimer frames;
  frames.start(16);
  Rest::framesOf(&frames, &spinner);
  QStringList moving;
  EXPECT_FALSE(Screens::comeToRest(200, &moving));
  EXPECT_TRUE(moving.contains(QStringLiteral("QLabel#spinner \"Waiting\""))) << moving.join("; ").toStdString();
  frames.stop();
  EXPECT_TRUE(Screens::comeToRest(patient));
}

}  // namespace
