// The tunnels page on the offscreen platform over a scripted daemon: the
// trouble notice with the services' remedies, a daemon that starts itself,
// the bubbles' catching layer, the shell's requests at first show, alerts,
// sheets and dropped files.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "config/import_body.hpp"
#include "status/spots_field.hpp"
#include "status/status_bubble_view.hpp"
#include "status/status_panel.hpp"
#include "controls/buttons.hpp"
#include "dropped_files.hpp"
#include "memory_store.hpp"
#include "pane_world.hpp"
#include "support.hpp"
#include "tunnel_fixtures.hpp"
#include "tunnels/blurred.hpp"
#include "tunnels/notice.hpp"
#include "tunnels/tunnel_card.hpp"
#include "tunnels/tunnel_order.hpp"
#include "shell/pane_sheet_bodies.hpp"
#include "tunnels/tunnels_pane_view.hpp"
#include "visual/bare_button.hpp"
#include "visual/bubble_view.hpp"
#include "visual/frame_layer.hpp"
#include "visual/kept_at_rest.hpp"
#include "visual/testing/test_application.hpp"

namespace {

using looptest::testApp;

using fixtures::own;
using fixtures::purchased;

struct ScriptedJobs final : Services::Jobs {
  Services::Engine state = Services::Engine::running;
  int restarts = 0, loginItemsOpened = 0;
  Services::Engine engine() override { return state; }
  bool legacyJob() override { return false; }
  void enroll(Services::Answer answer) override { answer(std::nullopt); }
  void withdraw(Services::Answer answer) override {
    ++restarts;
    answer(std::nullopt);
  }
  std::optional<std::string> openLoginItems() override {
    ++loginItemsOpened;
    return std::nullopt;
  }
  std::optional<std::string> openAtLogin() override { return std::nullopt; }
  bool opensAtLogin() override { return false; }
};

class Page : public ::testing::Test, protected panetest::PaneWorld {
 protected:
  Page() {
    report({own("wg0", "Home"), own("wg1", "Office"), purchased("wg2", "Amsterdam")});
    window.resize(640, 720);
  }
  ~Page() override { delete page; }

  // Made on first use, so a test can set things up before the page exists.
  TunnelsPaneView& shown() {
    if (!page) {
      auto* layout = new QVBoxLayout(&window);
      layout->setContentsMargins(0, 0, 0, 0);
      page = new TunnelsPaneView(parts(), services, PaneSheetBodies::over(keys, timeline), &window, timeline);
      layout->addWidget(page);
      window.show();
    }
    settle();
    return *page;
  }
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Shown in front of the active app, what eases in settled.
  TunnelsPaneView& attentive() {
    TunnelsPaneView& p = shown();
    p.model().setAppActive(true);
    p.model().setCovered(false);
    settle();
    timeline.advance(2);
    settle();
    return p;
  }
  // The daemon's status each second for `beats` seconds, saying what it said.
  void sameStatuses(int beats) {
    for (int beat = 0; beat < beats; ++beat) {
      desk.changed();
      settle();
      timeline.advance(1);
      settle();
    }
  }
  void troubled(DaemonTrouble trouble) {
    desk.troubleNow = std::move(trouble);
    desk.changed();
    settle();
  }
  QUrl file(const std::string& name, const std::string& text) { return files.file(name, text); }
  // A drag over the page and its drop; whether the page took it.
  bool dropOn(const QList<QUrl>& urls) {
    const bool took = DroppedFiles::dropOn(page, urls);
    settle();
    return took;
  }

