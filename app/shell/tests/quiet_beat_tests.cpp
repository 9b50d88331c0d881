// The closed app's beat over the real daemon model, its link to a scripted
// daemon, the Wi-Fi reader and the real tray item: a status that changes
// nothing the closed app shows costs no picture of the mark, no menu, no
// run of nmcli and no word to the model's watchers; what it does show is
// drawn at once.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>

#include "fakes.hpp"
#include "link/daemon.hpp"
#include "memory_store.hpp"
#include "shell/app_delegate.hpp"
#include "shell/menubar/status_item.hpp"
#include "support.hpp"
#include "updates_fakes.hpp"
#include "visual/testing/test_application.hpp"

using namespace shelltest;

namespace {

// What the beat did over a stretch of seconds.
struct Spent {
  int polls = 0;      // statuses the daemon answered
  int pictures = 0;   // pictures of the mark made for the tray
  int trayLooks = 0;  // asks whether a tray shows the icon
  int menus = 0;      // menus made anew
  int listRuns = 0;   // nmcli runs for the known networks
  int nameRuns = 0;   // nmcli runs for the network's name
  int heard = 0;      // changes the model told its watchers of
};

class QuietBeat : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { looptest::testApp(); }

  QuietBeat() : path(dir.path() + "/control.sock"), daemon(path) {}

  void SetUp() override {
    for (int i = 0; i < 30; ++i) tunnels.push_back(linktest::tunnel("wg" + std::to_string(i), i % 3 != 0, i % 3 != 0));
    daemon.tunnels(tunnels);
    auto link = std::make_unique<Link>(queue.executor(), path, [](std::string_view) {});
    auto wifi = std::make_unique<WiFi>(std::make_unique<linktest::FakeWiFi>(air), clock, queue.executor());
    model = std::make_unique<Daemon>(queue.executor(), clock, std::move(link), std::move(wifi));
    watch = model->watch([this](DaemonFace::Field) { ++heard; });

    AppDelegate::Parts parts;
    parts.daemon = model.get();
    parts.notify = std::make_unique<FakeNotify>(notices);
    parts.defaults = &defaults;
    parts.jobs = &jobs;
    parts.windows = &windows;
    parts.timeline = &clock;
    parts.post = queue.executor();
    parts.updates = updatestest::fakeUpdates(std::make_shared<updatestest::Requests>(), parts.post);
    parts.secrets = [this] { return std::make_unique<MemoryStore>(shelf); };
    parts.alerts = &alerts;
    parts.offers = &offers;
    parts.harness = true;
    parts.running = "1.2";
    StatusItem::Desktop desktop;
    desktop.darkBar = [] { return false; };
    desktop.pixelRatio = [this] {
      ++pictures;
      return 1.0;
    };
    desktop.copy = [](const QString&) {};
    desktop.iconGeometry = [] { return QRect(); };
    desktop.pointer = [] { return QPoint(); };
    desktop.trayUp = [this] {
      ++trayLooks;
      return true;
    };
    parts.menuBar = StatusItem::maker(StatusItem::Bundle{"1.2", "1.2"}, desktop);
    delegate = std::make_unique<AppDelegate>(std::move(parts));
    delegate->didFinishLaunching();
    // The first reading of the Wi-Fi name, then the first poll.
    ASSERT_TRUE(queue.runUntil([&] { return model->state().has_value(); }));
    ASSERT_TRUE(queue.runUntil([&] { return clock.pending() == 2; })) << "the beat and the poll's pause";
    seconds(2);
  }

  ~QuietBeat() override {
    delegate.reset();
    model.reset();
  }

  // Runs the beat for `n` seconds, each poll to its end.
  void seconds(int n) {
    for (int i = 0; i < n; ++i) {
      if (everySecond) everySecond(i);
      clock.advance(1.0);
      ASSERT_TRUE(queue.runUntil([&] { return clock.pending() == 2; }));
    }
  }

  QList<QAction*> menuNow() const {
    auto* item = static_cast<StatusItem*>(delegate->status());
    return item->menu()->actions();
  }

  Spent over(int n) {
    const int polls = statuses(), pictures0 = pictures, looks0 = trayLooks, lists = air->profileReads(),
              names = air->ssidReads(), heard0 = heard;
    const QList<QAction*> menu = menuNow();
    seconds(n);
    return {statuses() - polls,          pictures - pictures0,     trayLooks - looks0, menuNow() == menu ? 0 : 1,
            air->profileReads() - lists, air->ssidReads() - names, heard - heard0};
  }

  int statuses() {
    int n = 0;
    for (const auto& command : daemon.commands()) n += command == "status";
    return n;
  }

  linktest::TempDir dir;
  std::string path;
  linktest::FakeDaemon daemon;
  std::vector<nlohmann::json> tunnels;
  linktest::ManualQueue queue;
  seams::SteppedTimeline clock{0, linktest::wallStart};
  std::shared_ptr<linktest::FakeWiFi::Shared> air = std::make_shared<linktest::FakeWiFi::Shared>();
  std::unique_ptr<Daemon> model;
  DaemonFace::Watch watch;
  FakeNotify::Shared notices;
  MemoryDefaults defaults;
  FakeJobs jobs;
  FakeWindows windows;
  FakeAlerts alerts;
  FakeOffers offers;
  std::shared_ptr<MemoryShelf> shelf = std::make_shared<MemoryShelf>();
  std::function<void(int)> everySecond;
  int pictures = 0;
  int trayLooks = 0;
  int heard = 0;
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(QuietBeat, TheSameStatusAgainCostsNothing) {
  const Spent spent = over(40);
  EXPECT_GE(spent.polls, 39);
  EXPECT_EQ(spent.pictures, 0);
  EXPECT_EQ(spent.menus, 0);
  EXPECT_EQ(spent.heard, 0);
  EXPECT_EQ(spent.listRuns, 0) << "no network changed";
  // The name is looked up on its own schedule, every 15 s, and the tray
  // every ten beats: a tray may come.
  EXPECT_LE(spent.nameRuns, 3);
  EXPECT_LE(spent.trayLooks, 4);
}

TEST_F(QuietBeat, FiguresTheClosedAppDoesNotShowAreToldButDrawNothing) {
  everySecond = [this](int i) {
    tunnels[1]["rx_bytes"] = 1000 * (i + 1);
    tunnels[2]["last_handshake_age_secs"] = i + 5;
    daemon.tunnels(tunnels);
  };
  const Spent spent = over(10);
  EXPECT_GE(spent.polls, 9);
  EXPECT_EQ(spent.heard, spent.polls) << "a window that shows them hears of each";
  EXPECT_EQ(spent.pictures, 0);
  EXPECT_EQ(spent.menus, 0);
  EXPECT_EQ(spent.listRuns, 0);
}

TEST_F(QuietBeat, WhatTheMarkShowsIsDrawnAtTheNextBeat) {
  tunnels[0]["actually_up"] = true;
  tunnels[0]["desired_up"] = true;
  daemon.tunnels(tunnels);
  const Spent spent = over(3);
  EXPECT_EQ(spent.pictures, 1);
  EXPECT_GE(spent.heard, 1);
  EXPECT_EQ(spent.menus, 0);
}

// A network that changes is looked at again, once.
TEST_F(QuietBeat, TheKnownNetworksAreLookedUpAgainOnceTheNetworkChanges) {
  air->changed();
  EXPECT_EQ(over(5).listRuns, 1);
  EXPECT_EQ(over(5).listRuns, 0);
}

}  // namespace
