/*
 * Unit tests for TunnelsPane over a fake daemon (`desk`), an in-memory defaults store and a fake
 * clock, all supplied by PaneWorld. They cover the ordered list, keyboard handling, the aim and
 * its timed hold, the rules a switch passes before anything is sent, removals and refusals, the
 * history poll, observers, layout numbers and the values handed to the views. Most tests build one
 * pane through `pane()` or `emptyPane()`. Table-driven tests call `desk.startOver()` per case so
 * each case reads only its own requests.
 */
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include <QLocale>
#include <gtest/gtest.h>

#include "memory_store.hpp"
#include "pane_world.hpp"
#include "support.hpp"
#include "tunnel_fixtures.hpp"
#include "tunnels/pane_layout.hpp"
#include "tunnels/tunnel_order.hpp"
#include "tunnels/tunnels_pane.hpp"

namespace {

using fixtures::colliding;
using fixtures::fullRoute;
using fixtures::own;
using fixtures::purchased;
using fixtures::up;
using Key = TunnelsPane::Key;
using Forced = DaemonFake::Forced;
using Names = std::vector<std::string>;

// Holds only the latest pane in `made`. Each `pane()` or `emptyPane()` call replaces it, so a
// reference returned by an earlier call must not be used after a later one.
class PaneTest : public ::testing::Test, protected panetest::PaneWorld {
 protected:
  // A pane over a daemon that reports `tunnels`.
  TunnelsPane& pane(std::vector<Proto::TunnelState> tunnels = {}) {
    // The report is set before the pane is built so the new pane finds the daemon's answer;
    // `emptyPane()` alone gives a pane with no answer.
    report(std::move(tunnels));
    return emptyPane();
  }
  // A pane while the daemon has not answered.
  TunnelsPane& emptyPane() {
    // Destroys any previous pane, so its pending callbacks and references go with it.
    made = std::make_unique<TunnelsPane>(parts());
    return *made;
  }
  // Names in the pane's current display order, which is what the order and sorting tests compare.
  Names listed() const {
    Names out;
    for (const Proto::TunnelState& tunnel : made->tunnels()) out.push_back(tunnel.name);
    return out;
  }
  const Proto::TunnelState& listedTunnel(const std::string& name) const {
    // The copy lives in a static so the returned reference outlives this call. The next call
    // overwrites it, so each result is used at once, as an argument.
    static std::vector<Proto::TunnelState> kept;
    kept = made->tunnels();
    for (const Proto::TunnelState& tunnel : kept) {
      if (tunnel.name == name) return tunnel;
    }
    // An unlisted name fails the test through the exception rather than returning a stale tunnel.
    throw std::runtime_error("not listed: " + name);
  }