  QApplication& application = testApp();
  ScriptedJobs jobs;
  Services services{defaults, jobs, false};
  Motion::SteppedTimeline timeline;
  QWidget window;
  TunnelsPaneView* page = nullptr;
  DroppedFiles files{"pane-page"};
};

TEST_F(Page, TheNoticeOffersWhatTheRemedyOffersAndItsButtonActs) {
  struct Case {
    DaemonTrouble trouble;
    Services::Engine engine;
    std::string text;
    std::vector<QString> buttons;
  };
  const std::vector<Case> cases = {
      {DaemonTrouble::notRunning(),
       Services::Engine::needsApproval,
       "Bramblecot needs your permission to run in the background.",
       {"Open Login Items"}},
      {DaemonTrouble::silent("no reply"),
       Services::Engine::running,
       "Bramblecot's daemon is not answering.",
       {"Restart It"}},
      {DaemonTrouble::notPermitted(), Services::Engine::running, "This account may not open Bramblecot's daemon.", {}},
  };
  TunnelsPaneView& p = shown();
  for (const Case& c : cases) {
    jobs.state = c.engine;
    troubled(c.trouble);
    ASSERT_TRUE(p.notice() && p.notice()->isVisible()) << c.text;
    EXPECT_EQ(p.notice()->text().toStdString(), c.text);
    std::vector<QString> titles;
    for (const CTA* button : p.notice()->buttons()) titles.push_back(button->text());
    EXPECT_EQ(titles, c.buttons) << c.text;
    EXPECT_EQ(p.notice()->closeButton(), nullptr);
  }
  jobs.state = Services::Engine::needsApproval;
  troubled(DaemonTrouble::notRunning());
  p.notice()->buttons().front()->click();
  EXPECT_EQ(jobs.loginItemsOpened, 1);
  EXPECT_TRUE(p.notice()->isVisible()) << "the notice goes only with the trouble";
}

TEST_F(Page, EachShowingOfTheNoticeFadesInAndGrowsOverAQuarterSecond) {
  jobs.state = Services::Engine::running;
  TunnelsPaneView& p = shown();
  for (int showing = 0; showing < 2; ++showing) {
    troubled(DaemonTrouble::notPermitted());
    ASSERT_TRUE(p.notice() && p.notice()->isVisible());
    EXPECT_EQ(p.notice()->opacity(), 0) << showing;
    EXPECT_NEAR(p.notice()->scale(), 0.97, 1e-9) << showing;
    timeline.advance(0.125);
    EXPECT_GT(p.notice()->opacity(), 0.5) << "easing out, past half way at half time";
    EXPECT_LT(p.notice()->opacity(), 1);
    timeline.advance(0.125);
    EXPECT_EQ(p.notice()->opacity(), 1) << showing;
    EXPECT_EQ(p.notice()->scale(), 1) << showing;
    desk.troubleNow.reset();
    desk.changed();
    settle();
    EXPECT_FALSE(p.notice()->isVisible());
  }
}

TEST_F(Page, TheScrollIndicatorLiesOverTheEdgeAndThePlateStaysCentred) {
  for (int n = 3; n < 14; ++n) desk.report->tunnels.push_back(own("wg" + std::to_string(n), "T" + std::to_string(n)));
  window.resize(640, 420);
  TunnelsPaneView& page = shown();
  QScrollBar* indicator = page.indicator();
  ASSERT_GT(page.scroller()->verticalScrollBar()->maximum(), 0) << "more than fits";
  EXPECT_FALSE(indicator->isVisible()) << "at rest the indicator is hidden";
  page.scroller()->verticalScrollBar()->setValue(10);
  EXPECT_TRUE(indicator->isVisible()) << "the content moves: the indicator shows";
  EXPECT_EQ(indicator->geometry().right(), page.scroller()->width() - 1);
  EXPECT_EQ(page.scroller()->viewport()->width(), page.scroller()->width()) << "the content keeps the whole width";
  const QRectF plate = page.model().plateFrame();
  EXPECT_NEAR(plate.center().x(), page.width() / 2.0, 1);
  // Moving the indicator scrolls the content, and the wheel's scrolling
  // moves the indicator.
  indicator->setValue(indicator->maximum());
  EXPECT_EQ(page.scroller()->verticalScrollBar()->value(), indicator->maximum());
  page.scroller()->verticalScrollBar()->setValue(0);
  EXPECT_EQ(indicator->value(), 0);
  // All of it fits: no indicator.
  desk.report->tunnels.resize(3);
  desk.changed();
  window.resize(640, 900);
  settle();
  timeline.advance(TunnelsPlate::resizeEase);  // the plate has eased down
  settle();
  EXPECT_FALSE(indicator->isVisible());
}

// Scrolled down the list, the daemon's reports that add, drop, change or
// reorder tunnels leave the list where the user put it.
TEST_F(Page, ReportsThatChangeTheListKeepItsScrollPosition) {
  std::vector<Proto::TunnelState> list = {own("wg0", "Home"), own("wg1", "Office"), purchased("wg2", "Amsterdam")};
  for (int n = 3; n < 16; ++n) list.push_back(own("wg" + std::to_string(n), "T" + std::to_string(n)));
  report(list);
  window.resize(640, 420);
  TunnelsPaneView& page = shown();
  QScrollBar* bar = page.scroller()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 400) << "the list must be long enough to scroll";
  const int at = bar->maximum() / 2;
  bar->setValue(at);

  struct Case {
    const char* what;
    std::function<void(std::vector<Proto::TunnelState>&)> change;
    bool regroups;  // tunnels come or go: the plate's height eases
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](auto&) {}, false},
      {"a tunnel added at the top", [](auto& tunnels) { tunnels.push_back(own("wg40", "Aardvark")); }, true},
      {"a tunnel added at the end", [](auto& tunnels) { tunnels.push_back(own("wg41", "Zebra")); }, true},
      {"a tunnel above the view removed",
       [](auto& tunnels) { std::erase_if(tunnels, [](const auto& t) { return t.name == "wg40"; }); }, true},
      {"a tunnel above the view goes up", [](auto& tunnels) { tunnels[0].actuallyUp = tunnels[0].policyUp = true; },
       false},
      {"a tunnel above the view renamed", [](auto& tunnels) { tunnels[1].label = "Bureau"; }, false},
      {"the report's order turned round", [](auto& tunnels) { std::reverse(tunnels.begin(), tunnels.end()); }, false},
      {"a manual order that turns the list round",
       [&page](auto& tunnels) {
         std::vector<std::string> names;
         for (const auto& tunnel : tunnels) names.push_back(tunnel.name);
         page.model().reordered(names);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int height = page.plate()->height();
    c.change(list);
    report(list);
    desk.changed();
    settle();
    EXPECT_EQ(bar->value(), at) << "as the report is drawn";
    if (c.regroups) {
      EXPECT_EQ(page.plate()->height(), height) << "the plate's height jumped";
    }
    timeline.advance(TunnelsPlate::resizeEase / 2);
    settle();
    EXPECT_EQ(bar->value(), at) << "while the plate eases";
    if (c.regroups) {
      EXPECT_NE(page.plate()->height(), height) << "the plate's height did not ease";
    }
    timeline.advance(TunnelsPlate::resizeEase);
    settle();
    EXPECT_EQ(bar->value(), at) << "once the plate has eased";
  }
}

// A wheel step moves the plate under the status disc and nothing else: the
// bite follows each step, and the list is neither read nor sorted again
// for it, nor every card's values worked out and compared. A change of the
// list in the same turn as a step, before it or after it, is drawn in full.
TEST_F(Page, AScrollMovesTheBiteAloneAndAChangeBesideItIsDrawnInFull) {
  std::vector<Proto::TunnelState> list = {own("wg0", "Home"), own("wg1", "Office"), purchased("wg2", "Amsterdam")};
  for (int n = 3; n < 40; ++n) list.push_back(fixtures::up(own("wg" + std::to_string(n), "T" + std::to_string(n))));
  report(list);
  window.resize(640, 420);
  TunnelsPaneView& page = shown();
  QScrollBar* bar = page.scroller()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 400) << "the list must be long enough to scroll";
  const auto biteFollows = [&page] {
    EXPECT_EQ(page.plate()->values().bites, TunnelsPaneView::bitesOf(page.model(), page.model().status()))
        << "the bite is where the disc is";
  };

  std::size_t read = 0;
  std::vector<std::vector<Bite>> seen;
  for (int value = 0; value <= bar->maximum(); value += 37) {
    SCOPED_TRACE(value);
    const std::size_t before = desk.listings;
    bar->setValue(value);
    settle();
    read += desk.listings - before;
    biteFollows();
    const std::vector<Bite>& bites = page.plate()->values().bites;
    if (seen.empty() || seen.back() != bites) seen.push_back(bites);
  }
  EXPECT_EQ(read, 0U) << "the list was read again for a scroll";
  EXPECT_GT(seen.size(), 2U) << "the bite moved with the plate";

  for (const bool scrollFirst : {true, false}) {
    SCOPED_TRACE(scrollFirst ? "the scroll first" : "the change first");
    const std::string label = scrollFirst ? "Home, scrolled first" : "Home, changed first";
    const int to = bar->value() / 2;
    if (scrollFirst) bar->setValue(to);
    list[0].label = label;
    report(list);
    desk.changed();
    if (!scrollFirst) bar->setValue(to);
    settle();
    ASSERT_NE(page.plate()->card("wg0"), nullptr);
    EXPECT_EQ(page.plate()->card("wg0")->titleLine()->text().toStdString(), label);
    biteFollows();
  }
}

