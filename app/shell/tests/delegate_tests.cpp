#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes.hpp"
#include "memory_store.hpp"
#include "shell/app_delegate.hpp"

using namespace shelltest;

namespace {

Proto::State answered() { return Proto::State{}; }

class Delegate : public ::testing::Test {
 protected:
  void make(bool harness = false) {
    AppDelegate::Parts parts;
    parts.daemon = std::make_unique<FakeDesk>(desk);
    parts.notify = std::make_unique<FakeNotify>(notices);
    parts.defaults = &defaults;
    parts.jobs = &jobs;
    parts.windows = &windows;
    parts.clock = [this] { return now; };
    // The account store's worker hands its answers over from its thread.
    parts.post = [this](seams::Job job) {
      std::lock_guard lock(postedMutex);
      posted.push_back(std::move(job));
    };
    parts.secrets = [this] { return std::make_unique<MemoryStore>(shelf); };
    parts.repeat = [this](seams::Seconds interval, seams::Job job) {
      repeatEvery.push_back(interval.count());
      clockJob = std::move(job);
    };
    parts.errors = [this](std::string_view line) { errors.emplace_back(line); };
    parts.menuBar = [this](AppDelegate&, MenuBarHooks given) -> std::unique_ptr<MenuBarItem> {
      hooks = std::move(given);
      return std::make_unique<FakeMenuBar>(refreshes);
    };
    parts.harness = harness;
    parts.running = "1.2.0";
    delegate = std::make_unique<AppDelegate>(std::move(parts));
    delegate->hand([this] { ++opens; });
  }
  void launch(bool harness = false) {
    make(harness);
    delegate->didFinishLaunching();
  }
  // Moves the fake clock, then runs one tick as the repeating timer would.
  void tickAt(double seconds) {
    now = start + std::chrono::duration_cast<seams::Instant::duration>(std::chrono::duration<double>(seconds));
    ASSERT_TRUE(clockJob);
    clockJob();
  }
  void runPosted() {
    std::vector<seams::Job> jobs;
    {
      std::lock_guard lock(postedMutex);
      jobs = std::move(posted);
      posted.clear();
    }
    for (auto& job : jobs) job();
  }

