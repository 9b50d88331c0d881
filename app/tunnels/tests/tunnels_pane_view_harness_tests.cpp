// The tunnels page on the offscreen platform over the real Daemon model and
// the harness daemon, on a stepped clock: what it lists and what its keys send.

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pane_over_harness.hpp"
#include "status/status_bubble_view.hpp"
#include "tunnels/blurred.hpp"
#include "tunnels/notice.hpp"
#include "tunnels/tunnels_pane_view.hpp"

namespace {

using Json = nlohmann::json;

QApplication& app() {
  static int argc = 1;
  static char name[] = "tunnels_pane_view_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

class PageOverHarness : public PaneOverHarnessBase {
 protected:
  PageOverHarness() {
    window.resize(640, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    page = new TunnelsPaneView(parts(), services, &window, timeline);
    layout->addWidget(page);
    window.show();
    poll();
  }

  // One status poll, answered, then the page's redraw.
  void poll() {
    pollOnce();
    QCoreApplication::processEvents();
  }

  std::vector<std::string> cardTitles() const {
    std::vector<std::string> titles;
    for (const TunnelCard* card : page->plate()->cards()) titles.push_back(card->values().title);
    return titles;
  }

  // Requests the page caused: the poll's own and the preamble are left out.
  std::vector<Json> sent() const { return paneRequestsFrom(0); }

  void press(Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page->content(), key);
    QCoreApplication::processEvents();
  }

  QApplication& application = app();
  // The app's own services in harness mode, over a login entry that is
  // never written.
  DesktopJobs jobs{"/nonexistent/autostart/bramblecot.desktop", "bramblecot"};
  Services services{defaults, jobs, true};
  Motion::SteppedTimeline timeline;
  QWidget window;
  TunnelsPaneView* page = nullptr;
};

TEST_F(PageOverHarness, ListsThePurchasedTunnelFirstThenTheRestByTitle) {
  EXPECT_EQ(cardTitles(), (std::vector<std::string>{"Amsterdam", "Home NAS", "Lab", "Office", "Pi at the cottage",
                                                    "Studio", "Travel router"}));
  EXPECT_FALSE(page->plate()->values().loading);
}

TEST_F(PageOverHarness, TheContentTakesFocusAndDownThenSpaceSwitchesTheFirstTunnel) {
  ASSERT_TRUE(page->content()->hasFocus());
  EXPECT_TRUE(page->model().keyboard());
  press(Qt::Key_Down);
  EXPECT_EQ(page->model().picked(), "wg2");  // Amsterdam, on top
  press(Qt::Key_Space);
  ASSERT_TRUE(queue.runUntil([&] { return !sent().empty(); }));
  EXPECT_EQ(sent(), (std::vector<Json>{Json::parse(R"({"command":"set_override","tunnel":"wg2","force":"on"})")}));
}

TEST_F(PageOverHarness, ReturnOpensThePickedCardAndEscapeClosesItThenDropsThePick) {
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  EXPECT_EQ(page->model().opened(), page->model().picked());
  EXPECT_EQ(page->plate()->values().opened, page->model().picked());
  press(Qt::Key_Escape);
  EXPECT_EQ(page->model().opened(), std::nullopt);
  EXPECT_TRUE(page->model().picked().has_value());
  press(Qt::Key_Escape);
  EXPECT_EQ(page->model().picked(), std::nullopt);
}

TEST_F(PageOverHarness, KeysTheModelLeavesTravelOnToTheWindow) {
  struct Catcher : QObject {
    std::vector<int> keys;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
      return false;
    }
  } catcher;
  window.installEventFilter(&catcher);
  press(Qt::Key_A);
  press(Qt::Key_Space);  // nothing picked: the model leaves it
  press(Qt::Key_Down);
  EXPECT_EQ(catcher.keys, (std::vector<int>{Qt::Key_A, Qt::Key_Space}));
}

TEST_F(PageOverHarness, ClosingTheWindowShutsThePaneAndShowingItAgainOpensIt) {
  window.close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(page->model().shut());
  EXPECT_FALSE(page->content()->isVisibleTo(page));
  window.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->model().shut());
  EXPECT_TRUE(page->content()->isVisibleTo(page));
}

TEST_F(PageOverHarness, FramesAreReportedInThePagesSpace) {
  const QRectF plate = page->model().plateFrame();
  const QRectF scroll = page->model().scrollFrame();
  EXPECT_EQ(scroll, QRectF(0, 0, page->width(), page->height()));
  EXPECT_GT(plate.height(), 0);
  // Centred across, at least 52 from the top.
  EXPECT_NEAR(plate.center().x(), page->width() / 2.0, 12);
  EXPECT_GE(plate.top(), 52);
}

TEST_F(PageOverHarness, EscapeClosesAnOpenBubbleBeforeTheOpenCard) {
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  const auto opened = page->model().opened();
  ASSERT_TRUE(opened);
  page->model().setShowingStatus(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(page->statusBubble()->isOpen());
  EXPECT_TRUE(page->tapCatcher()->isVisible());
  EXPECT_TRUE(page->behindBlur().on());
  press(Qt::Key_Escape);
  EXPECT_FALSE(page->model().showingStatus());
  EXPECT_FALSE(page->statusBubble()->isOpen());
  EXPECT_FALSE(page->tapCatcher()->isVisible());
  EXPECT_FALSE(page->behindBlur().on());
  EXPECT_EQ(page->model().opened(), opened);
}

TEST_F(PageOverHarness, ADaemonThatStopsAnsweringGetsTheNoticeAfterTwentySecondsAndLosesItOnTheNextGoodStatus) {
  // Every connection closes, for longer than the test runs.
  daemon.control("fault close 100000");
  scheduler.runNext();
  ASSERT_TRUE(queue.runUntil([&] { return model.troubledSince().has_value(); }));
  const seams::Instant first = *model.troubledSince();
  const auto since = [&] { return std::chrono::duration<double>(clock.now - first).count(); };
  const auto pollUntil = [&](double seconds) {
    while (since() < seconds) {
      ASSERT_EQ(scheduler.waiting(), 1u);
      scheduler.runNext();
      ASSERT_TRUE(queue.runUntil([&] { return scheduler.waiting() == 1; }));
    }
    QCoreApplication::processEvents();
  };

  pollUntil(19);
  ASSERT_LT(since(), 20);
  EXPECT_FALSE(model.trouble());
  EXPECT_FALSE(page->notice() && page->notice()->isVisible());
  EXPECT_FALSE(page->troubleBlur().on());

  pollUntil(20);
  ASSERT_TRUE(model.trouble());
  ASSERT_TRUE(page->notice());
  EXPECT_TRUE(page->notice()->isVisible());
  EXPECT_EQ(page->notice()->text(), "Bramblecot's daemon is not answering.");
  EXPECT_TRUE(page->notice()->buttons().empty());
  EXPECT_TRUE(page->troubleBlur().on());
  // The cards stay as they were under the blur.
  EXPECT_EQ(cardTitles().size(), 7u);

  daemon.control("clear_faults");
  scheduler.runNext();
  ASSERT_TRUE(queue.runUntil([&] { return !model.trouble(); }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->notice()->isVisible());
  EXPECT_FALSE(page->troubleBlur().on());
}

}  // namespace