TEST_F(Page, ADaemonThatStartsItselfGetsNoNoticeAndThePlateSaysSo) {
  desk.report.reset();
  jobs.state = Services::Engine::running;
  TunnelsPaneView& p = shown();
  troubled(DaemonTrouble::notRunning());
  EXPECT_FALSE(p.notice() && p.notice()->isVisible());
  EXPECT_FALSE(p.troubleBlur().on());
  EXPECT_EQ(p.plate()->values().loadingWords, "Starting Bramblecot's daemon\u2026");
}

TEST_F(Page, TheStatusBarsStopWhenTheWindowCloses) {
  report({fixtures::up(own("wg0", "Home"))});
  TunnelsPaneView& p = shown();
  p.model().setAppActive(true);
  p.model().setCovered(false);
  settle();
  ASSERT_TRUE(p.statusBubble()->barsMoving());
  window.close();
  settle();
  ASSERT_TRUE(p.model().shut());
  EXPECT_FALSE(p.statusBubble()->barsMoving());
}

// The largest difference of any colour channel between two pictures of one
// size.
int farthest(const QImage& one, const QImage& other) {
  const QImage a = one.convertToFormat(QImage::Format_RGB32), b = other.convertToFormat(QImage::Format_RGB32);
  int most = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      most = std::max(
          {most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    }
  }
  return most;
}

// Paint events that reach into `area` (in the window), by the widget
// painted (its class and address).
struct Paints final : QObject {
  explicit Paints(QRect area) : area(area) {}
  QRect area;
  std::map<std::pair<std::string, const QObject*>, int> of;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && event->type() == QEvent::Paint) {
      const QRect here = area.translated(-widget->mapTo(widget->window(), QPoint(0, 0)));
      if (static_cast<QPaintEvent*>(event)->region().intersects(here))
        ++of[{watched->metaObject()->className(), watched}];
    }
    return false;
  }
};

