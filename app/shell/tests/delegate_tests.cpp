/*
 * Tests AppDelegate by building it from injected parts: a DaemonFake, notices, defaults, jobs,
 * windows, alerts, offers, an update model and a SteppedTimeline, each of which records what the
 * delegate asked of it. Time moves only when a test sets the wall clock and runs the one pending
 * beat. Work handed over from other threads queues in the fixture until runPosted runs it, so each
 * turn of the main loop is explicit. The cases cover launch order, the launch decision, login
 * items, re-registering the daemon, errands, notices, window policy, the quit sequence with its
 * sheet waits, taken files and links, and update alerts. Table cases rebuild the delegate in a
 * loop and reset only the state they check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes.hpp"
#include "memory_store.hpp"
#include "settings-update/update_names.hpp"
#include "shell/app_delegate.hpp"
#include "updates_fakes.hpp"

using namespace shelltest;

namespace {

// An empty status: assigned to desk().report it makes the daemon count as answering, with no
// tunnels in it.
Proto::State answered() { return Proto::State{}; }

class Delegate : public ::testing::Test {
 protected:
  // Builds the delegate without launching it. The wall clock goes back to start only when no
  // delegate exists yet, so a rebuild in a table loop keeps the clock; tickAt sets absolute times,
  // so later ticks still land where they should.
  void make(bool harness = false) {
    if (!delegate) clock.setWall(start);
    AppDelegate::Parts parts;
    parts.daemon = fake.get();
    // The notifier writes into `notices` through its Shared handle, so tests read its counters
    // here and reset them by assigning `notices = {}`.
    parts.notify = std::make_unique<FakeNotify>(notices);
    parts.defaults = &defaults;
    parts.jobs = &jobs;
    parts.windows = &windows;
    parts.timeline = &clock;
    // The account store's worker hands its answers over from its thread.
    parts.post = [this](seams::Job job) {
      // Worker threads push here; the lock pairs with the one in runPosted.
      std::lock_guard lock(postedMutex);
      posted.push_back(std::move(job));
    };
    updateRequests = std::make_shared<updatestest::Requests>();
    // The update model posts through the same queue, so none of its network steps happen until
    // runPosted.
    parts.updates = updatestest::fakeUpdates(updateRequests, parts.post);
    // Each call makes a new MemoryStore over the one shared shelf, so every store the delegate
    // opens sees the same secrets.
    parts.secrets = [this] { return std::make_unique<MemoryStore>(shelf); };
    parts.errors = [this](std::string_view line) { errors.emplace_back(line); };
    // Keeps the hooks the delegate hands its menu bar item, so tests can call them directly, even
    // after the delegate is gone.
    parts.menuBar = [this](AppDelegate&, MenuBarHooks given) -> std::unique_ptr<MenuBarItem> {
      hooks = std::move(given);
      return std::make_unique<FakeMenuBar>(refreshes);
    };
    parts.harness = harness;
    // The running version; the failed-check alert below names it as "1.2.0".
    parts.running = "1.2.0";
    parts.sessionEnding = [this] { return sessionEnding; };
    parts.alerts = &alerts;
    // With useKeys set there is no offers sink, so taken files and links go to the delegate's keys
    // instead.
    parts.offers = useKeys ? nullptr : &offers;
    // Counts runs and calls whileChoosing before returning, so a test can act while the dialog is
    // up. An empty `chosen` reads as a cancel.
    parts.chooseFiles = [this] {
      ++chooserRuns;
      if (whileChoosing) whileChoosing();
      return chosen;
    };
    // The install steps record, and do not act: removals go to `discarded`, hand-overs to
    // `handedOver`, and start returns pid -1.
    Install::Steps install;
    install.running = [] { return std::optional<std::string>("/Apps/Bramblecot.app"); };
    install.writable = [](const std::string&) { return true; };
    install.remove = [this](const std::string& path) { discarded.push_back(path); };
    install.start = [this](const std::vector<std::string>& argv) {
      handedOver.push_back(argv);
      return pid_t{-1};
    };
    parts.install = std::make_shared<const Install>(std::move(install));
    delegate = std::make_unique<AppDelegate>(std::move(parts));
    // Each raise that opens the main window counts one in `opens`.
    delegate->hand([this] { ++opens; });
  }
  void launch(bool harness = false) {
    make(harness);
    delegate->didFinishLaunching();
  }
  // Sets the wall clock, then runs one beat at once, as if it fell due.
  void tickAt(double seconds) {
    clock.setWall(start + std::chrono::duration_cast<seams::Instant::duration>(std::chrono::duration<double>(seconds)));
    ASSERT_EQ(clock.pending(), 1u) << "only the beat waits";
    clock.runNext(true);
  }
  // Takes the queue under the lock and runs the jobs outside it. A job may post more without
  // deadlock, but those wait for the next call, which is why some tests call this twice.
  void runPosted() {
    std::vector<seams::Job> jobs;
    {
      std::lock_guard lock(postedMutex);
      // The moved-from vector is cleared explicitly, since its state after the move is not
      // guaranteed.
      jobs = std::move(posted);
      posted.clear();
    }
    for (auto& job : jobs) job();
  }

  // Runs the quit's waits for sheets in turn, the beat running meanwhile
  // as it falls due, and returns the time they took. `eachPass` runs
  // before each of those waits ends.
  double runSheetWaits(const std::function<void()>& eachPass = [] {}) {
    const double from = clock.now();
    double ended = from;
    while (sheetWaitPending()) {
      const bool sheetWait = clock.nextDelay() == AppDelegate::sheetPause;
      if (sheetWait) eachPass();
      clock.runNext();
      if (sheetWait) ended = clock.now();
    }
    return ended - from;
  }
  // A timer other than the beat waits (the beat always does once launched).
  bool sheetWaitPending() const { return clock.pending() > (delegate && delegate->beating() ? 1u : 0u); }

  // A fixed instant, so every tick lands at a known offset from it.
  const seams::Instant start = seams::Instant(std::chrono::seconds(1'700'000'000));
  seams::SteppedTimeline clock;
  // The daemon the delegate stands on; a fresh one for each case of a table.
  std::unique_ptr<DaemonFake> fake = std::make_unique<DaemonFake>();
  DaemonFake& desk() { return *fake; }
  // The delegate holds a raw pointer to the daemon, so it is destroyed before the daemon is
  // replaced.
  void freshDaemon() {
    delegate.reset();
    fake = std::make_unique<DaemonFake>();
  }
  FakeNotify::Shared notices;
  MemoryDefaults defaults;
  FakeJobs jobs;
  FakeWindows windows;
  std::mutex postedMutex;
  std::vector<seams::Job> posted;
  // What the self-update model asked the network.
  std::shared_ptr<updatestest::Requests> updateRequests;
  // True when the last request sent was the image path, that is, a download started.
  bool imageAsked() const {
    return !updateRequests->sent.empty() && updateRequests->sent.back() == update_names::imagePath;
  }
  // A download that failed: the model is no longer idle.
  void failADownload() {
    // Makes version 2.0 known, starts an open-after download, sends it on the next turn and
    // answers it 404.
    updatestest::makeKnown(delegate->updates(), *updateRequests, {"2.0", 1, "00"});
    delegate->updates().download(Updates::Then::open);
    runPosted();
    updateRequests->answer({404, {}, {}, {}});
  }
  // Shared with every MemoryStore that parts.secrets makes.
  std::shared_ptr<MemoryShelf> shelf = std::make_shared<MemoryShelf>();
  std::vector<std::string> errors;
  MenuBarHooks hooks;
  int refreshes = 0;
  int opens = 0;
  // What the install was asked: paths removed, hand-overs started.
  std::vector<std::string> discarded;
  std::vector<std::vector<std::string>> handedOver;
  bool sessionEnding = false;
  FakeAlerts alerts;
  FakeOffers offers;
  // Read only by make; set it before launching.
  bool useKeys = false;
  std::vector<std::string> chosen;
  int chooserRuns = 0;
  std::function<void()> whileChoosing;
  std::unique_ptr<AppDelegate> delegate;
};

// A beat at 1.0 s follows the launch. Each of the two ticks refreshes the menu bar and reads the
// plane once, hence the counts of 2.
TEST_F(Delegate, ConstructionStartsNothingAndLaunchWiresInOrder) {
  make();
  EXPECT_FALSE(desk().started);
  EXPECT_EQ(clock.pending(), 0u) << "no beat before the launch";
  EXPECT_EQ(windows.policySets, 0);

  delegate->didFinishLaunching();
  EXPECT_EQ(windows.current, Windows::Policy::accessory);
  EXPECT_TRUE(desk().started);
  EXPECT_EQ(clock.pending(), 1u);
  EXPECT_EQ(clock.nextDelay(), 1.0) << "the beat";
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

// The hooks are copied out before the reset, so they outlive the delegate and must find it gone:
// no open, no activation, and showing() false.
TEST_F(Delegate, HooksDoNothingOnceTheDelegateIsGone) {
  launch();
  auto raise = hooks.raise;
  auto showing = hooks.showing;
  delegate.reset();
  EXPECT_EQ(clock.pending(), 0u) << "the beat ends with the delegate";
  raise();
  EXPECT_FALSE(showing());
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(windows.activations, 0);
}

// Each openOn and renewOn raises the window, so three calls give three opens. Only a named tunnel
// sets the opening door.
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
  updatestest::makeKnown(delegate->updates(), *updateRequests, {"2.0", 1, "00"});
  // downloadOn needs a known version; its request is only sent when the posted work runs.
  notify.downloadOn();
  runPosted();
  EXPECT_TRUE(imageAsked());
}

TEST_F(Delegate, TheServicesPagesAskGoesTheNoticesWay) {
  make();
  EXPECT_EQ(notices.asks, 0);
  // Two asks from the services page reach the notifier only once.
  delegate->services().askToNotify();
  delegate->services().askToNotify();
  EXPECT_EQ(notices.asks, 1);
}

// --- the window at launch ---------------------------------------------

TEST_F(Delegate, SilentDaemonWaitsTwentySecondsThenOpensTheWindow) {
  launch();
  // With neither an answer nor a failure, the decision waits until 20 s on the wall clock; 19.9 is
  // still too early.
  for (double t : {1.0, 10.0, 19.9}) {
    tickAt(t);
    EXPECT_FALSE(delegate->launched()) << t;
  }
  tickAt(20.0);
  EXPECT_TRUE(delegate->launched());
  EXPECT_EQ(opens, 1);
  // Further ticks never open the window again.
  tickAt(21.0);
  EXPECT_EQ(opens, 1) << "the launch decision is taken once";
}

TEST_F(Delegate, EarlyFailureDecidesOnTheNextTick) {
  launch();
  tickAt(1);
  EXPECT_FALSE(delegate->launched());
  // The socket is missing: the first poll records a failure at once.
  desk().falteringNow = DaemonTrouble::silent("nothing is listening");
  tickAt(2);
  EXPECT_TRUE(delegate->launched());
  EXPECT_EQ(opens, 1);
}

TEST_F(Delegate, FirstAnswerOpensTheWindowOnTheNextTick) {
  launch();
  // The answer lands between ticks, so the window opens on tick 5, not tick 4.
  tickAt(4);
  EXPECT_EQ(opens, 0);
  desk().report = answered();
  tickAt(5);
  EXPECT_EQ(opens, 1);
}

TEST_F(Delegate, SetupReminderStandsInForTheWindowOnlyWhenPosted) {
  struct Case {
    bool posts;
    int opens;
  };
  // A fresh daemon resets the delegate, so each case starts the clock again. When the setup
  // reminder posts, the window stays shut (0 opens); when it does not, the window opens.
  for (const Case c : {Case{true, 0}, Case{false, 1}}) {
    freshDaemon();
    notices = {};
    opens = 0;
    jobs.engineState = Services::Engine::absent;
    notices.nudgePosts = c.posts;
    launch();
    desk().falteringNow = DaemonTrouble::notRunning();
    tickAt(1);
    EXPECT_TRUE(delegate->launched());
    EXPECT_EQ(opens, c.opens) << "reminder posted: " << c.posts;
  }
}

// --- open at login ----------------------------------------------------

TEST_F(Delegate, LoginItemIsOfferedOnceWhenTheDaemonFirstAnswers) {
  // The offer waits for the first answer, and the defaults flag set then stops a second offer at
  // tick 3.
  launch();
  tickAt(1);
  EXPECT_EQ(jobs.loginAsks, 0) << "not before the daemon answers";
  desk().report = answered();
  tickAt(2);
  EXPECT_EQ(jobs.loginAsks, 1);
  EXPECT_EQ(defaults.boolean("loginItemOffered"), true);
  tickAt(3);
  EXPECT_EQ(jobs.loginAsks, 1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(Delegate, FailedLoginItemStaysOfferedAndSaysSoOnce) {
  // The login-item job fails with these words. The flag is still set, so the failure is logged
  // once and not asked again.
  jobs.loginWords = "no autostart folder";
  launch();
  desk().report = answered();
  tickAt(1);
  tickAt(2);
  EXPECT_EQ(jobs.loginAsks, 1);
  EXPECT_EQ(defaults.boolean("loginItemOffered"), true);
  EXPECT_EQ(errors, std::vector<std::string>{
                        "bramblecot (port): could not set the app to open at login: no autostart folder\n"});
}

TEST_F(Delegate, LoginItemIsLeftAloneWhenBlocked) {
  struct Case {
    const char* why;
    bool harness;
    bool alreadyItem;
    bool troubled;
  };
  // Harness mode, an existing login item, or trouble being shown each block the offer. None of
  // them leaves the flag in defaults either.
  for (const Case c : {Case{"harness mode", true, false, false}, Case{"already a login item", false, true, false},
                       Case{"trouble shows", false, false, true}}) {
    // Defaults and jobs are reset in place: the rebuilt delegate keeps pointing at these same
    // objects.
    defaults = {};
    jobs = {};
    freshDaemon();
    jobs.loginItem = c.alreadyItem;
    launch(c.harness);
    desk().report = answered();
    if (c.troubled) desk().troubleNow = DaemonTrouble::silent("hung");
    for (double t = 1; t <= 3; ++t) tickAt(t);
    EXPECT_EQ(jobs.loginAsks, 0) << c.why;
    EXPECT_FALSE(defaults.holds("loginItemOffered")) << c.why;
  }
}

// --- re-registering a stale daemon ---------------------------------------

TEST_F(Delegate, StaleDaemonIsRegisteredAgainAtMostEvery120Seconds) {
  jobs.restartWords = "denied";
  launch();
  // Trouble is both shown and recorded as not running, which is the case that triggers
  // re-registering.
  desk().troubleNow = DaemonTrouble::notRunning();
  desk().falteringNow = desk().troubleNow;
  // Pairs of tick time and expected restarts. The first restart comes at 1, and the next is
  // allowed only 120 s later: 120.9 is too early, 121 restarts, and then 241.
  const std::vector<std::pair<double, int>> ticks{{1, 1}, {2, 1}, {60, 1}, {120.9, 1}, {121, 2}, {200, 2}, {241, 3}};
  for (const auto& [t, restarts] : ticks) {
    tickAt(t);
    EXPECT_EQ(jobs.restarts, restarts) << "at " << t;
  }
  ASSERT_FALSE(errors.empty());
  // The refusal words from jobs.restartWords end the logged line.
  EXPECT_EQ(errors.front(), "bramblecot: registering the daemon again did not take: denied\n");
}

TEST_F(Delegate, RegisteringAgainWaitsForTheSettledTroubleAndSkipsHarnessMode) {
  launch(true);
  desk().troubleNow = DaemonTrouble::notRunning();
  // Harness mode never re-registers, across ticks spread over 400 s.
  for (double t = 1; t < 400; t += 50) tickAt(t);
  EXPECT_EQ(jobs.restarts, 0);

  jobs = {};
  freshDaemon();
  launch(false);
  // Only trouble that is shown and is "not running" counts, so this case and the next leave
  // restarts at 0.
  desk().falteringNow = DaemonTrouble::notRunning();  // recorded, not yet shown
  tickAt(1);
  EXPECT_EQ(jobs.restarts, 0);
  desk().troubleNow = DaemonTrouble::silent("hung");  // not "not running"
  tickAt(2);
  EXPECT_EQ(jobs.restarts, 0);
}

// --- errands that talk to the daemon -------------------------------------

TEST_F(Delegate, KnownNetworksAreFiledOnceWhenThereAreAny) {
  launch();
  desk().report = answered();
  tickAt(1);
  tickAt(2);
  // An empty Wi-Fi list sends no request and leaves the filed flag unset, so later ticks try
  // again.
  EXPECT_TRUE(desk().remembered.empty()) << "an empty list sends nothing";
  EXPECT_FALSE(delegate->filedNetworks());

  desk().wifi = {"Home", "Office"};
  tickAt(3);
  ASSERT_EQ(desk().remembered.size(), 1u);
  ASSERT_EQ(desk().remembered[0].size(), 2u);
  EXPECT_EQ(desk().remembered[0][0].ssid, "Home");
  // The networks go by SSID alone, with no network attached.
  EXPECT_FALSE(desk().remembered[0][0].network.has_value());
  EXPECT_EQ(desk().remembered[0][1].ssid, "Office");
  // Still unanswered: the flag is already set, so no second request.
  tickAt(4);
  EXPECT_EQ(desk().remembered.size(), 1u);

  // The refusal arrives as an error string; it is logged once and the list is not sent again in
  // this run.
  desk().rememberDone[0](std::string("disk full"));
  EXPECT_EQ(errors,
            std::vector<std::string>{"bramblecot (port): filing the networks this Mac has joined: disk full\n"});
  tickAt(5);
  EXPECT_EQ(desk().remembered.size(), 1u) << "a refusal is not retried in this run";
}

// The list comes later, from the Wi-Fi reader's worker: ticks meanwhile ask
// nothing more, and a list that lands while the daemon falters waits for a
// later tick.
TEST_F(Delegate, KnownNetworksAreAskedOneAtATime) {
  launch();
  desk().report = answered();
  // holdWifi keeps the reader's answers pending until the test calls the matching wifiDone entry.
  desk().holdWifi = true;
  tickAt(1);
  tickAt(2);
  ASSERT_EQ(desk().wifiAsks, 1);
  // An empty list counts as nothing known, so the next tick asks again.
  desk().wifiDone[0]({});
  tickAt(3);
  ASSERT_EQ(desk().wifiAsks, 2) << "nothing known: asked again";

  // The list lands while trouble shows, so nothing is filed. The next clear tick asks a third time
  // and files that answer.
  desk().troubleNow = DaemonTrouble::silent("hung");
  desk().wifiDone[1]({"Home"});
  EXPECT_TRUE(desk().remembered.empty());
  desk().troubleNow.reset();
  tickAt(4);
  ASSERT_EQ(desk().wifiAsks, 3);
  desk().wifiDone[2]({"Home"});
  EXPECT_EQ(desk().remembered.size(), 1u);
  tickAt(5);
  EXPECT_EQ(desk().wifiAsks, 3) << "filed: never asked again";
}

// Nothing known, and nothing changed since: the tick asks the reader no
// more (a fresh look runs nmcli, and any other would hand back the same
// list); once the network may have changed it asks again.
TEST_F(Delegate, KnownNetworksAreAskedAgainOnlyOnceTheyMayHaveChanged) {
  launch();
  desk().report = answered();
  tickAt(1);
  ASSERT_EQ(desk().wifiAsks, 1);
  // With nothing known and the network unchanged, ticks 2 and 3 send no ask. Once it may have
  // changed, tick 4 asks and files "Home".
  desk().wifiMayHaveChanged = false;
  tickAt(2);
  tickAt(3);
  EXPECT_EQ(desk().wifiAsks, 1);
  desk().wifiMayHaveChanged = true;
  desk().wifi = {"Home"};
  tickAt(4);
  EXPECT_EQ(desk().wifiAsks, 2);
  EXPECT_EQ(desk().remembered.size(), 1u);
}

// The tick's errands look where the status said to: over a status in which
// no tunnel awaits its config, no tick builds the list of tunnels.
TEST_F(Delegate, ATickBuildsNoListOfTunnelsUnlessOneAwaitsItsConfig) {
  launch();
  Proto::State state;
  for (const char* name : {"wg0", "wg1", "wg2"}) state.tunnels.emplace_back().name = name;
  desk().report = state;
  tickAt(1);
  // The count after the first tick is the baseline; ticks with no tunnel awaiting its config add
  // no listings.
  const std::size_t listed = desk().listings;
  tickAt(2);
  tickAt(3);
  EXPECT_EQ(desk().listings, listed);
  // One tunnel awaiting its config, with an issued id, makes the next tick build the list exactly
  // once.
  desk().report->tunnels[1].reason = Proto::Reason::awaitingConfig;
  desk().report->tunnels[1].issued.emplace().id = "i";
  tickAt(4);
  EXPECT_EQ(desk().listings, listed + 1);
}

TEST_F(Delegate, EveryFailureIsOneLine) {
  struct Case {
    const char* words;
    const char* line;
  };
  // Line breaks become spaces and the line always ends in one "\n". For example, "a\r\nb\n" turns
  // \r and \n each into a space, giving "a  b " plus the ending.
  const Case cases[] = {
      {"plain", "bramblecot (port): could not install the command line tool: plain\n"},
      {"", "bramblecot (port): could not install the command line tool: \n"},
      {"first\nsecond", "bramblecot (port): could not install the command line tool: first second\n"},
      {"a\r\nb\n", "bramblecot (port): could not install the command line tool: a  b \n"},
  };
  for (const auto& c : cases) {
    freshDaemon();
    errors.clear();
    // The CLI errand runs only when this flag is set, so each case sets it again before launching.
    defaults.setBoolean("installCliWhenReady", true);
    launch();
    desk().report = answered();
    tickAt(1);
    ASSERT_EQ(desk().cliDone.size(), 1u);
    desk().cliDone[0](std::string(c.words));
    EXPECT_EQ(errors, std::vector<std::string>{c.line});
  }
}

TEST_F(Delegate, KnownNetworksWaitForAnAnsweringDaemon) {
  launch();
  desk().wifi = {"Home"};
  tickAt(1);
  desk().report = answered();
  // The report and the trouble arrive together, so tick 2 files nothing; once the trouble clears,
  // tick 3 files the list.
  desk().troubleNow = DaemonTrouble::silent("hung");
  tickAt(2);
  EXPECT_TRUE(desk().remembered.empty());
  desk().troubleNow.reset();
  tickAt(3);
  EXPECT_EQ(desk().remembered.size(), 1u);
}

TEST_F(Delegate, CommandLineToolIsInstalledOnceWhenAsked) {
  launch();
  desk().report = answered();
  tickAt(1);
  // Without the installCliWhenReady flag, no install is asked.
  EXPECT_EQ(desk().cliAsked.size(), 0u) << "not unless the first-run page asked";

  defaults.setBoolean("installCliWhenReady", true);
  desk().troubleNow = DaemonTrouble::notPermitted();
  tickAt(2);
  EXPECT_EQ(desk().cliAsked.size(), 0u) << "not while trouble shows";
  desk().troubleNow.reset();
  tickAt(3);
  EXPECT_EQ(desk().cliAsked.size(), 1u);
  // The flag is already false after the ask, so tick 4 does not ask again even though no answer
  // has come.
  EXPECT_EQ(defaults.boolean("installCliWhenReady"), false) << "cleared before asking";
  tickAt(4);
  EXPECT_EQ(desk().cliAsked.size(), 1u);
  desk().cliDone[0](std::string("permission denied"));
  EXPECT_EQ(errors, std::vector<std::string>{
                        "bramblecot (port): could not install the command line tool: permission denied\n"});
}

TEST_F(Delegate, ErrandAnswersAfterTheDelegateIsGoneAreDropped) {
  launch();
  desk().report = answered();
  desk().wifi = {"Home"};
  tickAt(1);
  ASSERT_EQ(desk().rememberDone.size(), 1u);
  delegate.reset();
  // A late answer after the reset reaches no delegate and logs nothing.
  desk().rememberDone[0](std::string("late"));
  EXPECT_TRUE(errors.empty());
}

// --- notices ------------------------------------------------------------

TEST_F(Delegate, UpdateNoticeNamesTheNewestKnownVersion) {
  struct Case {
    std::optional<std::string> manifest;
    std::optional<std::string> plane;
    std::optional<std::string> announced;
  };
  // Each case gives the manifest's version, the control plane's version, and the announced one. A
  // plane version that matches the running 1.2.0 with an extra zero, or one that is not numeric,
  // announces nothing.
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
    // Only cases with a manifest make a version known in the update model.
    if (c.manifest) updatestest::makeKnown(delegate->updates(), *updateRequests, {*c.manifest, 0, ""});
    delegate->plane().newest = c.plane;
    tickAt(1);
    ASSERT_EQ(notices.updates.size(), 1u);
    EXPECT_EQ(notices.updates[0], c.announced) << c.manifest.value_or("-") << " / " << c.plane.value_or("-");
  }
}

TEST_F(Delegate, SetupReminderFollowsTheShownTroubleElseStatusNotices) {
  jobs.engineState = Services::Engine::absent;
  launch();
  desk().falteringNow = DaemonTrouble::notRunning();
  // The launch decision asks for the reminder once, and later counts are measured from here.
  tickAt(1);  // the launch decision asks once
  const int atLaunch = notices.nudges;
  tickAt(2);
  EXPECT_EQ(notices.nudges, atLaunch) << "the recorded failure alone does not nudge";
  // Only shown trouble nudges: tick 22 adds one nudge.
  desk().troubleNow = DaemonTrouble::notRunning();
  tickAt(22);
  EXPECT_EQ(notices.nudges, atLaunch + 1);
  EXPECT_EQ(notices.renewals, 0);

  desk().troubleNow.reset();
  desk().falteringNow.reset();
  // Once the daemon answers, the status notices run, giving one renewal and one DNS notice.
  desk().report = answered();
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
  // Every case activates the app. A visible window is brought to the front; any other state opens
  // it instead. Hidden or absent windows also get a pipe, unless stillness is set.
  const std::vector<Case> cases{
      {Windows::Main::visible, false, 1, 0, 0}, {Windows::Main::miniaturised, false, 0, 1, 0},
      {Windows::Main::hidden, false, 0, 1, 1},  {Windows::Main::none, false, 0, 1, 1},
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
  // Regular while the main window is visible or miniaturised, or while Settings shows; accessory
  // otherwise.
  for (const Case c :
       {Case{M::visible, false, P::regular}, Case{M::miniaturised, false, P::regular},
        Case{M::hidden, true, P::regular}, Case{M::hidden, false, P::accessory}, Case{M::none, false, P::accessory}}) {
    EXPECT_EQ(AppDelegate::wantedPolicy(c.main, c.settings), c.wanted);
  }

  launch();  // accessory
  windows.activations = 0;
  windows.policySets = 0;
  windows.mainState = M::visible;
  // Switching to regular also activates. The second call finds the policy unchanged, so policySets
  // stays at 1.
  delegate->windowBecameKey();
  EXPECT_EQ(windows.current, P::regular);
  EXPECT_EQ(windows.activations, 1) << "becoming regular activates";
  delegate->windowBecameKey();
  EXPECT_EQ(windows.policySets, 1) << "an unchanged policy is not set again";

  // Closing the main window closes Settings, and the policy follows on the
  // next turn, when the closing window is gone.
  delegate->showSettingsWindow();
  // Only the window named "tunnels" closes Settings; "elsewhere" below leaves settingsCloses at 1.
  delegate->windowWillClose("tunnels");
  EXPECT_EQ(windows.settingsCloses, 1);
  windows.mainState = M::hidden;
  EXPECT_EQ(windows.current, P::regular);
  // The policy is still regular until the posted turn runs; then the hidden window makes it
  // accessory.
  runPosted();
  EXPECT_EQ(windows.current, P::accessory);

  delegate->windowWillClose("elsewhere");
  EXPECT_EQ(windows.settingsCloses, 1);
}

TEST_F(Delegate, SettingsWindowIsMadeOnceAndKept) {
  make();
  // The Settings window is made on the first call and brought to the front on each.
  delegate->showSettingsWindow();
  delegate->showSettingsWindow();
  EXPECT_EQ(windows.settingsMakes, 1);
  EXPECT_EQ(windows.settingsFronts, 2);
}

TEST_F(Delegate, KeysAndPlaneAreMadeOnFirstReadAndTheFirstTickReadsPlane) {
  launch();
  Keys* keys = &delegate->keys();
  // Both reads return the same Keys object.
  EXPECT_EQ(&delegate->keys(), keys);
  tickAt(1);
  EXPECT_EQ(delegate->plane().answered, 1);
}

TEST_F(Delegate, QuitClosesTheSheetsStandsDownOnceAndEnds) {
  launch();
  delegate->doors().setImporting(true);
  delegate->doors().setShowingCode(true);
  // The second quit adds nothing: after two turns there is still one stand-down.
  delegate->quit();
  delegate->quit();
  EXPECT_FALSE(delegate->doors().importing());
  EXPECT_FALSE(delegate->doors().showingCode());
  runPosted();
  runPosted();
  ASSERT_EQ(desk().standDowns, 1);
  EXPECT_EQ(windows.terminations, 0) << "ends only after the daemon answered or failed";
  // Calling the stand-down's callback is what lets the app terminate.
  desk().standDownDone[0]();
  EXPECT_EQ(windows.terminations, 1);
}

TEST_F(Delegate, QuitWithNoSheetTerminatesOnTheNextTurnWithoutWaiting) {
  launch();
  // A session that is ending skips the stand-down, so termination needs no daemon answer.
  sessionEnding = true;
  delegate->quit();
  EXPECT_EQ(windows.terminations, 0) << "the quit task starts on a later turn";
  runPosted();
  EXPECT_FALSE(sheetWaitPending()) << "passes that find no sheet take no time";
  EXPECT_EQ(windows.sheetLooks, 1) << "each look walks every window's widgets: one finds none up";
  EXPECT_EQ(windows.terminations, 0) << "termination waits for the next turn";
  runPosted();
  EXPECT_EQ(windows.terminations, 1);
  EXPECT_EQ(windows.sheetEnds, 0);
}

// A sheet that refuses to close: the whole wait is bounded by 40 passes of
// 25 ms; one that closes while waited for ends the wait early.
TEST_F(Delegate, QuitWaitsForSheetsAtMostOneSecondThenEndsThem) {
  struct Case {
    const char* what;
    int closesAfterPasses;  // -1: never
    double waited;
    int sheetEnds;
    int looks;
  };
  // A stuck sheet waits for all sheetPasses pauses, one look each, plus a first look, and is then
  // ended. A sheet cleared on the third pass gives 3 × 0.025 = 0.075 s and 4 looks.
  const Case cases[] = {
      {"a stuck sheet", -1, 1.0, 1, AppDelegate::sheetPasses + 1},
      {"a sheet that closes on the fourth pass", 3, 0.075, 0, 4},
  };
  for (const auto& c : cases) {
    // Each case relaunches over the live delegate, so the window counters are reset by hand.
    launch();
    sessionEnding = true;
    windows.sheet = true;
    windows.terminations = 0;
    windows.sheetEnds = 0;
    windows.sheetLooks = 0;
    delegate->quit();
    runPosted();
    int passes = 0;
    // The callback runs before each sheet wait ends, so on the third one the sheet goes down
    // before the next look.
    const double waited = runSheetWaits([&] {
      if (++passes == c.closesAfterPasses) windows.sheet = false;
    });
    EXPECT_NEAR(waited, c.waited, 1e-9) << c.what;
    EXPECT_EQ(windows.sheetLooks, c.looks) << c.what << ": one look a pass";
    EXPECT_EQ(windows.sheetEnds, c.sheetEnds) << c.what;
    EXPECT_FALSE(windows.sheet) << c.what;
    EXPECT_EQ(windows.terminations, 0) << c.what;
    runPosted();
    EXPECT_EQ(windows.terminations, 1) << c.what;
  }
}

TEST_F(Delegate, TerminationSkipsTheStandDownOnlyWhileTheSessionEnds) {
  launch();
  sessionEnding = true;
  // With the session ending, terminate ends the app at once with no stand-down.
  delegate->terminate();
  EXPECT_EQ(windows.terminations, 1);
  EXPECT_EQ(desk().standDowns, 0);

  sessionEnding = false;
  delegate->terminate();
  ASSERT_EQ(desk().standDowns, 1);
  EXPECT_EQ(windows.terminations, 1) << "an ordinary quit waits for the stand-down";
  // Answered, refused or timed out, the model calls back once; then it ends.
  desk().standDownDone[0]();
  EXPECT_EQ(windows.terminations, 2);
}

TEST_F(Delegate, QuitTaskDoesNothingOnceTheDelegateIsGone) {
  launch();
  windows.sheet = true;
  delegate->quit();
  runPosted();
  delegate.reset();
  // The delegate is gone, so the one pending wait of 0.025 s still runs but does nothing after it.
  EXPECT_EQ(runSheetWaits(), 0.025);
  runPosted();
  EXPECT_EQ(windows.terminations, 0);
}

TEST_F(Delegate, QuitEndsASheetThatStaysUpAndLeavesNoneAlone) {
  launch();
  // With no sheet up nothing is ended; the second launch checks that a sheet left up is ended.
  delegate->quit();
  runPosted();
  EXPECT_EQ(windows.sheetEnds, 0);
  launch();
  windows.sheet = true;
  delegate->quit();
  runPosted();
  runSheetWaits();
  EXPECT_EQ(windows.sheetEnds, 1);
  EXPECT_FALSE(windows.sheetUp());
}

// The account part of each import link below; every parsed ImportLink must carry it unchanged.
const std::string offeredAccount = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

TEST_F(Delegate, TakingOffersFilesAndLinksThenRaisesOnceAndOpensTheImportSheet) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> files;
    std::size_t links;
    std::vector<std::string> errors;
    bool raised;
  };
  const std::string link = "BRAMBLECOT://IMPORT/V2/" + offeredAccount + "/SEALED";
  // Plain paths and file URLs become files, and the link is parsed. A web address and the harness
  // scheme are ignored outside harness mode. A lower-case link parses to the same account and an
  // upper-cased sealed part with the space dropped. The window is raised and importing set only
  // when something was accepted.
  const Case cases[] = {
      {"two files and a link",
       {"/a/one.conf", "file:///a/two.conf", link},
       {"/a/one.conf", "/a/two.conf"},
       1,
       {},
       true},
      {"one bad config", {"/a/bad.conf"}, {}, 0, {"bramblecot (port): bad.conf is not a WireGuard config\n"}, false},
      {"a bad config beside a good one",
       {"/a/bad.conf", "/a/one.conf"},
       {"/a/one.conf"},
       0,
       {"bramblecot (port): bad.conf is not a WireGuard config\n"},
       true},
      {"a web address and a harness-scheme link",
       {"https://example.com/x.conf", "BRAMBLECOT-HARNESS://IMPORT/V2/" + offeredAccount + "/SEALED"},
       {},
       0,
       {},
       false},
      {"a lower-case link with spaces", {"bramblecot://import/v2/" + offeredAccount + "/se aled"}, {}, 1, {}, true},
  };
  for (const auto& c : cases) {
    launch();
    // Offers are reset after launch and the refusal is set again, so only bad.conf is rejected,
    // logged as one line.
    offers = FakeOffers{};
    offers.refusals["/a/bad.conf"] = "bad.conf is not a WireGuard config";
    errors.clear();
    windows.mainState = Windows::Main::visible;
    windows.fronts = 0;
    delegate->take(c.arguments);
    EXPECT_EQ(offers.files, c.files) << c.what;
    ASSERT_EQ(offers.links.size(), c.links) << c.what;
    if (c.links) {
      EXPECT_EQ(offers.links[0], (ImportLink{offeredAccount, "SEALED"})) << c.what;
    }
    EXPECT_EQ(errors, c.errors) << c.what;
    EXPECT_EQ(windows.fronts, c.raised ? 1 : 0) << c.what;
    EXPECT_EQ(delegate->doors().importing(), c.raised) << c.what;
  }
}

TEST_F(Delegate, TakenFilesAndLinksReachTheKeeper) {
  useKeys = true;
  launch();
  // The folder name carries the pid, so runs side by side do not share files.
  const auto folder = std::filesystem::temp_directory_path() / ("bramblecot-take-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string config =
      "[Interface]\nPrivateKey = 6He5UIq0zp2539D+LVQ7Al1v538VLob4oPG9IBKyBhL=\nAddress = 10.0.0.%d/32\n\n"
      "[Peer]\nPublicKey = F9lIZ+rFBcA59Ix9EqUZtlcvKi/7X5ZUQ+8qUlWdBgY=\nAllowedIPs = 0.0.0.0/0\n";
  for (int n : {1, 2}) {
    std::string text = config;
    text.replace(text.find("%d"), 2, std::to_string(n));
    std::ofstream(folder / ("wg" + std::to_string(n) + ".conf")) << text;
  }
  delegate->take({(folder / "wg1.conf").string(), (folder / "wg2.conf").string(),
                  "BRAMBLECOT://IMPORT/V2/" + offeredAccount + "/SEALED"});
  const auto& offered = delegate->keys().offeredConfig();
  ASSERT_TRUE(offered.has_value());
  // Only one config is kept as offered, and it is the later file's.
  EXPECT_NE(offered->text.find("10.0.0.2/32"), std::string::npos) << "the later file replaces the earlier";
  EXPECT_EQ(delegate->keys().offered(), (ImportLink{offeredAccount, "SEALED"}));
  std::filesystem::remove_all(folder);
}

TEST_F(Delegate, OpenDialogTakesWhatWasChosenAndNothingOnCancel) {
  launch();
  // `chosen` is still empty, which is the cancel: the chooser runs, but nothing is taken and the
  // import sheet stays shut.
  delegate->openConfigFile();
  EXPECT_EQ(chooserRuns, 1);
  EXPECT_FALSE(delegate->doors().importing());
  chosen = {"/a/one.conf", "/a/two.conf"};
  delegate->openConfigFile();
  EXPECT_EQ(offers.files, chosen);
  EXPECT_TRUE(delegate->doors().importing());
}

TEST_F(Delegate, FilesChosenWhileAQuitBeganAreNotTaken) {
  launch();
  chosen = {"/a/one.conf"};
  // The quit starts while the dialog is up, so the files returned after it are dropped.
  whileChoosing = [this] { delegate->quit(); };
  delegate->openConfigFile();
  EXPECT_TRUE(offers.files.empty());
  EXPECT_FALSE(delegate->doors().importing()) << "the quit closed the doors; nothing opens them again";
}

// Builds a tunnel status; the install alert counts only tunnels whose actuallyUp is set.
Proto::TunnelState tunnel(std::string name, bool actuallyUp, bool desiredUp) {
  Proto::TunnelState state;
  state.name = std::move(name);
  state.actuallyUp = actuallyUp;
  state.desiredUp = desiredUp;
  return state;
}

TEST_F(Delegate, InstallReadyAsksOnlyWhileTunnelsAreUp) {
  struct Case {
    const char* what;
    std::optional<Proto::State> state;
    int answer;
    std::size_t asked;
    bool handedOver;
  };
  // `none` has a tunnel wanted up but not up, so no alert. `three` has three tunnels actually up,
  // whatever they want. Answer 0 installs, 1 is Not Now, and -1 dismisses.
  Proto::State none;
  none.tunnels = {tunnel("wg0", false, true)};  // wanted up, not up: not counted
  Proto::State three;
  three.tunnels = {tunnel("wg0", true, true), tunnel("wg1", true, false), tunnel("wg2", true, true),
                   tunnel("wg3", false, false)};
  const Case cases[] = {
      {"no report", std::nullopt, -1, 0, true},     {"no tunnel up", none, -1, 0, true},
      {"three up, installing", three, 0, 1, true},  {"three up, not now", three, 1, 1, false},
      {"three up, dismissed", three, -1, 1, false},
  };
  for (const auto& c : cases) {
    launch();
    desk().report = c.state;
    alerts = FakeAlerts{};
    alerts.answer = c.answer;
    discarded.clear();
    handedOver.clear();
    // A failed download leaves the model non-idle, so the test can check whether declining puts it
    // back to idle.
    failADownload();
    delegate->updates().installReady()(Updates::Prepared{"/in", "/app", "2.0"});
    ASSERT_EQ(alerts.shown.size(), c.asked) << c.what;
    if (c.asked) {
      EXPECT_EQ(alerts.shown[0], UpdateAlerts::installReady("2.0", 3)) << c.what;
    }
    EXPECT_EQ(handedOver.size(), c.handedOver ? 1u : 0u) << c.what;
    if (c.handedOver) {
      // The hand-over's sixth argument is the prepared app path.
      EXPECT_EQ(handedOver[0][5], "/app") << c.what;
    }
    // Declining removes the prepared "/in" and returns the model to idle; handing over keeps it
    // and starts quitting.
    EXPECT_EQ(discarded, c.handedOver ? std::vector<std::string>{} : std::vector<std::string>{"/in"}) << c.what;
    EXPECT_EQ(delegate->updates().fetch().kind == Updates::Fetch::Kind::idle, !c.handedOver) << c.what;
    EXPECT_EQ(delegate->quitting(), c.handedOver) << c.what;
  }
}

TEST_F(Delegate, UpdateAnswersStartTheDownloadTheButtonNames) {
  using Then = Updates::Then;
  struct Case {
    const char* what;
    std::function<void(AppDelegate&)> show;
    int answer;
    std::optional<Then> download;
  };
  const auto refused = [](AppDelegate& d) { d.updates().installRefused()("the folder is read-only"); };
  const auto check = [](AppDelegate& d) { d.checkForUpdates(); };
  // Download on the refusal alert starts an open-after download; Not Now, or OK on a failed check,
  // starts none.
  const Case cases[] = {
      {"refusal, Download", refused, 0, Then::open},
      {"refusal, Not Now", refused, 1, std::nullopt},
      {"failed check, OK", check, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    launch();
    alerts = FakeAlerts{};
    alerts.answer = c.answer;
    updatestest::makeKnown(delegate->updates(), *updateRequests, {"2.0", 1, "00"});
    c.show(*delegate);
    runPosted();
    // The check's request goes unanswered by any server.
    if (!updateRequests->waiting.empty() && !updateRequests->waiting.front().download) {
      updateRequests->answer({404, {}, {}, {}});
    }
    ASSERT_EQ(alerts.shown.size(), 1u) << c.what;
    runPosted();
    EXPECT_EQ(imageAsked(), c.download.has_value()) << c.what;
    if (!c.download) continue;
    // Only an installing download's failure is shown again.
    updateRequests->answer({404, {}, {}, {}});
    EXPECT_EQ(alerts.shown.size(), *c.download == Then::install ? 2u : 1u) << c.what;
  }
  // The loop's last case leaves its alert here: a failed check with no newer version, naming the
  // running 1.2.0.
  EXPECT_EQ(alerts.shown[0],
            UpdateAlerts::checked({Updates::Checked::Kind::failed, "the server answered 404"}, std::nullopt, "1.2.0"));
}

TEST_F(Delegate, AnUpdateAnswerGivenWhileAQuitBeganStartsNoDownload) {
  const std::function<void(AppDelegate&)> shows[] = {
      [](AppDelegate& d) { d.updates().installRefused()("the folder is read-only"); },
      [](AppDelegate& d) { d.checkForUpdates(); },
  };
  for (const auto& show : shows) {
    launch();
    alerts = FakeAlerts{};
    alerts.answer = 0;
    // The alert's `meanwhile` quits before the answer is read, so Download (answer 0) starts
    // nothing.
    alerts.meanwhile = [this] { delegate->quit(); };
    updatestest::makeKnown(delegate->updates(), *updateRequests, {"2.0", 1, "00"});
    show(*delegate);
    runPosted();
    if (!updateRequests->waiting.empty() && !updateRequests->waiting.front().download) {
      // The check succeeds this time, so the alert comes from a known version and not from a
      // failure.
      updateRequests->answer({200, {}, R"({"version":"2.0","bytes":1,"sha256":"00"})", {}});
    }
    runPosted();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(delegate->quitting());
    EXPECT_FALSE(imageAsked());
  }
}

TEST_F(Delegate, UpdateHooksDoNothingOnceTheDelegateIsGone) {
  launch();
  auto& updates = delegate->updates();
  // The hooks are copied out before the reset; called afterwards, they show no alert.
  auto ready = updates.installReady();
  auto refused = updates.installRefused();
  delegate.reset();
  ready(Updates::Prepared{"/in", "/app", "2.0"});
  refused("gone");
  EXPECT_TRUE(alerts.shown.empty());
}

}  // namespace