  std::unique_ptr<TunnelsPane> made;
};

// --- State and list.

TEST_F(PaneTest, StartValues) {
  // Both values are stored before the pane exists; the next test shows the order is read only at
  // construction.
  defaults.setTexts(TunnelsPane::orderKey, {"wg1", "wg0"});
  defaults.setNumber(TunnelsPane::restingPlateHeightKey, 212);
  TunnelsPane& p = pane({own("wg0"), own("wg1")});
  EXPECT_TRUE(p.appActive());
  EXPECT_FALSE(p.covered());
  EXPECT_FALSE(p.shut());
  // One check covers every optional piece of state, which must all start empty.
  EXPECT_FALSE(p.opened() || p.picked() || p.aim() || p.routeHeld() || p.refused() || p.missing());
  EXPECT_FALSE(p.showingStatus() || p.showingPolicy());
  EXPECT_EQ(p.restingPlateHeight(), 212);
  EXPECT_EQ(p.order(), (std::optional<Names>{{"wg1", "wg0"}}));
  EXPECT_EQ(listed(), (Names{"wg1", "wg0"}));
}

// Nothing is stored when the pane is made, so `order()` stays empty even after the key is written,
// and the list falls back to name order.
TEST_F(PaneTest, OrderIsReadOnceAndWrittenOnlyByAReorder) {
  TunnelsPane& p = pane({own("wg0"), own("wg1")});
  defaults.setTexts(TunnelsPane::orderKey, {"wg1"});
  EXPECT_EQ(p.order(), std::nullopt);
  EXPECT_EQ(listed(), (Names{"wg0", "wg1"}));

  // Only a reorder writes the key. Passing `std::nullopt` removes it rather than storing an empty
  // list.
  p.reordered(Names{"wg1", "wg0"});
  EXPECT_EQ(defaults.texts(TunnelsPane::orderKey), (std::optional<Names>{{"wg1", "wg0"}}));
  EXPECT_EQ(listed(), (Names{"wg1", "wg0"}));
  p.reordered(std::nullopt);  // "Sort by name"
  EXPECT_FALSE(defaults.holds(TunnelsPane::orderKey));
  EXPECT_EQ(listed(), (Names{"wg0", "wg1"}));
}

// Sorting by name puts purchased tunnels first, each group sorted by title: Amsterdam (wg9),
// Zurich (wg8), then own Home (wg0), Lab (wg1).
TEST_F(PaneTest, SortByNamePutsPurchasedTunnelsFirstEachGroupByTitle) {
  TunnelsPane& p = pane(
      {own("wg1", "Lab"), purchased("wg8", "Zurich"), own("wg0", "Home"), purchased("wg9", "Amsterdam")});
  p.reordered(Names{"wg1", "wg0", "wg8", "wg9"});
  EXPECT_EQ(listed(), (Names{"wg1", "wg0", "wg8", "wg9"}));
  p.reordered(std::nullopt);
  EXPECT_EQ(listed(), (Names{"wg9", "wg8", "wg0", "wg1"}));
}

// With no answer the pane lists the previously shown tunnels, re-sorted by name: given wg1, wg0 it
// lists wg0, wg1.
TEST_F(PaneTest, WithoutAnAnswerTheLastListStays) {
  desk.shownBefore = {own("wg1"), own("wg0")};
  emptyPane();
  EXPECT_EQ(listed(), (Names{"wg0", "wg1"}));
}

// wg2 is down but awaiting its config, so it counts as wanted. It is asked before wg1 because
// purchased tunnels lead the order. A pane with no wanted or up tunnel reads as quiet.
TEST_F(PaneTest, StatusReadingAsksTheTunnelsWantedOrUp) {
  Proto::TunnelState awaiting = purchased("wg2");
  awaiting.reason = Proto::Reason::awaitingConfig;
  TunnelsPane& p = pane({own("wg0"), up(own("wg1")), awaiting});
  Names asked;
  for (const TunnelReading& reading : p.status().asked()) asked.push_back(reading.id);
  EXPECT_EQ(asked, (Names{"wg2", "wg1"}));
  EXPECT_FALSE(p.status().quiet());
  EXPECT_TRUE(pane({own("wg0")}).status().quiet());
}

// Without a report the placed height is neither kept nor stored. Once the daemon answers, 180 is
// stored. A move that keeps the height writes nothing (the `writes` count is unchanged) but still
// updates `plateFrame()`.
TEST_F(PaneTest, RestingHeightIsRememberedOnlyWhileTheDaemonAnswersAndOnlyWhenItChanges) {
  TunnelsPane& p = emptyPane();
  p.placedPlate(QRectF(0, 60, 400, 180));
  EXPECT_EQ(p.restingPlateHeight(), 0);
  EXPECT_FALSE(defaults.holds(TunnelsPane::restingPlateHeightKey));

  desk.report = Proto::State{};
  p.placedPlate(QRectF(0, 60, 400, 180));
  EXPECT_EQ(defaults.number(TunnelsPane::restingPlateHeightKey), 180);
  const int writes = defaults.writes;
  p.placedPlate(QRectF(0, 70, 400, 180));
  EXPECT_EQ(defaults.writes, writes);
  EXPECT_EQ(p.plateFrame(), QRectF(0, 70, 400, 180));
}

// --- Keyboard.

TEST_F(PaneTest, ArrowsOnAnEmptyListAreHandledAndChangeNothing) {
  // On an empty list the arrows are still reported as handled but pick nothing. Enter and space,
  // having no pick to act on, are not handled.
  TunnelsPane& p = pane();
  EXPECT_TRUE(p.press(Key::down));
  EXPECT_TRUE(p.press(Key::up));
  EXPECT_EQ(p.picked(), std::nullopt);
  EXPECT_FALSE(p.press(Key::enter));
  EXPECT_FALSE(p.press(Key::space));
}

TEST_F(PaneTest, ArrowsPickWithoutWrapping) {
  TunnelsPane& p = pane({own("wg0"), own("wg1"), own("wg2")});
  struct Step {
    Key key;
    const char* picked;
  };
  // Down stops at the last card and up at the first; a repeated key at either end keeps the pick.
  const Step steps[] = {{Key::down, "wg0"}, {Key::down, "wg1"}, {Key::down, "wg2"}, {Key::down, "wg2"},
                        {Key::up, "wg1"},   {Key::up, "wg0"},   {Key::up, "wg0"}};
  for (const Step& step : steps) {
    EXPECT_TRUE(p.press(step.key));
    EXPECT_EQ(p.picked(), step.picked);
  }
  // With no pick, up starts from the bottom (wg2); the next case shows down starts from the top.
  p.setPicked(std::nullopt);
  p.press(Key::up);
  EXPECT_EQ(p.picked(), "wg2");
  // A pick no longer listed counts as none.
  p.setPicked("gone");
  p.press(Key::down);
  EXPECT_EQ(p.picked(), "wg0");
}

// While a bubble is open every key but escape is refused, and neither the pick, the open card nor
// the daemon is touched.
TEST_F(PaneTest, KeysWaitWhileABubbleIsOpen) {
  TunnelsPane& p = pane({own("wg0")});
  p.setPicked("wg0");
  p.setShowingPolicy(true);
  for (Key key : {Key::down, Key::up, Key::enter, Key::space}) EXPECT_FALSE(p.press(key));
  EXPECT_EQ(p.picked(), "wg0");
  EXPECT_EQ(p.opened(), std::nullopt);
  EXPECT_TRUE(desk.untouched());
  EXPECT_TRUE(p.press(Key::escape));
}

TEST_F(PaneTest, ReturnTogglesThePickedCard) {
  TunnelsPane& p = pane({own("wg0")});
  p.setPicked("wg0");
  EXPECT_TRUE(p.press(Key::enter));
  EXPECT_EQ(p.opened(), "wg0");
  EXPECT_TRUE(p.press(Key::enter));
  EXPECT_EQ(p.opened(), std::nullopt);
}

// Space asks for the opposite of the wanted state. wg2's ended term makes it unhandled, as are an
// unlisted pick and no pick at all.
TEST_F(PaneTest, SpaceTurnsThePickToTheOppositeOfWanted) {
  Proto::TunnelState awaiting = purchased("wg1");
  awaiting.reason = Proto::Reason::awaitingConfig;
  Proto::TunnelState ended = purchased("wg2");
  ended.reason = Proto::Reason::termEnded;
  TunnelsPane& p = pane({up(own("wg0")), awaiting, ended, own("wg3")});
  struct Case {
    const char* picked;
    bool handled;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {"wg0", true, false},  // wanted: off
      {"wg1", true, false},  // awaiting its config counts as wanted
      {"wg2", false, std::nullopt}, {"wg3", true, true}, {"gone", false, std::nullopt},
  };
  for (const Case& c : cases) {
    // `desk.expected` records each expected up state, so it is cleared per case to hold only that
    // case's request.
    desk.expected.clear();
    p.setPicked(c.picked);
    EXPECT_EQ(p.press(Key::space), c.handled) << c.picked;
    if (c.expected) {
      EXPECT_EQ(desk.expected, (std::vector<std::pair<std::string, bool>>{{c.picked, *c.expected}})) << c.picked;
    } else {
      EXPECT_TRUE(desk.expected.empty()) << c.picked;
    }
  }
  p.setPicked(std::nullopt);
  EXPECT_FALSE(p.press(Key::space));
}

// Escape peels one layer per press: first all bubbles and the tunnel editor, then the open card,
// then the pick.
TEST_F(PaneTest, EscapeClosesBubblesThenTheCardThenThePick) {
  TunnelsPane& p = pane({own("wg0")});
  p.setPicked("wg0");
  p.setOpened("wg0");
  p.setShowingStatus(true);
  p.setShowingPolicy(true);
  p.setEditingTunnel("wg0");

  EXPECT_TRUE(p.press(Key::escape));
  EXPECT_FALSE(p.showingStatus() || p.showingPolicy());
  EXPECT_EQ(p.editingTunnel(), std::nullopt);
  EXPECT_EQ(p.opened(), "wg0");

  p.escape();
  EXPECT_EQ(p.opened(), std::nullopt);
  EXPECT_EQ(p.picked(), "wg0");

  p.escape();
  EXPECT_EQ(p.picked(), std::nullopt);
}

// --- Aim and the open card.

TEST_F(PaneTest, OpeningAnotherCardDropsTheAimAndWhatARaiseOpened) {
  // Raising a note opens the card as if by a press and sets the aim. Opening another card drops
  // both.
  TunnelsPane& p = pane({own("wg0"), own("wg1")});
  p.raise(Raised::note, listedTunnel("wg0"));
  ASSERT_TRUE(p.aim());
  EXPECT_EQ(p.openedByPress(), "wg0");
  p.toggleOpen("wg1");
  EXPECT_EQ(p.aim(), std::nullopt);
  EXPECT_EQ(p.openedByPress(), std::nullopt);
}

// Raising an already open card leaves `openedByPress()` empty, still picks it, and stamps the aim
// with the clock's current time.
TEST_F(PaneTest, RaisingAnOpenCardDoesNotCountAsOpeningIt) {
  TunnelsPane& p = pane({own("wg0")});
  p.toggleOpen("wg0");
  p.raise(Raised::stop, listedTunnel("wg0"));
  EXPECT_EQ(p.openedByPress(), std::nullopt);
  EXPECT_EQ(p.picked(), "wg0");
  ASSERT_TRUE(p.aim());
  EXPECT_EQ(p.aim()->tone, Raised::stop);
  EXPECT_EQ(p.aim()->at, clock.wall());
}

// Each raise schedules its own wait of `Aim::hold`. The first ends at 6 s but leaves the newer
// aim; the second, at 4 + 6 = 10 s, clears it and leaves no timer.
TEST_F(PaneTest, AnAimLastsItsHoldAndAReplacedAimItsOwnHold) {
  TunnelsPane& p = pane({own("wg0")});
  p.raise(Raised::note, listedTunnel("wg0"));  // at 0 s
  clock.advance(4);
  p.raise(Raised::note, listedTunnel("wg0"));  // at 4 s, a new aim
  const Aim second = *p.aim();

  ASSERT_EQ(clock.nextDelay(), Aim::hold);
  clock.runNext();  // the first wait ends at 6 s
  EXPECT_EQ(p.aim(), second);
  clock.runNext();  // the second at 10 s
  EXPECT_EQ(p.aim(), std::nullopt);
  EXPECT_EQ(clock.pending(), 0u);
}

// --- Switching.

TEST_F(PaneTest, ForceByWantedAndPolicyState) {
  // The wanted state is set opposite to the switch so each case is a real change. A force is sent
  // only where the switch departs from the policy; where they agree, the override is cleared
  // (`nullopt`).
  struct Case {
    bool up, policyUp;
    std::optional<Proto::Force> force;
  };
  const Case cases[] = {
      {true, false, Proto::Force::on},
      {false, true, Proto::Force::off},
      {true, true, std::nullopt},
      {false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    desk.startOver();
    Proto::TunnelState tunnel = own("wg0");
    tunnel.policyUp = c.policyUp;
    tunnel.desiredUp = tunnel.actuallyUp = !c.up;
    TunnelsPane& p = pane({tunnel});
    p.switchTo(tunnel, c.up);
    EXPECT_EQ(desk.forced.back(), (Forced{"wg0", c.force})) << c.up << c.policyUp;
    EXPECT_EQ(desk.expected.back(), (std::pair<std::string, bool>{"wg0", c.up}));
  }
}

// Without a daemon answer, switches send nothing even though the previous list is shown.
TEST_F(PaneTest, WithoutAStatusNothingIsSent) {
  desk.shownBefore = {own("wg0")};
  TunnelsPane& p = emptyPane();
  p.switchTo(own("wg0"), true);
  p.switchTo(own("wg0"), false);
  EXPECT_TRUE(desk.untouched());
}

TEST_F(PaneTest, RouteHeldNamesTheFirstHolderInThePanesOrderAndSendsNothing) {
  // The pane is built by hand so its Plane starts with wg9's id stored as fresh.
  defaults.setTexts(Plane::freshKey, {"id-wg9"});
  Plane fresh(keys, defaults, clock);
  Proto::TunnelState holderB = up(fullRoute(own("wg1", "Beta")));
  Proto::TunnelState holderA = up(purchased("wg2", "Amsterdam"));
  const Proto::TunnelState wanted = purchased("wg9", "Zurich");
  desk.report = Proto::State{};
  desk.report->tunnels = {holderB, wanted, fullRoute(own("wg3", "Alpha")), holderA};
  made = std::make_unique<TunnelsPane>(
      TunnelsPane::Parts{desk, keys, fresh, doors, defaults, clock, true,
                         Tunnel::titleCollator(QLocale(QLocale::English, QLocale::UnitedStates))});

  // Purchased tunnels lead, so Amsterdam comes first, but two purchased
  // tunnels never hold the route against each other: Beta holds it.
  made->switchTo(wanted, true);
  // The refused switch sends nothing and leaves wg9 marked fresh, so it is marked seen only when a
  // switch goes ahead.
  EXPECT_EQ(made->routeHeld(), (RouteHeldBy{"Beta", "Zurich"}));
  EXPECT_TRUE(desk.untouched());
  EXPECT_TRUE(fresh.fresh().contains("id-wg9"));

  const Proto::TunnelState ownFull = fullRoute(own("wg3", "Alpha"));
  // The previous hold is cleared first so the second check reads only the second switch.
  // Amsterdam, up and first in order, holds against the own full-route Alpha.
  made->setRouteHeld(std::nullopt);
  made->switchTo(ownFull, true);
  EXPECT_EQ(made->routeHeld(), (RouteHeldBy{"Amsterdam", "Alpha"}));
  EXPECT_TRUE(desk.untouched());
}

// The alert names a tunnel by the start of its long title; switching,
// picking and opening go by its whole name.
TEST_F(PaneTest, ALongTitleShowsItsStartInTheAlertAndTheSwitchGoesByTheName) {
  // A 60-letter name with a very long title. The alert shows only the title's shortened start
  // (`shownMillion`), while the requests still carry the full name.
  const std::string name(60, 'n');
  TunnelsPane& p = pane({up(fullRoute(own(name, fixtures::millionLetters()))), fullRoute(own("wg1", "Second"))});
  p.switchTo(listedTunnel("wg1"), true);
  const auto alert = p.alert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, fixtures::shownMillion() + " is carrying everything");
  EXPECT_EQ(alert->message, "Only one tunnel can carry everything at a time. Turn off " + fixtures::shownMillion() +
                                " before turning on Second.");
  EXPECT_TRUE(desk.untouched());

  p.dismissAlert(PaneAlert::Kind::routeHeld);
  // After the alert is dismissed, switching the long-named holder off goes through. No force is
  // recorded because it matches its policy.
  p.switchTo(listedTunnel(name), false);
  EXPECT_EQ(desk.expected, (std::vector<std::pair<std::string, bool>>{{name, false}}));
  EXPECT_EQ(desk.forced, (std::vector<Forced>{{name, std::nullopt}}));
}

// wg1 is up and purchased, yet wg2 is not held, so its force goes out.
TEST_F(PaneTest, PurchasedBesidePurchasedIsNotHeld) {
  TunnelsPane& p = pane({up(purchased("wg1")), purchased("wg2")});
  p.switchTo(purchased("wg2"), true);
  EXPECT_EQ(p.routeHeld(), std::nullopt);
  EXPECT_EQ(desk.forced, (std::vector<Forced>{{"wg2", Proto::Force::on}}));
}

TEST_F(PaneTest, ATunnelThatDoesNotCarryEverythingIsNeverHeld) {
  Proto::TunnelState narrow = own("wg3");
  narrow.allowedIps = {"10.3.0.0/16"};
  TunnelsPane& p = pane({up(purchased("wg1")), up(fullRoute(own("wg2"))), narrow});
  p.switchTo(narrow, true);
  EXPECT_EQ(p.routeHeld(), std::nullopt);
  EXPECT_EQ(desk.forced.size(), 1u);
}

// wg0 is not yet reported up, but having just been switched on it already holds the route, so only
// its force is sent.
TEST_F(PaneTest, ATunnelSwitchedOnAMomentAgoHoldsTheRoute) {
  TunnelsPane& p = pane({fullRoute(own("wg0", "First")), fullRoute(own("wg1", "Second"))});
  p.switchTo(listedTunnel("wg0"), true);
  p.switchTo(listedTunnel("wg1"), true);
  EXPECT_EQ(p.routeHeld(), (RouteHeldBy{"First", "Second"}));
  EXPECT_EQ(desk.forced.size(), 1u);
}

TEST_F(PaneTest, AnAlreadyUpTunnelSkipsTheRulesAndIsStillMarkedSeen) {
  // The stored mark and the tunnel's id differ only in case and still match. Going ahead clears
  // the mark and stores an empty list rather than removing the key.
  defaults.setTexts(Plane::freshKey, {"ID-WG9"});
  Plane fresh(keys, defaults, clock);
  Proto::TunnelState wg9 = up(purchased("wg9"));
  wg9.issued->id = "Id-Wg9";
  desk.report = Proto::State{};
  desk.report->tunnels = {up(fullRoute(own("wg0"))), wg9};
  made = std::make_unique<TunnelsPane>(
      TunnelsPane::Parts{desk, keys, fresh, doors, defaults, clock, true,
                         Tunnel::titleCollator(QLocale(QLocale::English, QLocale::UnitedStates))});
  made->switchTo(wg9, true);
  EXPECT_EQ(made->routeHeld(), std::nullopt);
  EXPECT_TRUE(fresh.fresh().empty());
  EXPECT_EQ(defaults.texts(Plane::freshKey), (std::optional<Names>{Names{}}));
  EXPECT_EQ(desk.forced, (std::vector<Forced>{{"wg9", Proto::Force::on}}));
}

// The clash rule stops a switch when the clash is with this network, or when either tunnel's range
// clash involves another tunnel that is up. A down counterpart lets the switch through.
TEST_F(PaneTest, ClashRuleStopsOnThisNetworkOrAnUpOtherParty) {
  struct Case {
    const char* what;
    std::vector<Proto::TunnelState> tunnels;
    bool stops;
  };
  const Proto::TunnelState onNetwork = colliding(own("wg0"), Proto::CollisionKind::addressOnNetwork, "192.168.1.0/24");
  const Proto::TunnelState againstWg1 = colliding(own("wg0"), Proto::CollisionKind::rangeShared, "wg1");
  const Case cases[] = {
      {"about this network", {onNetwork}, true},
      {"own clash, other up", {againstWg1, up(own("wg1"))}, true},
      {"own clash, other down", {againstWg1, own("wg1")}, false},
      {"other's clash, other up",
       {own("wg0"), up(colliding(own("wg1"), Proto::CollisionKind::rangeShared, "wg0"))},
       true},
      {"other's clash, other down",
       {own("wg0"), colliding(own("wg1"), Proto::CollisionKind::rangeShared, "wg0")},
       false},
  };
  for (const Case& c : cases) {
    desk.startOver();
    TunnelsPane& p = pane(c.tunnels);
    p.switchTo(listedTunnel("wg0"), true);
    // A stop sends nothing, raises a stop aim and opens wg0's card to show why.
    if (c.stops) {
      EXPECT_TRUE(desk.untouched()) << c.what;
      ASSERT_TRUE(p.aim()) << c.what;
      EXPECT_EQ(p.aim()->tone, Raised::stop);
      EXPECT_EQ(p.opened(), "wg0");
    } else {
      EXPECT_EQ(desk.forced.size(), 1u) << c.what;
      EXPECT_EQ(p.aim(), std::nullopt) << c.what;
    }
  }
}

// A warning only raises a note; unlike a clash, the force is still sent.
TEST_F(PaneTest, WarningsRaiseANoteAndTheSwitchGoesOn) {
  Proto::TunnelState warned = own("wg0");
  warned.warnings.push_back({Proto::WarningKind::keepalive, std::nullopt, 25u, std::nullopt});
  TunnelsPane& p = pane({warned});
  p.switchTo(warned, true);
  ASSERT_TRUE(p.aim());
  EXPECT_EQ(p.aim()->tone, Raised::note);
  EXPECT_EQ(desk.forced, (std::vector<Forced>{{"wg0", Proto::Force::on}}));
}

// The peerIsSelf warning opens wg0's card through a raise. Switching off closes that card and
// drops the aim, while wg1's card, opened by hand, survives on and off.
TEST_F(PaneTest, TurningOffClosesACardARaiseOpenedButNotOneOpenedByHand) {
  Proto::TunnelState warned = own("wg0");
  warned.warnings.push_back({Proto::WarningKind::peerIsSelf, std::nullopt, std::nullopt, std::nullopt});
  TunnelsPane& p = pane({warned, own("wg1")});
  p.switchTo(warned, true);
  ASSERT_EQ(p.opened(), "wg0");
  p.switchTo(listedTunnel("wg0"), false);
  EXPECT_EQ(p.opened(), std::nullopt);
  EXPECT_EQ(p.aim(), std::nullopt);

  p.toggleOpen("wg1");
  p.switchTo(listedTunnel("wg1"), true);
  p.switchTo(listedTunnel("wg1"), false);
  EXPECT_EQ(p.opened(), "wg1");
}

// --- Removing.

TEST_F(PaneTest, RemovalClosesTheCardAndARefusalBringsItBack) {
  // The removed tunnel starts marked fresh, and the removal drops that mark.
  defaults.setTexts(Plane::freshKey, {"id-wg9"});
  Plane fresh(keys, defaults, clock);
  desk.report = Proto::State{};
  desk.report->tunnels = {purchased("wg9"), own("wg0")};
  made = std::make_unique<TunnelsPane>(
      TunnelsPane::Parts{desk, keys, fresh, doors, defaults, clock, true,
                         Tunnel::titleCollator(QLocale(QLocale::English, QLocale::UnitedStates))});
  made->toggleOpen("wg9");
  // The card closes, the request is sent and the tunnel leaves the list at once, before the daemon
  // answers.
  made->remove(listedTunnel("wg9"));
  EXPECT_EQ(made->opened(), std::nullopt);
  EXPECT_TRUE(fresh.fresh().empty());
  EXPECT_EQ(desk.removals, Names{"wg9"});
  EXPECT_EQ(listed(), Names{"wg0"});

  // The refusal arrives through the recorded completion. The pane shows the daemon's words, and
  // wg9 returns to its sorted place ahead of the own tunnel.
  desk.removeDone.front()("wg9 is busy");
  EXPECT_EQ(made->refused(), "wg9 is busy");
  EXPECT_EQ(listed(), (Names{"wg9", "wg0"}));
}

TEST_F(PaneTest, AnAnswerAfterThePaneIsGoneIsDropped) {
  TunnelsPane& p = pane({own("wg0")});
  p.remove(listedTunnel("wg0"));
  p.setShowingStatus(true);
  // Both completions run after the pane is destroyed; they must do nothing and leave no timer
  // behind.
  made.reset();
  desk.removeDone.front()("refused");
  for (const auto& done : desk.historyDone) done();
  EXPECT_EQ(clock.pending(), 0u);
}

// --- The history poll.

TEST_F(PaneTest, HistoryPollTakesTheNamesOnceAndPausesAfterEachReply) {
  // Only the up wg0 is asked. The names are taken once when the bubble opens, so wg1 coming up
  // later does not join the poll.
  TunnelsPane& p = pane({up(own("wg0")), own("wg1")});
  p.setShowingStatus(true);
  ASSERT_EQ(desk.historyAsks, (std::vector<Names>{{"wg0"}}));

  // Names are not taken again while the bubble stays open.
  desk.report->tunnels = {up(own("wg0")), up(own("wg1"))};
  // The reply arrives 40 s after the ask; the 15 s pause that follows is counted from the reply,
  // not from the ask.
  clock.advance(40);  // a slow reply
  desk.historyDone.back()();
  EXPECT_EQ(clock.nextDelay(), TunnelsPane::historyPause);
  const seams::Instant replied = clock.wall();
  clock.runNext();
  EXPECT_EQ(clock.wall() - replied, std::chrono::seconds(15));
  EXPECT_EQ(desk.historyAsks, (std::vector<Names>{{"wg0"}, {"wg0"}}));
}

TEST_F(PaneTest, ClosingEndsThePollAndALateReplyStartsNoPass) {
  TunnelsPane& p = pane({up(own("wg0"))});
  p.setShowingStatus(true);
  // The reply schedules a pause, but closing the bubble means the pause's end asks nothing.
  desk.historyDone.back()();
  p.setShowingStatus(false);
  clock.runNext();
  EXPECT_EQ(desk.historyAsks.size(), 1u);

  p.setShowingStatus(true);
  // Closing every bubble while a pass is out stops the poll, so the late reply starts no new pass
  // and leaves no timer.
  p.closeBubbles();
  desk.historyDone.back()();  // late
  EXPECT_EQ(clock.pending(), 0u);
  EXPECT_EQ(desk.historyAsks.size(), 2u);
}

// An hour of samples per tunnel is held only while a panel shows them: once
// its glass has shrunk back they are let go, and a pass that was still under
// way lets go of what it read too. A bubble opened again before that keeps
// them.
TEST_F(PaneTest, TheHistoriesGoWithTheStatusPanel) {
  TunnelsPane& p = pane({up(own("wg0"))});
  p.setShowingStatus(true);
  p.setShowingStatus(false);
  p.setShowingStatus(true);
  // Ending the first panel while a second is open lets go of nothing, so no empty ask is recorded.
  p.statusGone();  // the first opening's panel, while the second is up
  EXPECT_EQ(desk.historyAsks, (std::vector<Names>{{"wg0"}, {"wg0"}}));

  p.setShowingStatus(false);
  // The fake records letting go as an ask with no names. The pass still under way adds one more
  // empty entry when it ends and schedules nothing.
  p.statusGone();
  EXPECT_EQ(desk.historyAsks.back(), Names{});
  desk.historyDone[1]();  // the pass under way ends after the panel went
  EXPECT_EQ(desk.historyAsks, (std::vector<Names>{{"wg0"}, {"wg0"}, {}, {}}));
  EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(PaneTest, APollGoesOnWhenTheWindowClosesWithTheBubbleOpen) {
  TunnelsPane& p = pane({up(own("wg0"))});
  p.setShowingStatus(true);
  // Shutting the window does not stop the poll while the status bubble stays open: the reply and
  // its pause still lead to a second ask.
  p.setShut(true);
  desk.historyDone.back()();
  clock.runNext();
  EXPECT_EQ(desk.historyAsks.size(), 2u);
}

TEST_F(PaneTest, ObserversHearEachRealChangeOnce) {
  TunnelsPane& p = pane({own("wg0"), own("wg1")});
  std::vector<TunnelsPane::Field> heard;
  // The handle is kept in `watch` for the whole test. Setting the same pick twice is heard once,
  // and opening the picked card adds only `opened`.
  auto watch = p.watch([&](TunnelsPane::Field field) { heard.push_back(field); });
  p.setPicked("wg0");
  p.setPicked("wg0");
  p.toggleOpen("wg0");
  EXPECT_EQ(heard, (std::vector<TunnelsPane::Field>{TunnelsPane::Field::picked, TunnelsPane::Field::opened}));
}

// --- Layout of every redraw.

TEST_F(PaneTest, RestingDiscUnderThePlateOrAtTheLowestAllowed) {
  TunnelsPane& p = pane();
  // The scroll area is placed first because the top margin comes from its height.
  p.placedScroll(QRectF(0, 0, 500, 600));
  p.placedPlate(QRectF(40, 150, 420, 300));
  // top margin floor((600 - 300) / 2) = 150; below the plate 150 + 300 + 22.4
  EXPECT_DOUBLE_EQ(p.topPadding(), 150);
  EXPECT_DOUBLE_EQ(p.gaugeY(), 472.4);
  // A plate taller than the scroll area: margin 52, disc at the lowest allowed.
  p.placedPlate(QRectF(40, 52, 420, 900));
  EXPECT_DOUBLE_EQ(p.topPadding(), 52);
  EXPECT_DOUBLE_EQ(p.gaugeY(), 600 - 34 - 22.4);
}

TEST_F(PaneTest, UnderlapIsTheShareOfTheDiscsSquareOverThePlate) {
  // The plate's bottom is at 100. Readings run from 1 for a disc at 50, through 0.5 at 100, to 0
  // once at 122.4 or lower.
  TunnelsPane& p = pane();
  p.placedPlate(QRectF(0, 0, 200, 100));
  EXPECT_DOUBLE_EQ(p.underlap(100, 50), 1);
  EXPECT_DOUBLE_EQ(p.underlap(100, 200), 0);
  EXPECT_DOUBLE_EQ(p.underlap(100, 100), 0.5);
  EXPECT_DOUBLE_EQ(p.underlap(100, 100 + 22.4), 0);  // touching edges only
}

TEST_F(PaneTest, TheBiteGrowsAndMovesTowardsTheLeadingEdgeWithTheUnderlap) {
  const QRectF plate(40, 100, 400, 200);
  // 66.4 in plate coordinates; the bite's centre is reported relative to the plate's left edge at
  // 40, so 26.4.
  const double x = 40 + 20 - 16 + 22.4;
  const auto clear = PaneLayout::bite(false, false, plate, 400, 0);
  ASSERT_TRUE(clear);
  EXPECT_DOUBLE_EQ(clear->radius, 30.4);
  EXPECT_DOUBLE_EQ(clear->centre.x(), x - 40);
  EXPECT_DOUBLE_EQ(clear->centre.y(), 300);
  // Full underlap grows the radius from 30.4 to 36 and moves the centre 6.4 towards the leading
  // edge. Either of the first two flags set gives no bite.
  const auto over = PaneLayout::bite(false, false, plate, 400, 1);
  ASSERT_TRUE(over);
  EXPECT_DOUBLE_EQ(over->radius, 36);
  EXPECT_DOUBLE_EQ(over->centre.x(), x - 40 - 6.4);
  EXPECT_FALSE(PaneLayout::bite(true, false, plate, 400, 1));
  EXPECT_FALSE(PaneLayout::bite(false, true, plate, 400, 1));
}

TEST_F(PaneTest, PaddingsAndHeldHeightFollowTheReading) {
  // A quiet reading leaves a 28 bottom padding and no bite; an up tunnel gives 90 with a bite. The
  // second `pane()` call replaces the first, so `quietPane` is not used after it.
  TunnelsPane& quietPane = pane({own("wg0")});
  EXPECT_DOUBLE_EQ(quietPane.bottomPadding(quietPane.status()), 28);
  EXPECT_FALSE(quietPane.bite(quietPane.status()));
  TunnelsPane& busy = pane({up(own("wg0"))});
  EXPECT_DOUBLE_EQ(busy.bottomPadding(busy.status()), 90);
  EXPECT_TRUE(busy.bite(busy.status()));

  // A height is held only when both flags are set and the height is not zero.
  EXPECT_EQ(PaneLayout::holding(true, true, 0), std::nullopt);
  EXPECT_EQ(PaneLayout::holding(true, true, 180), 180);
  EXPECT_EQ(PaneLayout::holding(true, false, 180), std::nullopt);
  EXPECT_EQ(PaneLayout::holding(false, true, 180), std::nullopt);
}

TEST_F(PaneTest, HandOverValues) {
  Proto::TunnelState bought = purchased("wg9");
  // The fresh mark and the kept privacy are stored under a lowercase id, yet they reach the views
  // keyed by the tunnel's name, wg9.
  bought.issued->id = "ABC";
  defaults.setTexts(Plane::freshKey, {"abc"});
  Plane fresh(keys, defaults, clock);
  PrivacyState kept = PrivacyState::fresh();
  kept.block = {"ads.example"};
  fresh.keepPrivacy("abc", kept);
  Proto::TunnelState automatic = own("wg0");
  automatic.autoOn = true;
  desk.report = Proto::State{};
  desk.report->ssid = "Cafe";
  desk.report->tunnels = {bought, automatic, own("wg1")};
  made = std::make_unique<TunnelsPane>(
      TunnelsPane::Parts{desk, keys, fresh, doors, defaults, clock, true,
                         Tunnel::titleCollator(QLocale(QLocale::English, QLocale::UnitedStates))});
  const auto list = made->tunnels();
  EXPECT_EQ(made->autoOn(list), (std::set<std::string>{"wg0"}));
  // Once policies are set they decide auto-on instead of the report's own `autoOn` flag, so wg0
  // drops out and wg1 comes in.
  made->setPolicies({{"wg0", Proto::TunnelPolicy(false, {})}, {"wg1", Proto::TunnelPolicy(true, {})}});
  EXPECT_EQ(made->autoOn(list), (std::set<std::string>{"wg1"}));
  EXPECT_EQ(made->fresh(list), (std::set<std::string>{"wg9"}));
  EXPECT_EQ(made->privacy(list), (std::map<std::string, PrivacyState>{{"wg9", kept}}));
  EXPECT_EQ(made->here()->ssid, "Cafe");

  EXPECT_FALSE(made->visibleTrouble(false));
  // Trouble is visible only while the daemon reports it and the argument is false.
  desk.troubleNow = DaemonTrouble::notRunning();
  EXPECT_TRUE(made->visibleTrouble(false));
  EXPECT_FALSE(made->visibleTrouble(true));
  EXPECT_EQ(TunnelsPane::loadingWords(true), "Starting Bramblecot's daemon\u2026");
  EXPECT_EQ(TunnelsPane::loadingWords(false), "Loading tunnels\u2026");
}

}  // namespace