// With its window closed and no bubble open the page shows nothing: a
// status each second, with figures that move, a tunnel that comes up and
// goes down, a card renamed, paints nothing and is not even read by the
// page (each reading orders the whole list). With a bubble open the page
// stays live as its window closes, and still paints nothing.
TEST_F(Page, AClosedWindowPaintsNothingUnderALiveStatus) {
  std::vector<Proto::TunnelState> list{fixtures::up(own("wg0", "Home")), own("wg1", "Office"),
                                       purchased("wg2", "Amsterdam")};
  list[0].lastHandshakeAgeSecs = 1;
  report(list);
  TunnelsPaneView& p = attentive();
  struct Redraws final : QObject {
    int asked = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      asked += event->type() == QEvent::MetaCall;
      return false;
    }
  } redraws;
  p.installEventFilter(&redraws);
  const auto liveStatuses = [&] {
    for (int beat = 0; beat < 6; ++beat) {
      list[0].rxBytes += 70000;
      list[0].txBytes += 9000;
      list[0].lastHandshakeAgeSecs = beat % 3 + 1;
      list[1].desiredUp = list[1].actuallyUp = beat % 2 == 1;
      list[2].label = beat % 2 ? "Rotterdam" : "Amsterdam";
      report(list);
      desk.changed();
      settle();
      timeline.advance(1);
      settle();
    }
  };
  struct Case {
    const char* what;
    std::function<void()> open;
    bool live;  // the page still reads each status
  };
  const std::vector<Case> cases = {
      {"no bubble open", [] {}, false},
      {"the status panel open", [&] { p.model().setShowingStatus(true); }, true},
      {"the policy panel open", [&] { p.model().setShowingPolicy(true); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.open();
    settle();
    timeline.advance(2);
    settle();
    window.close();
    settle();
    ASSERT_TRUE(p.model().shut());
    timeline.advance(2);  // what eased as it closed has ended
    settle();
    Paints paints(QRect(QPoint(-4000, -4000), QSize(8000, 8000)));
    application.installEventFilter(&paints);
    redraws.asked = 0;
    liveStatuses();
    application.removeEventFilter(&paints);
    for (const auto& [painted, count] : paints.of) ADD_FAILURE() << painted.first << " painted " << count << " times";
    if (c.live) {
      EXPECT_GT(redraws.asked, 0) << "with a bubble open the content stays live";
    } else {
      EXPECT_EQ(redraws.asked, 0) << "statuses read while nothing shows";
    }
    p.model().closeBubbles();
    window.show();
    settle();
    timeline.advance(2);
    settle();
    // Shown again, the page reads the list as it now stands.
    ASSERT_NE(p.plate()->card("wg2"), nullptr);
    EXPECT_EQ(p.plate()->card("wg2")->values().title, list[2].label);
  }
  p.removeEventFilter(&redraws);
}

TEST_F(Page, AFrameOfTheStatusBarsPaintsOnlyTheBars) {
  report({fixtures::up(own("wg0", "Home")), own("wg1", "Office"), purchased("wg2", "Amsterdam")});
  TunnelsPaneView& p = attentive();
  ASSERT_TRUE(p.statusBubble()->barsMoving());
  const QWidget* bars = p.statusBubble()->bubble()->controlLayer();
  ASSERT_TRUE(bars->isVisible());
  const QRect square(bars->mapTo(&window, QPoint(0, 0)), bars->size());
  // The pixels of the bars' square on the screen.
  const auto onScreen = [&] { return window.screen()->grabWindow(window.winId()).toImage().copy(square); };
  const QImage before = onScreen();
  Paints paints(square);
  application.installEventFilter(&paints);
  const int frames = 30;
  for (int i = 0; i < frames; ++i) {
    timeline.advance(1.0 / 30);
    settle();
  }
  application.removeEventFilter(&paints);
  // The first frame takes a picture of what lies under the bars, which
  // paints the plate, the cards and the glass there once; no frame after
  // it paints anything there but the bars. Over the second the bars draw
  // a frame each time one of them has moved a pixel, some fifteen or more.
  EXPECT_GE((paints.of[{"FrameLayer", bars}]), 15);
  paints.of.erase({"FrameLayer", bars});
  for (const auto& [painted, count] : paints.of) EXPECT_LE(count, 1) << painted.first;
  // A frame now, so the fresh paint below draws the bars at its time.
  p.statusBubble()->bubble()->controlFrame();
  const QImage framed = onScreen();
  EXPECT_TRUE(before != framed) << "the bars moved";
  window.repaint();
  EXPECT_TRUE(framed == onScreen()) << "the bars' frames drew what a fresh paint of the window draws";
}

// The list scrolled a step before every frame of the bars: what lies under
// them changes between any two frames, so the frames take no picture of it
// (each take walks every widget in the window) and repaint what lies there
// instead; once the list holds still a frame takes the picture again.
TEST_F(Page, WhileTheListScrollsUnderTheBarsTheirFramesTakeNoPicture) {
  std::vector<Proto::TunnelState> list{fixtures::up(own("wg0", "Home"))};
  for (int n = 1; n < 40; ++n) list.push_back(own("wg" + std::to_string(n), "T" + std::to_string(n)));
  report(list);
  TunnelsPaneView& p = attentive();
  ASSERT_TRUE(p.statusBubble()->barsMoving());
  const FrameLayer* bars = p.statusBubble()->bubble()->controlLayer();
  QScrollBar* bar = p.scroller()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 400) << "the list must be long enough to scroll";
  const auto frameAfter = [&](int scroll) {
    bar->setValue(bar->value() + scroll);
    settle();
    timeline.advance(1.0 / 30);
    settle();
  };
  for (int i = 0; i < 10 && !bars->keeping(); ++i) frameAfter(0);
  ASSERT_TRUE(bars->keeping()) << "the list at rest";
  int kept = 0;
  for (int i = 0; i < 30; ++i) {
    frameAfter(7);
    kept += bars->keeping();
  }
  EXPECT_LE(kept, 1) << "frames that kept a picture while the list scrolled";
  for (int i = 0; i < 10 && !bars->keeping(); ++i) frameAfter(0);
  EXPECT_TRUE(bars->keeping()) << "the list holds still";
}

// A long list scrolled through leaves every card it passed with the glow
// and shadow pictures it last drew. Once painting rests, the cards out of
// sight keep none and those in sight only what they draw now, enough to
// draw them again; closed, the window's cards keep none.
TEST_F(Page, CardsOutOfSightLetGoOfTheirPicturesOncePaintingRests) {
  std::vector<Proto::TunnelState> list;
  for (int n = 0; n < 40; ++n) {
    Proto::TunnelState tunnel = fixtures::up(own("wg" + std::to_string(n), "T" + std::to_string(n)));
    tunnel.lastHandshakeAgeSecs = 5;  // up and carrying: the card glows
    list.push_back(tunnel);
  }
  report(list);
  TunnelsPaneView& p = shown();
  p.model().setAppActive(false);  // the bars rest
  settle();
  timeline.advance(2);
  settle();
  QScrollBar* bar = p.scroller()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 1500) << "the list must be long enough to scroll";
  const std::vector<TunnelCard*> cards = p.plate()->cards();
  QWidget* view = p.scroller()->viewport();
  const auto inSight = [&](const TunnelCard* card) {
    return QRect(card->mapTo(view, QPoint(0, 0)), card->size()).intersects(view->rect());
  };
  const auto kept = [&](bool seen) {
    qsizetype bytes = 0;
    for (const TunnelCard* card : cards) bytes += inSight(card) == seen ? card->keptBytes() : 0;
    return bytes;
  };
  // Down the list and back, a wheel's steps at a time, each drawn.
  for (int at = 0; at <= bar->maximum(); at += 120) {
    bar->setValue(at);
    settle();
  }
  for (int at = bar->maximum(); at >= 0; at -= 120) {
    bar->setValue(at);
    settle();
  }
  bar->setValue(0);
  settle();
  ASSERT_GT(kept(false), 0) << "while the list moves, the cards it passed keep what they drew";
  const qsizetype seen = kept(true);
  ASSERT_GT(seen, 0);

  timeline.advance(KeptAtRest::rest);
  settle();
  EXPECT_EQ(kept(false), 0);
  for (const TunnelCard* card : cards) {
    if (!inSight(card)) {
      EXPECT_FALSE(card->watched());
    }
  }
  const qsizetype resting = kept(true);
  EXPECT_GT(resting, 0);
  EXPECT_LE(resting, seen);
  (void)window.grab();
  EXPECT_EQ(kept(true), resting) << "the cards in sight are drawn from what they kept, with nothing drawn anew";

  window.close();
  settle();
  timeline.advance(KeptAtRest::rest);
  settle();
  EXPECT_EQ(kept(true) + kept(false), 0) << "the window closed";
  EXPECT_EQ(KeptAtRest::watchedCount(), 0);
}