  const seams::Instant start = seams::Instant(std::chrono::seconds(1'700'000'000));
  seams::Instant now = start;
  FakeDesk::Shared desk;
  FakeNotify::Shared notices;
  MemoryDefaults defaults;
  FakeJobs jobs;
  FakeWindows windows;
  std::mutex postedMutex;
  std::vector<seams::Job> posted;
  std::shared_ptr<MemoryShelf> shelf = std::make_shared<MemoryShelf>();
  std::vector<double> repeatEvery;
  seams::Job clockJob;
  std::vector<std::string> errors;
  MenuBarHooks hooks;
  int refreshes = 0;
  int opens = 0;
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(Delegate, ConstructionStartsNothingAndLaunchWiresInOrder) {
  make();
  EXPECT_FALSE(desk.started);
  EXPECT_FALSE(clockJob);
  EXPECT_EQ(windows.policySets, 0);

  delegate->didFinishLaunching();
  EXPECT_EQ(windows.current, Windows::Policy::accessory);
  EXPECT_TRUE(desk.started);
  EXPECT_EQ(repeatEvery, std::vector<double>{1.0});
  ASSERT_NE(delegate->status(), nullptr);
  EXPECT_EQ(hooks.updates, &delegate->updates());

  // The item's hooks reach the delegate.
  windows.mainState = Windows::Main::visible;
  EXPECT_TRUE(hooks.showing());
  hooks.raise();
  EXPECT_EQ(windows.fronts, 1);
  hooks.settings();
  EXPECT_EQ(windows.settingsMakes, 1);

  tickAt(1);
  tickAt(2);
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(delegate->plane().answered, 2);
}

TEST_F(Delegate, HooksDoNothingOnceTheDelegateIsGone) {
  launch();
  auto job = clockJob;
  auto raise = hooks.raise;
  auto showing = hooks.showing;
  delegate.reset();
  job();
  raise();
  EXPECT_FALSE(showing());
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(windows.activations, 0);
}

TEST_F(Delegate, NotificationHooksRaiseAndOpenTheDoors) {
  launch();
  auto& notify = delegate->notify();
  notify.openOn(std::nullopt);
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(delegate->doors().opening(), std::nullopt);
  notify.openOn(std::string("wg0"));
  EXPECT_EQ(delegate->doors().opening(), "wg0");
  notify.renewOn("wg1");
  EXPECT_EQ(delegate->doors().renewing(), "wg1");
  EXPECT_EQ(opens, 3);
  notify.downloadOn();
  EXPECT_EQ(delegate->updates().downloads, 1);
}

// --- the window at launch ---------------------------------------------

TEST_F(Delegate, SilentDaemonWaitsTwentySecondsThenOpensTheWindow) {
  launch();
  for (double t : {1.0, 10.0, 19.9}) {
    tickAt(t);
    EXPECT_FALSE(delegate->launched()) << t;
  }
  tickAt(20.0);
  EXPECT_TRUE(delegate->launched());
  EXPECT_EQ(opens, 1);
  tickAt(21.0);
  EXPECT_EQ(opens, 1) << "the launch decision is taken once";
}

TEST_F(Delegate, EarlyFailureDecidesOnTheNextTick) {
  launch();
  tickAt(1);
  EXPECT_FALSE(delegate->launched());
  // The socket is missing: the first poll records a failure at once.
  desk.faltering = DaemonTrouble::silent("nothing is listening");
  tickAt(2);
  EXPECT_TRUE(delegate->launched());
  EXPECT_EQ(opens, 1);
}

TEST_F(Delegate, FirstAnswerOpensTheWindowOnTheNextTick) {
  launch();
  tickAt(4);
  EXPECT_EQ(opens, 0);
  desk.state = answered();
  tickAt(5);
  EXPECT_EQ(opens, 1);
}

TEST_F(Delegate, SetupReminderStandsInForTheWindowOnlyWhenPosted) {
  struct Case {
    bool posts;
    int opens;
  };
  for (const Case c : {Case{true, 0}, Case{false, 1}}) {
    desk = {};
    notices = {};
    opens = 0;
    jobs.engineState = Services::Engine::absent;
    notices.nudgePosts = c.posts;
    launch();
    desk.faltering = DaemonTrouble::notRunning();
    tickAt(1);
    EXPECT_TRUE(delegate->launched());
    EXPECT_EQ(opens, c.opens) << "reminder posted: " << c.posts;
  }
}

// --- open at login ----------------------------------------------------

TEST_F(Delegate, LoginItemIsOfferedOnceWhenTheDaemonFirstAnswers) {
  launch();
  tickAt(1);
  EXPECT_EQ(jobs.loginAsks, 0) << "not before the daemon answers";
  desk.state = answered();
  tickAt(2);
  EXPECT_EQ(jobs.loginAsks, 1);
  EXPECT_EQ(defaults.boolean("loginItemOffered"), true);
  tickAt(3);
  EXPECT_EQ(jobs.loginAsks, 1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(Delegate, FailedLoginItemStaysOfferedAndSaysSoOnce) {
  jobs.loginWords = "no autostart folder";
  launch();
  desk.state = answered();
  tickAt(1);
  tickAt(2);
  EXPECT_EQ(jobs.loginAsks, 1);
  EXPECT_EQ(defaults.boolean("loginItemOffered"), true);
  EXPECT_EQ(errors, std::vector<std::string>{"bramblecot (port): could not set the app to open at login: no autostart folder\n"});
}

TEST_F(Delegate, LoginItemIsLeftAloneWhenBlocked) {
  struct Case {
    const char* why;
    bool harness;
    bool alreadyItem;
    bool troubled;
  };
  for (const Case c : {Case{"harness mode", true, false, false}, Case{"already a login item", false, true, false},
                       Case{"trouble shows", false, false, true}}) {
    defaults = {};
    jobs = {};
    desk = {};
    jobs.loginItem = c.alreadyItem;
    launch(c.harness);
    desk.state = answered();
    if (c.troubled) desk.trouble = DaemonTrouble::silent("hung");
    for (double t = 1; t <= 3; ++t) tickAt(t);
    EXPECT_EQ(jobs.loginAsks, 0) << c.why;
    EXPECT_FALSE(defaults.holds("loginItemOffered")) << c.why;
  }
}

// --- re-registering a stale daemon ---------------------------------------

TEST_F(Delegate, StaleDaemonIsRegisteredAgainAtMostEvery120Seconds) {
  jobs.restartWords = "denied";
  launch();
  desk.trouble = DaemonTrouble::notRunning();
  desk.faltering = desk.trouble;
  const std::vector<std::pair<double, int>> ticks{{1, 1}, {2, 1}, {60, 1}, {120.9, 1}, {121, 2}, {200, 2}, {241, 3}};
  for (const auto& [t, restarts] : ticks) {
    tickAt(t);
    EXPECT_EQ(jobs.restarts, restarts) << "at " << t;
  }
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "bramblecot: registering the daemon again did not take: denied\n");
}

TEST_F(Delegate, RegisteringAgainWaitsForTheSettledTroubleAndSkipsHarnessMode) {
  launch(true);
  desk.trouble = DaemonTrouble::notRunning();
  for (double t = 1; t < 400; t += 50) tickAt(t);
  EXPECT_EQ(jobs.restarts, 0);

  jobs = {};
  desk = {};
  launch(false);
  desk.faltering = DaemonTrouble::notRunning();  // recorded, not yet shown
  tickAt(1);
  EXPECT_EQ(jobs.restarts, 0);
  desk.trouble = DaemonTrouble::silent("hung");  // not "not running"
  tickAt(2);
  EXPECT_EQ(jobs.restarts, 0);
}

// --- errands that talk to the daemon -------------------------------------

TEST_F(Delegate, KnownNetworksAreFiledOnceWhenThereAreAny) {
  launch();
  desk.state = answered();
  tickAt(1);
  tickAt(2);
  EXPECT_TRUE(desk.remembered.empty()) << "an empty list sends nothing";
  EXPECT_FALSE(delegate->filedNetworks());

  desk.wifi = {"Home", "Office"};
  tickAt(3);
  ASSERT_EQ(desk.remembered.size(), 1u);
  ASSERT_EQ(desk.remembered[0].size(), 2u);
  EXPECT_EQ(desk.remembered[0][0].ssid, "Home");
  EXPECT_FALSE(desk.remembered[0][0].network.has_value());
  EXPECT_EQ(desk.remembered[0][1].ssid, "Office");
  // Still unanswered: the flag is already set, so no second request.
  tickAt(4);
  EXPECT_EQ(desk.remembered.size(), 1u);

  desk.rememberDone[0](std::string("disk full"));
  EXPECT_EQ(errors, std::vector<std::string>{"bramblecot (port): filing the networks this Mac has joined: disk full\n"});
  tickAt(5);
  EXPECT_EQ(desk.remembered.size(), 1u) << "a refusal is not retried in this run";
}

TEST_F(Delegate, EveryFailureIsOneLine) {
  struct Case {
    const char* words;
    const char* line;
  };
  const Case cases[] = {
      {"plain", "bramblecot (port): could not install the command line tool: plain\n"},
      {"", "bramblecot (port): could not install the command line tool: \n"},
      {"first\nsecond", "bramblecot (port): could not install the command line tool: first second\n"},
      {"a\r\nb\n", "bramblecot (port): could not install the command line tool: a  b \n"},
  };
  for (const auto& c : cases) {
    desk = {};
    errors.clear();
    defaults.setBoolean("installCliWhenReady", true);
    launch();
    desk.state = answered();
    tickAt(1);
    ASSERT_EQ(desk.cliDone.size(), 1u);
    desk.cliDone[0](std::string(c.words));
    EXPECT_EQ(errors, std::vector<std::string>{c.line});
  }
}

TEST_F(Delegate, KnownNetworksWaitForAnAnsweringDaemon) {
  launch();
  desk.wifi = {"Home"};
  tickAt(1);
  desk.state = answered();
  desk.trouble = DaemonTrouble::silent("hung");
  tickAt(2);
  EXPECT_TRUE(desk.remembered.empty());
  desk.trouble.reset();
  tickAt(3);
  EXPECT_EQ(desk.remembered.size(), 1u);
}

TEST_F(Delegate, CommandLineToolIsInstalledOnceWhenAsked) {
  launch();
  desk.state = answered();
  tickAt(1);
  EXPECT_EQ(desk.cliAsks, 0) << "not unless the first-run page asked";

  defaults.setBoolean("installCliWhenReady", true);
  desk.trouble = DaemonTrouble::notPermitted();
  tickAt(2);
  EXPECT_EQ(desk.cliAsks, 0) << "not while trouble shows";
  desk.trouble.reset();
  tickAt(3);
  EXPECT_EQ(desk.cliAsks, 1);
  EXPECT_EQ(defaults.boolean("installCliWhenReady"), false) << "cleared before asking";
  tickAt(4);
  EXPECT_EQ(desk.cliAsks, 1);
  desk.cliDone[0](std::string("permission denied"));
  EXPECT_EQ(errors, std::vector<std::string>{"bramblecot (port): could not install the command line tool: permission denied\n"});
}

TEST_F(Delegate, ErrandAnswersAfterTheDelegateIsGoneAreDropped) {
  launch();
  desk.state = answered();
  desk.wifi = {"Home"};
  tickAt(1);
  ASSERT_EQ(desk.rememberDone.size(), 1u);
  delegate.reset();
  desk.rememberDone[0](std::string("late"));
  EXPECT_TRUE(errors.empty());
}

// --- notices ------------------------------------------------------------

TEST_F(Delegate, UpdateNoticeNamesTheNewestKnownVersion) {
  struct Case {
    std::optional<std::string> manifest;
    std::optional<std::string> plane;
    std::optional<std::string> announced;
  };
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, std::nullopt},
      {"1.3", std::nullopt, "1.3"},
      {"1.3", "1.9", "1.3"},  // the manifest wins when it is newer
      {"1.2", "1.4", "1.4"},  // else the control plane's version
      {std::nullopt, "1.2.0.0", std::nullopt},
      {std::nullopt, "1.x", std::nullopt},
  };
  for (const auto& c : cases) {
    notices = {};
    launch();
    if (c.manifest) delegate->updates().latest = Updates::Manifest{*c.manifest, 0, ""};
    delegate->plane().newest = c.plane;
    tickAt(1);
    ASSERT_EQ(notices.updates.size(), 1u);
    EXPECT_EQ(notices.updates[0], c.announced) << c.manifest.value_or("-") << " / " << c.plane.value_or("-");
  }
}

TEST_F(Delegate, SetupReminderFollowsTheShownTroubleElseStatusNotices) {
  jobs.engineState = Services::Engine::absent;
  launch();
  desk.faltering = DaemonTrouble::notRunning();
  tickAt(1);  // the launch decision asks once
  const int atLaunch = notices.nudges;
  tickAt(2);
  EXPECT_EQ(notices.nudges, atLaunch) << "the recorded failure alone does not nudge";
  desk.trouble = DaemonTrouble::notRunning();
  tickAt(22);
  EXPECT_EQ(notices.nudges, atLaunch + 1);
  EXPECT_EQ(notices.renewals, 0);

  desk.trouble.reset();
  desk.faltering.reset();
  desk.state = answered();
  tickAt(23);
  EXPECT_EQ(notices.renewals, 1);
  EXPECT_EQ(notices.dns, 1);
}

// --- windows ------------------------------------------------------------

TEST_F(Delegate, RaiseDependsOnTheMainWindow) {
  struct Case {
    Windows::Main main;
    bool stillness;
    int fronts, opens, pipes;
  };
  const std::vector<Case> cases{
      {Windows::Main::visible, false, 1, 0, 0},
      {Windows::Main::miniaturised, false, 0, 1, 0},
      {Windows::Main::hidden, false, 0, 1, 1},
      {Windows::Main::none, false, 0, 1, 1},
      {Windows::Main::none, true, 0, 1, 0},
  };
  for (const auto& c : cases) {
    windows = {};
    opens = 0;
    windows.mainState = c.main;
    windows.stillness = c.stillness;
    make();
    delegate->raise();
    EXPECT_EQ(windows.activations, 1);
    EXPECT_EQ(windows.fronts, c.fronts);
    EXPECT_EQ(opens, c.opens);
    EXPECT_EQ(windows.pipes, c.pipes);
  }
  EXPECT_TRUE(delegate->shouldHandleReopen(false));
  EXPECT_FALSE(delegate->shouldTerminateAfterLastWindowClosed());
}

TEST_F(Delegate, PolicyFollowsTheWindows) {
  using M = Windows::Main;
  using P = Windows::Policy;
  struct Case {
    M main;
    bool settings;
    P wanted;
  };
  for (const Case c : {Case{M::visible, false, P::regular}, Case{M::miniaturised, false, P::regular},
                       Case{M::hidden, true, P::regular}, Case{M::hidden, false, P::accessory},
                       Case{M::none, false, P::accessory}}) {
    EXPECT_EQ(AppDelegate::wantedPolicy(c.main, c.settings), c.wanted);
  }

  launch();  // accessory
  windows.activations = 0;
  windows.policySets = 0;
  windows.mainState = M::visible;
  delegate->windowBecameKey();
  EXPECT_EQ(windows.current, P::regular);
  EXPECT_EQ(windows.activations, 1) << "becoming regular activates";
  delegate->windowBecameKey();
  EXPECT_EQ(windows.policySets, 1) << "an unchanged policy is not set again";

  // Closing the main window closes Settings, and the policy follows on the
  // next turn, when the closing window is gone.
  delegate->showSettingsWindow();
  delegate->windowWillClose("tunnels");
  EXPECT_EQ(windows.settingsCloses, 1);
  windows.mainState = M::hidden;
  EXPECT_EQ(windows.current, P::regular);
  runPosted();
  EXPECT_EQ(windows.current, P::accessory);

  delegate->windowWillClose("elsewhere");
  EXPECT_EQ(windows.settingsCloses, 1);
}

TEST_F(Delegate, SettingsWindowIsMadeOnceAndKept) {
  make();
  delegate->showSettingsWindow();
  delegate->showSettingsWindow();
  EXPECT_EQ(windows.settingsMakes, 1);
  EXPECT_EQ(windows.settingsFronts, 2);
}

TEST_F(Delegate, KeysAndPlaneAreMadeOnFirstReadAndTheFirstTickReadsPlane) {
  launch();
  Keys* keys = &delegate->keys();
  EXPECT_EQ(&delegate->keys(), keys);
  tickAt(1);
  EXPECT_EQ(delegate->plane().answered, 1);
}

TEST_F(Delegate, QuitClosesTheSheetsStandsDownOnceAndEnds) {
  launch();
  delegate->doors().setImporting(true);
  delegate->doors().setShowingCode(true);
  delegate->quit();
  delegate->quit();
  EXPECT_FALSE(delegate->doors().importing());
  EXPECT_FALSE(delegate->doors().showingCode());
  ASSERT_EQ(desk.standDowns, 1);
  EXPECT_EQ(windows.terminations, 0) << "ends only after the daemon answered or failed";
  desk.standDownDone[0]();
  EXPECT_EQ(windows.terminations, 1);
}

TEST_F(Delegate, QuitEndsASheetThatStaysUpAndLeavesNoneAlone) {
  launch();
  delegate->quit();
  EXPECT_EQ(windows.sheetEnds, 0);
  launch();
  windows.sheet = true;
  delegate->quit();
  EXPECT_EQ(windows.sheetEnds, 1);
  EXPECT_FALSE(windows.sheetUp());
}

}  // namespace
