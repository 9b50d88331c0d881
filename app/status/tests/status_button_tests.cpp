/*
 * Checks when StatusButton's bars are live and moving, what the button tells assistive tools, and
 * that only its round disc takes clicks. Each bar case builds a fresh clock and button, so the
 * pending count is that button's timer alone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "status/status_button.hpp"

namespace {

// Only the id and the two flags are set.
TunnelReading reading(bool wanted, bool up) {
  TunnelReading r;
  r.id = "t";
  r.wanted = wanted;
  r.up = up;
  return r;
}

TEST(StatusButtonBars, MoveOnlyWhenAskedClosedAttentiveAndMotionAllowed) {
  const StatusReading asked{{reading(true, false)}};
  const StatusReading quiet{{reading(false, false)}};
  const struct {
    const char* what;
    StatusReading reading;
    bool panelOpen, attentive, reduceMotion;
    bool live, moving;
  } cases[] = {
      {"asked, closed, attentive", asked, false, true, false, true, true},
      {"nothing asked", quiet, false, true, false, false, false},
      {"panel open", asked, true, true, false, false, false},
      {"not attentive", asked, false, false, false, false, false},
      {"reduce motion", asked, false, true, true, true, false},
  };
  for (const auto& c : cases) {
    Motion::SteppedTimeline timeline;
    StatusButton button(nullptr, timeline);
    button.setReading(c.reading);
    button.setHidden(c.panelOpen);
    button.setAttentive(c.attentive);
    // Live needs a wanted tunnel, a shown button and attention. Moving also needs motion allowed,
    // so the Reduce Motion case is live yet still.
    button.setAccess({c.reduceMotion, false});
    EXPECT_EQ(button.live(), c.live) << c.what;
    EXPECT_EQ(button.moving(), c.moving) << c.what;
    // Still bars run no timer.
    EXPECT_EQ(timeline.pending(), c.moving ? 1u : 0u) << c.what;
  }
}

TEST(StatusButtonAccess, NameAndCount) {
  StatusButton button;
  button.setReading(StatusReading{{reading(true, true), reading(true, false), reading(true, false)}});
  EXPECT_EQ(button.accessibleName(), "Status");
  // The count is of up tunnels among the wanted ones.
  EXPECT_EQ(button.accessibleDescription(), "1 of 3 carrying traffic");
}

TEST(StatusButtonHit, TheDiscOnly) {
  StatusButton button;
  // The corner (2,2) misses although it lies inside the button's square, while (1,28) on the left
  // middle hits. The hit area is round, centred near (28,28).
  const struct {
    QPoint at;
    bool hits;
  } cases[] = {{{28, 28}, true}, {{1, 28}, true}, {{2, 2}, false}, {{54, 54}, false}, {{28, 54}, true}};
  for (const auto& c : cases) {
    QMouseEvent press(QEvent::MouseButtonPress, c.at, button.mapToGlobal(c.at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, c.at, button.mapToGlobal(c.at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    int clicks = 0;
    auto connection = QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    // clicked comes on the release, and only where the button takes the hit, so both events are
    // sent.
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
    // Dropped each round because the lambda holds this round's `clicks`.
    QObject::disconnect(connection);
    EXPECT_EQ(clicks, c.hits ? 1 : 0) << c.at.x() << "," << c.at.y();
  }
}

}  // namespace