// The daemon's status comes every second and mostly says what it said:
// such a status repaints nothing (the plate, the backdrop, the bubbles and
// the cards were all painted again with each one).
TEST_F(Page, AStatusThatChangesNothingPaintsNothing) {
  report({own("wg0", "Home"), own("wg1", "Office"), purchased("wg2", "Amsterdam")});
  TunnelsPaneView& p = shown();
  p.model().setAppActive(false);  // the bars rest
  settle();
  timeline.advance(2);  // what eases in has settled
  settle();
  Paints paints(QRect(QPoint(0, 0), window.size()));
  // Nor does it lay the cards out again: with hundreds of them that cost
  // more than all the rest.
  struct Layouts final : QObject {
    int asked = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      asked += event->type() == QEvent::LayoutRequest;
      return false;
    }
  } layouts;
  application.installEventFilter(&paints);
  application.installEventFilter(&layouts);
  sameStatuses(3);
  for (const auto& [painted, count] : paints.of) ADD_FAILURE() << painted.first << " painted " << count << " times";
  EXPECT_EQ(layouts.asked, 0);
  application.removeEventFilter(&layouts);
  application.removeEventFilter(&paints);
}

// Under an open bubble the content is blurred from a picture held between
// statuses: a status that changes nothing there takes no new picture (each
// take paints the content and the whole window again), one that changes a
// card does.
TEST_F(Page, UnderAnOpenBubbleAStatusRepaintsTheContentOnlyWhenItChangesIt) {
  report({own("wg0", "Home"), own("wg1", "Office"), purchased("wg2", "Amsterdam")});
  TunnelsPaneView& p = shown();
  p.model().setAppActive(false);  // the bars rest
  p.model().setShowingStatus(true);
  settle();
  timeline.advance(2);  // the bubble has opened and the blur settled
  settle();
  Paints paints(QRect(QPoint(0, 0), window.size()));
  const auto content = [&] {
    int n = 0;
    for (const auto& [painted, count] : paints.of) {
      if (painted.first == "TunnelCard" || painted.first == "PlateView") n += count;
    }
    return n;
  };
  application.installEventFilter(&paints);
  sameStatuses(3);
  EXPECT_EQ(content(), 0) << "statuses that change nothing";
  report({own("wg0", "Home"), own("wg1", "Office"), purchased("wg2", "Rotterdam")});
  desk.changed();
  settle();
  EXPECT_GT(content(), 0) << "a status that renames a card";
  // A new scheme fades the content in with no status to say so: it is
  // taken at once and again once the fades have ended.
  timeline.advance(2);
  settle();
  paints.of.clear();
  const QPalette before = QApplication::palette();
  QPalette dark = before;
  dark.setColor(QPalette::Window, Theme::ground(ColorScheme::dark));
  QApplication::setPalette(dark);
  settle();
  EXPECT_GT(content(), 0) << "the new scheme";
  timeline.advance(1);
  settle();
  paints.of.clear();
  timeline.advance(1);
  settle();
  EXPECT_GT(content(), 0) << "the new scheme's fades ended";
  QApplication::setPalette(before);
  application.removeEventFilter(&paints);
}

// With the status panel open and nothing changing, a frame of its spots
// repaints their layer alone: not the cards, the panel, the glass, nor the
// blurred content under it (each repaint there draws the held blur over the
// spots' whole rect, in fills tall enough to wake the raster engine's
// threads), though the panel's close button lies over the layer. What it
// draws is what a fresh paint of the window draws.
TEST_F(Page, WithThePanelOpenASpotsFrameRepaintsItsLayerAlone) {
  // A spot for each live tunnel: enough of them that the field moves in
  // most frames.
  std::vector<Proto::TunnelState> live;
  for (int i = 0; i < 12; ++i) {
    live.push_back(fixtures::up(own("wg" + std::to_string(i), "Tunnel " + std::to_string(i))));
  }
  report(live);
  TunnelsPaneView& p = shown();
  // Attentive, so the spots step.
  p.model().setAppActive(true);
  p.model().setCovered(false);
  p.model().setShowingStatus(true);
  settle();
  timeline.advance(2);  // the bubble has opened and the blur settled
  settle();
  const StatusPanel* panel = p.statusBubble()->panel();
  ASSERT_TRUE(panel && panel->isVisible());
  const FrameBetween* layer = panel->field()->frameLayer();
  ASSERT_TRUE(layer && layer->isVisible());
  const QRect area(layer->mapTo(&window, QPoint(0, 0)), layer->size());
  const auto* close = p.statusBubble()->bubble()->findChild<BareButton*>();
  ASSERT_TRUE(close && close->isVisible());
  ASSERT_TRUE(area.intersects(QRect(close->mapTo(&window, QPoint(0, 0)), close->size())))
      << "the close button must lie over the spots for this test";
  const auto onScreen = [&] { return window.screen()->grabWindow(window.winId()).toImage().copy(area); };
  // A second of frames first: what eases in after the opening has landed.
  // The frames are the test's clock's alone: the event loop's own timers,
  // which fire between them the more often the slower the build (under
  // the sanitizers, in every frame), are held while they run, so what is
  // counted is what a frame repaints.
  const auto frames = [&] {
    for (int i = 0; i < 30; ++i) {
      timeline.advance(1.0 / 30);
      for (int j = 0; j < 3; ++j) QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    }
  };
  frames();
  // A frame that paints the layer alone paints nothing under it first. What
  // lies under the field also repaints for what changes there (the second's
  // figures, the held blur taken again once they have eased in), and the
  // layer is painted over each such repaint; but on its own a frame
  // repaints none of it.
  struct Frames final : QObject {
    Frames(const QWidget* layer, QRect area) : layer(layer), area(area) {}
    const QWidget* layer;
    QRect area;
    int painted = 0;
    int alone = 0;
    bool underSince = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (!widget || event->type() != QEvent::Paint) return false;
      if (widget == layer) {
        ++painted;
        if (!underSince) ++alone;
        underSince = false;
        return false;
      }
      const QRect here = area.translated(-widget->mapTo(widget->window(), QPoint(0, 0)));
      const bool under = widget->isAncestorOf(layer) || layer->parentWidget()->isAncestorOf(widget);
      if (under && static_cast<QPaintEvent*>(event)->region().intersects(here)) underSince = true;
      return false;
    }
  } seen(layer, area);
  application.installEventFilter(&seen);
  frames();
  application.removeEventFilter(&seen);
  EXPECT_GE(seen.painted, 5) << "the spots moved";
  EXPECT_GE(seen.alone, 3) << "of " << seen.painted << " frames, the rest repainted what lies under the field";

  const QImage framed = onScreen();
  window.repaint();
  EXPECT_LE(farthest(framed, onScreen()), 3) << "a frame drew what a fresh paint draws, but for rounding";
}

