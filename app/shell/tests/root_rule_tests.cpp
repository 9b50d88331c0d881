/*
 * Checks the shell's root rules as plain functions and small models. The rules covered are which
 * page the main window shows for a daemon trouble, engine state and accounts flag, how the window
 * frame fits a wanted content height, which window ids count as the main window, and what commands
 * that window carries. It also covers when a theme choice is worn and that the doors model tells
 * its watchers only of real changes. Most rules are driven by a table of cases, each run against
 * fresh fakes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fakes.hpp"
#include "tunnels/doors.hpp"
#include "shell/root_rule.hpp"

using namespace shelltest;
using Root::Frame;
using Root::Page;

namespace {

// The rows show the services gate only for notRunning with an absent engine, whatever the
// accounts. Every other row gives firstOpen without accounts and tunnels with them.
TEST(RootPage, RuleTable) {
  struct Case {
    std::optional<DaemonTrouble> faltering;
    Services::Engine engine;
    bool accounts;
    Page page;
  };
  using E = Services::Engine;
  const std::vector<Case> cases{
      // Setup is wanted: the gate shows even without an account.
      {DaemonTrouble::notRunning(), E::absent, false, Page::services},
      {DaemonTrouble::notRunning(), E::absent, true, Page::services},
      // A job is registered, or the failure is another kind: no gate.
      {DaemonTrouble::notRunning(), E::running, false, Page::firstOpen},
      {DaemonTrouble::notRunning(), E::needsApproval, true, Page::tunnels},
      {DaemonTrouble::silent("hung"), E::absent, false, Page::firstOpen},
      {DaemonTrouble::notPermitted(), E::absent, true, Page::tunnels},
      {std::nullopt, E::absent, false, Page::firstOpen},
      {std::nullopt, E::absent, true, Page::tunnels},
  };
  for (const auto& c : cases) {
    // The fakes are made inside the loop, so each row starts from empty defaults and a jobs fake
    // that differs only in its engine state.
    MemoryDefaults defaults;
    FakeJobs jobs;
    jobs.engineState = c.engine;
    Services services(defaults, jobs, false);
    EXPECT_EQ(Root::page(services, c.faltering, c.accounts), c.page);
  }
  // A legacy job file means the installer's job: no setup gate.
  MemoryDefaults defaults;
  FakeJobs jobs;
  jobs.engineState = E::absent;
  // These are the same trouble and engine as the first row, yet the legacy flag alone turns the
  // gate off.
  jobs.legacy = true;
  EXPECT_EQ(Root::page(Services(defaults, jobs, false), DaemonTrouble::notRunning(), false), Page::firstOpen);
}

// With the accounts still nullopt, this overload gives no page when its first flag is false and
// services when it is true.
TEST(RootPage, WaitsForTheHeldAccountsUnlessTheGateShows) {
  EXPECT_EQ(Root::page(false, std::nullopt), std::nullopt);
  EXPECT_EQ(Root::page(true, std::nullopt), Page::services);
}

// Root::fit answers the new frame, or nullopt when the window should stay as it is. The rows fix a
// least size of 600 by 620, height rounded up, the x and y kept, and under a point of difference
// ignored.
TEST(RootFit, KeepsTheTopEdgeAndTheLeastSize) {
  struct Case {
    const char* what;
    Page page;
    Frame current;
    double wanted;
    std::optional<Frame> fitted;
  };
  // Frames read x, y, width, height. For example, 700.2 ceils to 701 with x 100 and y 50 kept, and
  // width 580 rises to 600 even though its height 700.5 is within a point of 700.
  const std::vector<Case> cases{
      {"short content gets the least height", Page::firstOpen, {100, 50, 640, 800}, 500, Frame{100, 50, 640, 620}},
      {"a fraction rounds up", Page::services, {100, 50, 640, 620}, 700.2, Frame{100, 50, 640, 701}},
      {"narrow and matching is still widened", Page::firstOpen, {10, 20, 580, 700.5}, 700, Frame{10, 20, 600, 700}},
      {"within a point is left alone", Page::firstOpen, {10, 20, 640, 620.5}, 620, std::nullopt},
      {"exactly the least width is left alone", Page::firstOpen, {10, 20, 600, 620}, 620, std::nullopt},
      {"the width 600 stays when the height changes", Page::firstOpen, {0, 0, 600, 620}, 900, Frame{0, 0, 600, 900}},
      {"the tunnels page never fits", Page::tunnels, {0, 0, 560, 900}, 500, std::nullopt},
      {"a height that is not a number asks for the least",
       Page::firstOpen,
       {0, 0, 640, 800},
       std::numeric_limits<double>::quiet_NaN(),
       Frame{0, 0, 640, 620}},
  };
  for (const auto& c : cases) EXPECT_EQ(Root::fit(c.page, c.current, c.wanted), c.fitted) << c.what;
}

// Ids are matched case-sensitively, and a suffix after a dash still counts. The command table is
// compared in its declared order, the same order the scene test expects from the window's actions.
TEST(RootWindow, IdsAndCommands) {
  EXPECT_TRUE(Root::isMainWindow("tunnels"));
  EXPECT_TRUE(Root::isMainWindow("tunnels-2"));
  EXPECT_FALSE(Root::isMainWindow("settings"));
  EXPECT_FALSE(Root::isMainWindow("Tunnels"));

  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& entry : Root::commands) seen.emplace_back(entry.title, entry.shortcut);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Add Tunnel\xE2\x80\xA6", "Ctrl+N"},
      {"Open\xE2\x80\xA6", "Ctrl+O"},
      {"Quit Bramblecot", "Ctrl+Q"},
      {"Settings\xE2\x80\xA6", "Ctrl+,"},
  };
  EXPECT_EQ(seen, expected);
}

// appear answers its choice. Before appear nothing is answered, and after it only a choice
// different from the one worn is answered.
TEST(RootWearing, AppearsOnceThenOnlyOnChange) {
  Root::Wearing wearing;
  EXPECT_EQ(wearing.changed(ThemeChoice::dark), std::nullopt) << "nothing before the window appears";
  EXPECT_EQ(wearing.appear(ThemeChoice::dark), ThemeChoice::dark);
  EXPECT_EQ(wearing.changed(ThemeChoice::dark), std::nullopt);
  EXPECT_EQ(wearing.changed(ThemeChoice::system), ThemeChoice::system);
  EXPECT_EQ(wearing.changed(ThemeChoice::light), ThemeChoice::light);
}

// followsDesktop holds before any appear and again whenever system is the worn choice.
TEST(RootWearing, TheDesktopsSchemeShowsUnderSystemAndBeforeAnyChoice) {
  Root::Wearing wearing;
  EXPECT_TRUE(wearing.followsDesktop()) << "nothing worn yet: the desktop's look";
  wearing.appear(ThemeChoice::dark);
  EXPECT_FALSE(wearing.followsDesktop());
  wearing.changed(ThemeChoice::system);
  EXPECT_TRUE(wearing.followsDesktop());
  wearing.changed(ThemeChoice::light);
  EXPECT_FALSE(wearing.followsDesktop());
}

// Setters compare by value, so the first two no-op sets and each repeated equal value tell
// nothing. The six told fields are one per real transition, in call order. After drop, nothing
// more is told.
TEST(DoorsTest, TellsOnlyRealChanges) {
  Doors doors;
  std::vector<Doors::Field> told;
  auto watch = doors.watch([&](Doors::Field field) { told.push_back(field); });
  doors.setImporting(false);
  doors.setOpening(std::nullopt);
  EXPECT_TRUE(told.empty());

  doors.setImporting(true);
  doors.setImporting(true);
  doors.setShowingCode(true);
  doors.setOpening(std::string("wg0"));
  doors.setOpening(std::string("wg0"));  // equal by value
  doors.setRenewing(std::string("wg1"));
  doors.setRenewing(std::string("wg2"));
  doors.setOpening(std::nullopt);
  using F = Doors::Field;
  EXPECT_EQ(told, (std::vector<F>{F::importing, F::showingCode, F::opening, F::renewing, F::renewing, F::opening}));
  EXPECT_EQ(doors.renewing(), "wg2");

  watch.drop();
  doors.setImporting(false);
  EXPECT_EQ(told.size(), 6u);
}

// The callback drops its own watch during the first notice. The set that was running still
// completes, and the second set reaches no one, so calls stays at 1.
TEST(DoorsTest, ObserverMayLeaveWhileBeingTold) {
  Doors doors;
  int calls = 0;
  Doors::Changed::Watch watch;
  watch = doors.watch([&](Doors::Field) {
    ++calls;
    watch.drop();
  });
  doors.setImporting(true);
  doors.setImporting(false);
  EXPECT_EQ(calls, 1);
}

}  // namespace