// A daemon whose report stands still (an idle tunnel, a frozen daemon)
// tells nobody anything, yet what the shown pane counts from a date goes on
// counting with the app's beat: the open panel's time carrying each second,
// a card's days of term as a day ends. A closed window hears no beat.
TEST_F(Page, TimesCountedFromADateMoveWithTheBeatWhileTheReportStandsStill) {
  const auto unixNow = [](seams::Instant at) {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count());
  };
  Proto::TunnelState carrying = fixtures::up(own("wg0", "Home"));
  carrying.upSince = unixNow(timeline.wall()) - 10;
  // Two days and a second left: the next second leaves one day and more.
  Proto::TunnelState term = purchased("wg2", "Amsterdam");
  term.issued->termEndsAt = unixNow(clock.wall()) + 2 * 86400 + 1;
  report({carrying, own("wg1", "Office"), term});
  Observers<> beat;
  TunnelsPane::Parts beating = parts();
  beating.seconds = &beat;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  page = new TunnelsPaneView(std::move(beating), services, PaneSheetBodies::over(keys, timeline), &window, timeline);
  layout->addWidget(page);
  window.show();
  settle();
  page->model().setAppActive(false);
  page->model().setShowingStatus(true);
  settle();
  timeline.advance(2);
  clock.advance(2);
  settle();
  const StatusPanel* panel = page->statusBubble()->panel();
  ASSERT_TRUE(panel && panel->isVisible());
  ASSERT_NE(panel->row("wg0"), nullptr);
  const TunnelCard* card = page->plate()->card("wg2");
  ASSERT_NE(card, nullptr);
  // As the panel read them when it opened.
  EXPECT_EQ(panel->row("wg0")->said().toStdString(), "10s");
  EXPECT_EQ(card->values().note, "Term ends in 2 days");

  // The same report, a second on: nothing is told but the beat.
  const auto second = [&] {
    timeline.advance(1);
    clock.advance(1);
    beat.tell();
    settle();
  };
  second();
  EXPECT_EQ(panel->row("wg0")->said().toStdString(), "13s");
  EXPECT_EQ(card->values().note, "Term ends tomorrow");
  second();
  EXPECT_EQ(panel->row("wg0")->said().toStdString(), "14s");

  page->model().setShowingStatus(false);
  page->model().setShut(true);
  settle();
  EXPECT_TRUE(beat.empty()) << "a closed window follows no beat";
}

TEST_F(Page, OneClickOnTheCatchingLayerClosesBothBubbles) {
  TunnelsPaneView& p = shown();
  EXPECT_FALSE(p.tapCatcher()->isVisible());
  p.model().setShowingPolicy(true);
  settle();
  ASSERT_TRUE(p.tapCatcher()->isVisible());
  EXPECT_TRUE(p.plate()->values().behind);
  QTest::mouseClick(p.tapCatcher(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  settle();
  EXPECT_FALSE(p.model().showingPolicy() || p.model().showingStatus());
  EXPECT_FALSE(p.tapCatcher()->isVisible());
  EXPECT_FALSE(p.plate()->values().behind);
}

TEST_F(Page, ARequestMadeBeforeTheWindowOpensOpensItsCardAtFirstShow) {
  doors.setOpening("wg1");
  TunnelsPaneView& p = shown();
  EXPECT_EQ(doors.opening(), std::nullopt);
  EXPECT_EQ(p.model().opened(), "wg1");
  EXPECT_EQ(p.plate()->values().opened, "wg1");
  // Later requests are followed as they come; an unknown name clears silently.
  doors.setOpening("wg9");
  settle();
  EXPECT_EQ(doors.opening(), std::nullopt);
  EXPECT_EQ(p.model().opened(), "wg1");
  EXPECT_EQ(p.alertBox(), nullptr);
}

TEST_F(Page, RenewingAListedTunnelOpensItAndShowsNotInThisWindowYet) {
  TunnelsPaneView& p = shown();
  doors.setRenewing("wg2");
  settle();
  EXPECT_EQ(p.model().opened(), "wg2");
  ASSERT_TRUE(p.alertBox());
  EXPECT_EQ(p.alertBox()->text(), "Not in this window yet");
  EXPECT_EQ(p.alertBox()->informativeText(), "Renewing a term is the next piece of work in this window.");
}

TEST_F(Page, AlertsComeOneAtATimeAndOkClearsEach) {
  TunnelsPaneView& p = shown();
  p.model().setMissing("later");
  p.model().setRefused("wg0 <b>busy</b>");
  settle();
  ASSERT_TRUE(p.alertBox());
  EXPECT_EQ(p.alertBox()->text(), "Not in this window yet");
  EXPECT_EQ(p.alertBox()->textFormat(), Qt::PlainText);
  p.alertBox()->buttons().front()->click();
  settle();
  EXPECT_EQ(p.model().missing(), std::nullopt);
  ASSERT_TRUE(p.alertBox());
  EXPECT_EQ(p.alertBox()->text(), "The daemon refused it");
  EXPECT_EQ(p.alertBox()->informativeText(), "wg0 <b>busy</b>");
  p.alertBox()->buttons().front()->click();
  settle();
  EXPECT_EQ(p.model().refused(), std::nullopt);
  EXPECT_EQ(p.alertBox(), nullptr);
}

TEST_F(Page, SheetsFollowTheirDoorsAndEndWithTheirDialog) {
  TunnelsPaneView& p = shown();
  doors.setImporting(true);
  settle();
  ASSERT_TRUE(p.importSheet());
  EXPECT_TRUE(p.importSheet()->isVisible());
  EXPECT_EQ(p.importSheet()->width(), 480);
  // Window-modal, which is what the app's quit looks for to end sheets.
  EXPECT_EQ(p.importSheet()->windowModality(), Qt::WindowModal);
  p.importSheet()->reject();
  settle();
  EXPECT_FALSE(doors.importing());

  doors.setShowingCode(true);
  settle();
  ASSERT_TRUE(p.codeSheet());
  EXPECT_EQ(p.codeSheet()->width(), 440);
  EXPECT_EQ(p.codeSheet()->windowModality(), Qt::WindowModal);
  QTest::keyClick(p.codeSheet(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(doors.showingCode());
  doors.setShowingCode(true);
  settle();
  ASSERT_TRUE(p.codeSheet());
  QTest::keyClick(p.codeSheet(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(doors.showingCode());
  EXPECT_FALSE(p.codeSheet() && p.codeSheet()->isVisible());
}

// A sheet opened in one scheme follows a change of theme while it is up:
// the code sheet's parts and the import panel's buttons are drawn anew.
TEST_F(Page, OpenSheetsFollowAChangeOfTheme) {
  const QPalette before = QApplication::palette();
  const auto wear = [&before](ColorScheme scheme) {
    QPalette palette = before;
    palette.setColor(QPalette::Window, Theme::ground(scheme));
    QApplication::setPalette(palette);
    QCoreApplication::processEvents();
  };
  wear(ColorScheme::light);
  TunnelsPaneView& p = shown();
  doors.setShowingCode(true);
  doors.setImporting(true);
  settle();
  ASSERT_TRUE(p.codeSheet() && p.importSheet());
  auto* done = p.codeSheet()->findChild<CTA*>("done");
  auto* cancel = p.importSheet()->findChild<ImportBody*>()->bottomButton();
  for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
    wear(scheme);
    EXPECT_EQ(done->scheme(), scheme);
    EXPECT_EQ(cancel->scheme(), scheme);
  }
  QApplication::setPalette(before);
}

TEST_F(Page, ThePageGoneTheModelsItFollowedTellNoOneOfIt) {
  shown();
  delete page;
  page = nullptr;
  // Each of these reached the page while it lived; now they find no one,
  // and a request is left for whoever shows next.
  doors.setOpening("wg1");
  doors.setImporting(true);
  plane.keepPrivacy("wg2", PrivacyState::fresh());
  settle();
  EXPECT_EQ(doors.opening(), "wg1");
}

constexpr const char* goodConfig =
    "[Interface]\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\nAddress = 10.0.0.2/32\n\n"
    "[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\nAllowedIPs = 10.0.0.0/8\n";

TEST_F(Page, DroppedFilesOpenTheImportSheetAndShowTheLastRefusal) {
  TunnelsPaneView& p = shown();
  EXPECT_TRUE(dropOn({file("home.conf", goodConfig), file("notes.txt", "milk")}));
  EXPECT_TRUE(doors.importing());
  ASSERT_TRUE(p.importSheet());
  // The panel takes the good file as it appears, whatever came after it.
  auto* panel = p.importSheet()->findChild<ImportBody*>();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->state().showing(), ImportModel::Showing::fileInHand);
  EXPECT_EQ(panel->state().readTitle(), "File read");
  ASSERT_TRUE(panel->state().opened());
  EXPECT_NE(panel->state().opened()->text.find("AllowedIPs = 10.0.0.0/8"), std::string::npos);
  EXPECT_FALSE(keys.offeredConfig());
  ASSERT_TRUE(p.alertBox());
  EXPECT_EQ(p.alertBox()->informativeText(), "notes.txt is not a WireGuard config");
  p.alertBox()->buttons().front()->click();
  doors.setImporting(false);
  settle();

  EXPECT_TRUE(dropOn({file("a.txt", "one"), file("b.txt", "two")}));
  ASSERT_TRUE(p.alertBox());
  EXPECT_EQ(p.alertBox()->informativeText(), "b.txt is not a WireGuard config");
  EXPECT_FALSE(doors.importing());
}

TEST_F(Page, AWebLinkAloneIsRefusedAndChangesNothing) {
  TunnelsPaneView& p = shown();
  EXPECT_FALSE(dropOn({QUrl("https://example.com/home.conf")}));
  EXPECT_FALSE(doors.importing());
  EXPECT_EQ(p.alertBox(), nullptr);
  EXPECT_EQ(p.model().refused(), std::nullopt);
}

// A widget of type T filling `host`, 200 × 80 and painted offscreen.
template <class T>
T* filling(QWidget& host) {
  host.resize(200, 80);
  host.setAttribute(Qt::WA_DontShowOnScreen);
  auto* widget = new T(&host);
  widget->resize(host.size());
  return widget;
}

// A dark line on white, blurred at the notice's radius: the blur reaches
// as far as one Gaussian deviation of that radius does (a tenth of the way
// down, ten points out, the line still shows at over half its strength),
// the same whether drawn by the effect or over a picture (a child that
// carries an effect of its own asks for the picture).
TEST(Blurred, TheNoticesRadiusSpreadsAsOneDeviationByEffectOrOverAPicture) {
  class Line : public QWidget {
   public:
    using QWidget::QWidget;

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.fillRect(rect(), Qt::white);
      p.fillRect(QRect(width() / 2 - 1, 0, 2, height()), Qt::black);
    }
  };
  for (const bool picture : {false, true}) {
    testApp();
    Motion::SteppedTimeline timeline;
    QWidget host;
    auto* line = filling<Line>(host);
    if (picture) {
      auto* child = new QWidget(line);
      child->resize(1, 1);
      child->setGraphicsEffect(new QGraphicsOpacityEffect);
    }
    host.show();
    Blurred blurred(line, timeline);
    blurred.setOn(true);
    timeline.advance(1);
    QApplication::processEvents();
    ASSERT_EQ(blurred.overPicture(), picture);
    ASSERT_EQ(blurred.radius(), NoticeLook::blur);
    const QImage shot = host.grab().toImage();
    const auto dark = [&](int x) { return 255 - qGray(shot.pixel(x, 40)); };
    const int middle = dark(99) + dark(100);
    const int out = dark(99 - int(NoticeLook::blur)) + dark(100 + int(NoticeLook::blur));
    EXPECT_GT(middle, 0) << picture;
    EXPECT_GT(out, middle / 2) << (picture ? "over a picture" : "by the effect") << ": " << out << " of " << middle;
  }
}

// Only an effect that is drawn asks for the picture: one on a child out of
// the widget's sight (a long list's card scrolled away) or hidden leaves
// the blur an effect, as in a widget with none.
TEST(Blurred, OnlyAnEffectInSightAsksForThePicture) {
  struct Case {
    const char* name;
    QRect child;
    bool hidden;
    bool picture;
  };
  for (const Case& c : {Case{"in sight", {10, 10, 20, 20}, false, true},
                        Case{"below the widget's edge", {10, 5000, 20, 20}, false, false},
                        Case{"hidden", {10, 10, 20, 20}, true, false}}) {
    SCOPED_TRACE(c.name);
    testApp();
    Motion::SteppedTimeline timeline;
    QWidget host;
    auto* under = filling<QWidget>(host);
    // Nested, as a card's details lie inside the card.
    auto* card = new QWidget(under);
    card->setGeometry(c.child.adjusted(-5, -5, 5, 5));
    auto* details = new QWidget(card);
    details->setGeometry(5, 5, c.child.width(), c.child.height());
    details->setGraphicsEffect(new QGraphicsOpacityEffect);
    card->setHidden(c.hidden);
    host.show();
    Blurred blurred(under, timeline);
    blurred.setOn(true);
    timeline.advance(1);
    QApplication::processEvents();
    EXPECT_EQ(blurred.overPicture(), c.picture);
  }
}

// A held blur paints the widget under it once per refresh, and again once
// what the change started has eased in, not on every repaint of what lies
// over it; what a refresh reports shows. Unheld, every repaint paints it.
TEST(Blurred, AHeldBlurPaintsTheWidgetOncePerRefreshAndAgainAfterAnEase) {
  class Counted : public QWidget {
   public:
    using QWidget::QWidget;
    int paints = 0;
    QColor colour = Qt::white;

   protected:
    void paintEvent(QPaintEvent*) override {
      ++paints;
      QPainter(this).fillRect(rect(), colour);
    }
  };
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "live");
    testApp();
    Motion::SteppedTimeline timeline;
    QWidget host;
    auto* under = filling<Counted>(host);
    host.show();
    Blurred blurred(under, timeline);
    blurred.setHeld(held);
    blurred.setOn(true);
    timeline.advance(1);
    QApplication::processEvents();
    (void)host.grab();
    const int settled = under->paints;
    // Repaints of the window, as the status panel's frames ask for.
    for (int frame = 0; frame < 3; ++frame) (void)host.grab();
    EXPECT_EQ(under->paints, held ? settled : settled + 3);
    under->colour = Qt::black;
    blurred.refresh();
    const QImage shot = host.grab().toImage();
    EXPECT_EQ(under->paints, held ? settled + 1 : settled + 4);
    EXPECT_LT(qGray(shot.pixel(150, 40)), 40);
    // Nothing there asked to be painted since: the picture stands.
    timeline.advance(Blurred::eases);
    (void)host.grab();
    EXPECT_EQ(under->paints, held ? settled + 1 : settled + 5);
    if (!held) continue;
    // A change that eases in asks for paints as it goes: once it has
    // landed the picture is taken again.
    blurred.refresh();
    (void)host.grab();
    EXPECT_EQ(under->paints, settled + 2);
    under->colour = Qt::gray;
    under->update();
    QApplication::processEvents();
    EXPECT_EQ(under->paints, settled + 2);
    timeline.advance(Blurred::eases);
    const QImage eased = host.grab().toImage();
    EXPECT_EQ(under->paints, settled + 3);
    EXPECT_GT(qGray(eased.pixel(150, 40)), 60);
  }
}

// A held blur on the window's screen takes the widget from the screen
// itself rather than from a render of it: what shows is what a grab (which
// renders it) draws, edges and all, over a ground that is not flat, the
// widget's children (which paint on the screen too) with it.
TEST(Blurred, AHeldBlurOnTheScreenDrawsWhatAGrabDraws) {
  class Stripes : public QWidget {
   public:
    using QWidget::QWidget;
    int paints = 0;

   protected:
    void paintEvent(QPaintEvent*) override {
      ++paints;
      QPainter p(this);
      QLinearGradient wash(0, 0, width(), height());
      wash.setColorAt(0, QColor(30, 120, 200));
      wash.setColorAt(1, QColor(240, 200, 90));
      p.fillRect(rect(), wash);
      for (int x = 10; x < width(); x += 40) p.fillRect(QRect(x, 0, 6, height()), Qt::black);
    }
  };
  testApp();
  Motion::SteppedTimeline timeline;
  QWidget host;
  host.resize(300, 200);
  auto* under = new Stripes(&host);
  under->resize(host.size());
  auto* words = new QLabel(QStringLiteral("Bramblecot"), under);
  words->setGeometry(150, 20, 120, 30);
  host.show();
  Blurred blurred(under, timeline);
  blurred.setHeld(true);
  blurred.setOn(true);
  timeline.advance(1);
  QApplication::processEvents();
  blurred.refresh();
  const int before = under->paints;
  QApplication::processEvents();
  EXPECT_EQ(under->paints, before + 1) << "the screen's repaint took the widget once";
  const QImage screen = host.screen()->grabWindow(host.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage grabbed = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(screen.size(), grabbed.size());
  EXPECT_LE(farthest(screen, grabbed), 2);
  // Blurred, the stripes are gone: no pixel is near black.
  EXPECT_GT(qGray(screen.pixel(13, 100)), 40);
}

}  // namespace
