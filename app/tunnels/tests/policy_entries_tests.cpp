// The policy entries: their values, the rename and auto-on rules, the
// policy cache and the share link, against a daemon answered by hand.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLocale>
#include <gtest/gtest.h>

#include "fake_share_source.hpp"
#include "memory_store.hpp"
#include "pane_world.hpp"
#include "support.hpp"
#include "tunnel_fixtures.hpp"
#include "tunnels/policy_entries.hpp"
#include "tunnels/policy_row_model.hpp"
#include "tunnels/tunnel_order.hpp"

namespace {

using fixtures::colliding;
using fixtures::fullRoute;
using fixtures::own;
using fixtures::purchased;
using fixtures::up;
using fixtures::wifi;
using fixtures::wired;
using Names = std::vector<std::string>;

// Returns a copy of the given state with autoOn switched on, so a fixture tunnel can be made
// automatic inline inside an initializer list. The argument is taken by value, so the caller's own
// state is left as it was.
Proto::TunnelState automatic(Proto::TunnelState tunnel) {
  tunnel.autoOn = true;
  return tunnel;
}

// A code that answered, with no link.
const std::optional<std::optional<std::string>> answeredNothing(std::in_place, std::nullopt);

// Maps each place to its words(), keeping both order and duplicates. Sent exceptions and known
// places are compared through these words rather than as whole Place values, which would also
// compare fingerprints.
Names placeWords(const std::vector<Proto::Place>& places) {
  Names out;
  for (const Proto::Place& place : places) out.push_back(place.words());
  return out;
}

// Joins gtest with PaneWorld, whose desk daemon fake, plane, clock, report() and parts() are
// driven by hand here. entries() rebuilds a pane and a PolicyEntries over them and records what
// each view factory is handed, so tests can reach the pickers and editors afterwards.
class PolicyEntriesTest : public ::testing::Test, protected panetest::PaneWorld {
 protected:
  // The entries over a daemon that reports `tunnels`.
  PolicyEntries& entries(std::vector<Proto::TunnelState> tunnels = {}) {
    // report() replaces the daemon's report, so the current network is copied in afterwards. Every
    // entry then sees "Cafe" as here unless a test later edits desk.report.
    report(std::move(tunnels));
    desk.report->ssid = ssid;
    desk.report->network = network;
    // The previous entries are destroyed before their pane is replaced, so a second call within
    // one test never leaves old entries holding the pane that is about to go.
    made.reset();
    pane = std::make_unique<TunnelsPane>(parts());
    PolicyEntries::Views views;
    // Each entry that is built asks for one picker, so entriesMade counts entries made again.
    // Indexing the map creates an "auto" or "manual" key from the picker's policy. The copy in
    // lastPicker lets tests call offer() and add() on it later.
    views.adding = [this](AddException picker) {
      ++entriesMade;
      pickers[picker.policy.autoOn ? "auto" : "manual"];
      lastPicker = picker;
      return ViewMaker([] { return nullptr; });
    };
    // Records only the tunnel name and the clash marks. No view is shown, so returning nullptr is
    // enough; the done callback and RowName are ignored.
    views.ownEditor = [this](const Proto::TunnelState& tunnel, std::vector<PolicyEntries::ClashMark> marks,
                             std::function<void()>, RowName) {
      editedTunnel = tunnel.name;
      marksGiven = std::move(marks);
      return nullptr;
    };
    // Keeps the privacy parts so that write() and follow() can still be called on them after the
    // editor call has returned.
    views.purchasedEditor = [this](const Proto::TunnelState& tunnel, PolicyEntries::PrivacyParts privacy,
                                   std::function<void()>, RowName) {
      editedTunnel = tunnel.name;
      privacyGiven = std::move(privacy);
      return nullptr;
    };
    // The view lambdas capture this. made is a member of the same fixture, so those lambdas never
    // outlive what they capture.
    made = std::make_unique<PolicyEntries>(PolicyEntries::Parts{*pane, share, plane, clock, views});
    return *made;
  }

  // Returns a copy of the matching entry from a freshly built list, so each call reflects the
  // current report, cache and clock. Throwing when no id matches fails the test at once instead of
  // letting it read a default entry.
  PolicyEntry entry(const std::string& name) {
    for (PolicyEntry& one : made->entries()) {
      if (one.id == name) return one;
    }
    throw std::runtime_error("no entry for " + name);
  }

  // Answers the refresh that follows a write or an opening.
  void answerRefresh(std::optional<std::map<std::string, Proto::TunnelPolicy>> held,
                     std::vector<Proto::Place> known = {}) {
    // A write or an opening asks for list_policies and then list_networks. Each queue must hold
    // exactly one pending answer, which pins that no refresh is asked for twice.
    ASSERT_EQ(desk.policiesDone.size(), 1u);
    // A nullopt map answers with no policies at all. NoMapFromTheDaemonEmptiesTheCache shows that
    // this empties the cache; it is a different answer from an empty map.
    DaemonFake::answer(desk.policiesDone, held ? std::optional<Proto::Policies>(Proto::Policies{*held}) : std::nullopt);
    ASSERT_EQ(desk.networksDone.size(), 1u);
    DaemonFake::answer(desk.networksDone, std::move(known));
  }

  // The link callback must answer before code() returns. It does so when nothing has to be read
  // from the daemon, for example when there is no account or no key. A missing answer is reported
  // and read as no link.
  std::optional<std::string> drawn(const std::string& name) {
    std::optional<std::optional<std::string>> out;
    entry(name).code([&](std::optional<std::string> link) { out = std::move(link); });
    EXPECT_TRUE(out.has_value()) << "the code did not answer";
    return out.value_or(std::nullopt);
  }

  // The current network put into every report. Its gateway "aa:bb" is the one the adding test
  // excepts as a wired place.
  std::optional<std::string> ssid = std::string("Cafe");
  std::optional<Proto::NetworkFingerprint> network = Proto::NetworkFingerprint{"aa:bb", "10.0.0.1", std::nullopt};

  policytest::FakeShareSource share;
  std::unique_ptr<TunnelsPane> pane;
  std::unique_ptr<PolicyEntries> made;

  // One picker is made with each entry.
  int entriesMade = 0;
  // Keyed "auto" or "manual" by the policy of each picker made.
  std::map<std::string, int> pickers;
  std::optional<AddException> lastPicker;
  std::optional<std::string> editedTunnel;
  std::vector<PolicyEntries::ClashMark> marksGiven;
  std::optional<PolicyEntries::PrivacyParts> privacyGiven;
};

// --- Plain values.

TEST(PolicyEntryValue, AnEntryOfIdLabelAndNoteHoldsTheDefaults) {
  // Only id, label and note are given, so every other member shows its default.
  const PolicyEntry entry{.id = "wg0", .label = "Office", .note = "10.0.0.0/8"};
  EXPECT_EQ(entry.flag, std::nullopt);
  EXPECT_EQ(entry.interface, std::nullopt);
  EXPECT_FALSE(entry.purchased || entry.ended);
  EXPECT_EQ(entry.endedWords, "Term ended");
  EXPECT_FALSE(entry.renew);
  EXPECT_EQ(entry.autoOn, std::nullopt);
  EXPECT_TRUE(entry.except.empty());
  // With no actions wired, rename and setAutoOn refuse nothing and forget does nothing, so default
  // entries can be called freely.
  EXPECT_EQ(entry.rename("x"), std::nullopt);
  EXPECT_EQ(entry.setAutoOn(true), std::nullopt);
  entry.forget(PolicyPlace{"Home", "Home", "wifi"});
  EXPECT_FALSE(entry.adding || entry.code || entry.waiting || entry.editor);
  EXPECT_EQ(entry.codeSays, "");
  EXPECT_EQ(entry.noCode, "");
  EXPECT_EQ(entry.here, std::nullopt);
  EXPECT_EQ(entry.editSymbol, "pencil");
  EXPECT_EQ(entry.editSays, "Edit name");
  EXPECT_STREQ(PolicyEntry::autoOnMark, "autostartstop");
  // A default RowName reports that it has not moved, and keep() can be called on a const one.
  const RowName name;
  EXPECT_FALSE(name.moved());
  name.keep();
}

TEST(PolicyEntryValue, PlacesWithTheSameWordsButAnotherSymbolDiffer) {
  // The symbol takes part in equality, so a Wi-Fi place and a wired place with the same words are
  // two different places.
  EXPECT_NE((PolicyPlace{"Home", "Home", "wifi"}), (PolicyPlace{"Home", "Home", "cable.connector"}));
  EXPECT_EQ((PolicyPlace{"Home", "Home", "wifi"}), (PolicyPlace{"Home", "Home", "wifi"}));
}

// --- Entries.

TEST_F(PolicyEntriesTest, OwnAndPurchasedEntriesCarryTheirWordsAndActions) {
  Proto::TunnelState office = own("wg0", "Office");
  office.allowedIps = {"10.0.0.0/8", "10.1.0.0/16"};
  Proto::TunnelState ended = purchased("wg1", "Amsterdam");
  ended.reason = Proto::Reason::termEnded;
  entries({office, ended});

  const std::vector<PolicyEntry> list = made->entries();
  // wg1 comes second in the report, but purchased tunnels are listed first.
  ASSERT_EQ(list.size(), 2u);
  // Purchased tunnels lead without a manual order.
  const PolicyEntry& bought = list[0];
  EXPECT_EQ(bought.id, "wg1");
  EXPECT_EQ(bought.flag, std::optional<std::string>("\U0001F1F3\U0001F1F1"));
  EXPECT_TRUE(bought.purchased);
  EXPECT_TRUE(bought.ended);
  EXPECT_EQ(bought.endedWords, "Renew now");
  // A purchased entry has no code action, so it has no share link and no code wording.
  EXPECT_FALSE(bought.code);
  EXPECT_FALSE(bought.waiting);
  EXPECT_EQ(bought.codeSays, "");
  EXPECT_EQ(bought.editSymbol, "slider.horizontal.3");
  EXPECT_EQ(bought.editSays, "Edit DNS, filters and hooks");

  const PolicyEntry& mine = list[1];
  EXPECT_EQ(mine.id, "wg0");
  EXPECT_EQ(mine.label, "Office");
  // The note joins the tunnel's allowedIps with ", " in their given order.
  EXPECT_EQ(mine.note, "10.0.0.0/8, 10.1.0.0/16");
  EXPECT_EQ(mine.flag, std::nullopt);
  EXPECT_EQ(mine.interface, std::optional<std::string>("wg0"));
  EXPECT_FALSE(mine.purchased || mine.ended);
  EXPECT_EQ(mine.autoOn, std::optional<bool>(false));
  // here is the ssid that entries() copied into the report.
  EXPECT_EQ(mine.here, std::optional<std::string>("Cafe"));
  EXPECT_TRUE(mine.code);
  EXPECT_EQ(mine.codeSays, PolicyEntries::codeSays);
  EXPECT_EQ(mine.noCode, PolicyEntries::noCode);
  EXPECT_EQ(mine.editSymbol, "pencil");
  EXPECT_EQ(mine.editSays, "Edit config");
  ASSERT_TRUE(mine.editor);
  // Calling the editor runs the ownEditor view, which records the tunnel by name.
  mine.editor([] {}, RowName{});
  EXPECT_EQ(editedTunnel, std::optional<std::string>("wg0"));

  // Renewing an ended term only leaves a message in the pane's missing slot.
  bought.renew();
  EXPECT_EQ(pane->missing(), std::optional<std::string>("Renewing a term is the next piece of work in this window."));
}

TEST_F(PolicyEntriesTest, TheCachedPolicyWinsOverTheReportedAutoOn) {
  // With no cached policy, autoOn comes from the reported state.
  entries({automatic(own("wg0")), own("wg1")});
  EXPECT_EQ(entry("wg0").autoOn, std::optional<bool>(true));
  EXPECT_TRUE(entry("wg0").except.empty());
  // A cached policy replaces the reported autoOn. A Place() with neither ssid nor network shows as
  // "an unnamed network" with the wired symbol; Wi-Fi places get "wifi" and wired places get
  // "cable.connector".
  pane->setPolicies({{"wg0", Proto::TunnelPolicy(false, {wifi("Home"), wired("cc:dd"), Proto::Place()})}});
  EXPECT_EQ(entry("wg0").autoOn, std::optional<bool>(false));
  EXPECT_EQ(entry("wg0").except,
            (std::vector<PolicyPlace>{{"Home", "Home", "wifi"},
                                      {"cc:dd", "cc:dd", "cable.connector"},
                                      {"an unnamed network", "an unnamed network", "cable.connector"}}));
  EXPECT_EQ(entry("wg1").autoOn, std::optional<bool>(false));
}

TEST_F(PolicyEntriesTest, WhileTheDaemonIsAwayTheLastListStillHasEntries) {
  // shownBefore is the last list that was shown. Once the report is gone the entries still come
  // from it, and here turns nullopt because no report supplies an ssid.
  desk.shownBefore = {own("wg0")};
  entries({});
  desk.report.reset();
  ASSERT_EQ(made->entries().size(), 1u);
  EXPECT_EQ(made->entries()[0].here, std::nullopt);
}

// A status, each second, mostly changes no entry; one that changes a
// tunnel makes that tunnel's entry again and hands on the others as they
// were. The live figures move with every status and no entry shows them.
TEST_F(PolicyEntriesTest, AStatusMakesAgainOnlyTheEntriesOfTunnelsThatChanged) {
  // 301 tunnels: 300 own ones and one purchased one whose term ends ten days after the wall clock.
  std::vector<Proto::TunnelState> tunnels;
  for (int i = 0; i < 300; ++i) tunnels.push_back(own("wg" + std::to_string(i)));
  tunnels.push_back(purchased("wp0", "Amsterdam"));
  // termEndsAt becomes today + 864000 seconds, that is 10 × 86400.
  const std::uint64_t today = 1'760'000'000;
  clock.setWall(seams::Instant(std::chrono::seconds(today)));
  tunnels.back().issued->termEndsAt = today + 10 * 86400;
  entries(tunnels);
  ASSERT_EQ(made->entries().size(), tunnels.size());
  EXPECT_EQ(entriesMade, int(tunnels.size()));
  // Generation carries a made counter and an order counter. Each case below checks that both move
  // exactly when an entry was made again or a tunnel left.
  const PolicyEntries::Generation first = made->generation();

  struct Case {
    const char* name;
    std::function<void(std::vector<Proto::TunnelState>&)> change;
    int made;
  };
  // The changes pile up on the one tunnels vector. The erase comes last, so the earlier indexes
  // still name wg7 and wg9.
  const Case cases[] = {
      {"the same status", [](std::vector<Proto::TunnelState>&) {}, 0},
      {"live figures",
       [](std::vector<Proto::TunnelState>& list) {
         for (Proto::TunnelState& each : list) {
           each.rxBytes += 1000;
           each.txBytes += 10;
           // A tunnel that never reported a handshake starts from 0, so each tunnel's age ends up
           // one higher than before.
           each.lastHandshakeAgeSecs = each.lastHandshakeAgeSecs.value_or(0) + 1;
           each.latencyMs = 20;
           each.lossPermil = 1;
         }
       },
       0},
      {"one tunnel renamed", [](std::vector<Proto::TunnelState>& list) { list[7].label = "Office"; }, 1},
      {"one tunnel's routes", [](std::vector<Proto::TunnelState>& list) { list[9].allowedIps = {"10.9.0.0/16"}; }, 1},
      {"one tunnel gone", [](std::vector<Proto::TunnelState>& list) { list.erase(list.begin() + 3); }, 0},
  };
  PolicyEntries::Generation generation = first;
  // Each case reports again and copies the network back in, then counts the entries made while
  // building the list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(tunnels);
    report(tunnels);
    desk.report->ssid = ssid;
    desk.report->network = network;
    entriesMade = 0;
    const std::vector<PolicyEntry> list = made->entries();
    EXPECT_EQ(entriesMade, c.made);
    EXPECT_EQ(list.size(), tunnels.size());
    // Removing a tunnel makes no entry again, yet it still moves both counters, so it is counted
    // as a change by name.
    const bool changed = c.made > 0 || c.name == std::string("one tunnel gone");
    EXPECT_EQ(made->generation().made != generation.made, changed);
    EXPECT_EQ(made->generation().order != generation.order, changed);
    generation = made->generation();
  }
  // The same tunnels in a new order make no entry again: only the order
  // moves on, and the names follow it.
  std::vector<std::string> names = made->ids();
  std::rotate(names.begin(), names.begin() + 1, names.begin() + 4);
  entriesMade = 0;
  // A new order from the pane moves only the order counter. ids() follows the given names exactly,
  // and no entry is made again.
  pane->reordered(names);
  EXPECT_EQ(made->generation().made, generation.made);
  EXPECT_NE(made->generation().order, generation.order);
  EXPECT_EQ(entriesMade, 0);
  EXPECT_EQ(made->ids(), names);
  generation = made->generation();
  // The earlier rename and route change still show after the reorder.
  EXPECT_EQ(entry("wg7").label, "Office");
  EXPECT_EQ(entry("wg9").note, "10.9.0.0/16");

  // A policy that changes shows on its tunnel's entry alone; the network
  // this machine is on shows in every entry.
  entriesMade = 0;
  // A cache holding only wg5 makes only wg5's entry again.
  pane->setPolicies({{"wg5", Proto::TunnelPolicy(true, {wifi("Home")})}});
  EXPECT_EQ(entry("wg5").autoOn, std::optional<bool>(true));
  EXPECT_EQ(entriesMade, 1);
  entriesMade = 0;
  // here is part of every entry, so changing the ssid makes all 300 remaining entries again.
  desk.report->ssid = "Home";
  EXPECT_EQ(entry("wg5").here, std::optional<std::string>("Home"));
  EXPECT_EQ(entriesMade, int(tunnels.size()));

  // A purchased tunnel's note counts its term down with the clock.
  const std::string note = entry("wp0").note;
  // Moving the wall clock three days on changes only wp0's note, and only wp0's entry is made
  // again.
  clock.setWall(seams::Instant(std::chrono::seconds(today + 3 * 86400)));
  entriesMade = 0;
  EXPECT_NE(entry("wp0").note, note);
  EXPECT_EQ(entriesMade, 1);
}

// --- Rename.

TEST_F(PolicyEntriesTest, RenamingToAnotherTunnelsTitleOrNameIsRefusedAndSendsNothing) {
  entries({own("wg0", "Office"), own("wg1", "Home")});
  // Another tunnel's label and its interface name are both refused, and the refusal quotes the
  // taken text.
  for (const std::string& taken : Names{"Office", "wg0"}) {
    EXPECT_EQ(entry("wg1").rename(taken), "Another tunnel is already called " + taken + ".");
  }
  // Canonically equivalent texts are the same title.
  pane->setPolicies({});
  // The precomposed "Café" and the decomposed "Cafe" plus a combining accent compare as equal. The
  // refusal quotes the text as it was typed.
  entries({own("wg0", "Caf\u00e9"), own("wg1")});
  EXPECT_EQ(entry("wg1").rename("Cafe\u0301"),
            std::optional<std::string>("Another tunnel is already called Cafe\u0301."));
  // A refused rename sends no label to the daemon.
  EXPECT_TRUE(desk.labels.empty());
}

// Its own interface name, another tunnel's title in a different case, and an empty name all go
// ahead. The empty name is sent as no label at all.
TEST_F(PolicyEntriesTest, RenamingGoesAheadForItsOwnNameAnotherCaseAndAnEmptyName) {
  entries({own("wg0", "Office"), own("wg1", "Home")});
  EXPECT_EQ(entry("wg1").rename("wg1"), std::nullopt);
  EXPECT_EQ(entry("wg1").rename("office"), std::nullopt);
  EXPECT_EQ(entry("wg1").rename(""), std::nullopt);
  EXPECT_EQ(desk.labels, (std::vector<DaemonFake::Labelled>{{"wg1", "wg1"}, {"wg1", "office"}, {"wg1", std::nullopt}}));
}

// A tunnel whose label is a million letters: its row and the refusals
// that name it show the start; its row's edit mode renames nothing by
// itself; the rename, the auto-on switch and the share link go by the
// tunnel's whole name, and the link carries the whole title.
TEST_F(PolicyEntriesTest, ALongTitleShowsItsStartAndEveryActionGoesByTheWholeName) {
  // A 60-letter interface name under a million-letter label, automatic and carrying everything,
  // beside a second tunnel that also carries everything.
  const std::string name(60, 'n');
  const std::string million = fixtures::millionLetters();
  entries({automatic(fullRoute(own(name, million))), fullRoute(own("wgB", "Beta"))});
  EXPECT_EQ(entry(name).label, fixtures::shownMillion());
  EXPECT_EQ(entry(name).interface, std::optional<std::string>(name));
  // The auto-on refusal names the automatic tunnel by its shortened label.
  EXPECT_EQ(entry("wgB").setAutoOn(true),
            "Only one tunnel carrying everything can be automatic, and " + fixtures::shownMillion() + " already is.");

  // appear() followed by two editAct() calls enters and leaves edit mode without typing, so no
  // label is sent. The third call enters again, and the fourth sends the typed "Work" under the
  // whole 60-letter name.
  PolicyRowModel row(entry(name), false, clock);
  row.appear();
  EXPECT_EQ(row.label(), fixtures::shownMillion());
  row.editAct();
  row.editAct();
  EXPECT_TRUE(desk.labels.empty());
  row.editAct();
  row.type("Work");
  row.editAct();
  EXPECT_EQ(desk.labels, (std::vector<DaemonFake::Labelled>{{name, "Work"}}));

  // Switching to manual is not refused and is sent under the whole name.
  EXPECT_EQ(entry(name).setAutoOn(false), std::nullopt);
  ASSERT_EQ(desk.policiesSet.size(), 1u);
  EXPECT_EQ(desk.policiesSet[0].first, name);

  share.held = {"ACCOUNT1"};
  // The config already carries an id line, so the link takes KEPT1, nothing is written back, and
  // the link holds the whole million-letter title followed by "manual".
  const std::string text = "# Id = KEPT1\n[Interface]\nPrivateKey = k\n";
  std::optional<std::optional<std::string>> link;
  entry(name).code([&](std::optional<std::string> drawn) { link = drawn; });
  EXPECT_EQ(desk.configsRead, (Names{name + " this"}));
  DaemonFake::answer(desk.configDone, std::expected<std::string, DaemonFace::Refused>(text));
  EXPECT_EQ(link, std::optional<std::optional<std::string>>("link/ACCOUNT1/KEPT1/" + million + "/manual"));
}

TEST_F(PolicyEntriesTest, ADaemonRefusalOfALabelGoesToTheAlert) {
  entries({own("wg0")});
  EXPECT_EQ(entry("wg0").rename("Office"), std::nullopt);
  EXPECT_EQ(pane->refused(), std::nullopt);
  // When the label answer is a message, that message becomes the pane's alert.
  DaemonFake::answer(desk.labelDone, std::optional<std::string>("label too long"));
  EXPECT_EQ(pane->refused(), std::optional<std::string>("label too long"));
}

// --- Auto-on.

TEST_F(PolicyEntriesTest, OnlyOneFullRouteTunnelMayBeAutomatic) {
  // Alpha is already automatic and carries everything, so Beta's switch is refused and no policy
  // is sent.
  entries({automatic(fullRoute(own("wgA", "Alpha"))), fullRoute(own("wgB", "Beta"))});
  EXPECT_EQ(entry("wgB").setAutoOn(true),
            std::optional<std::string>("Only one tunnel carrying everything can be automatic, and Alpha already is."));
  EXPECT_TRUE(desk.policiesSet.empty());

  // Manual is never refused; then B may go automatic.
  EXPECT_EQ(entry("wgA").setAutoOn(false), std::nullopt);
  EXPECT_EQ(entry("wgB").setAutoOn(true), std::nullopt);
  ASSERT_EQ(desk.policiesSet.size(), 2u);
  EXPECT_EQ(desk.policiesSet[1].first, "wgB");
  EXPECT_TRUE(desk.policiesSet[1].second.autoOn);
}

TEST_F(PolicyEntriesTest, OnlyTheDefaultRouteCountsForTheAutoOnRule) {
  // A purchased tunnel without the default route does not count, even when it is automatic.
  Proto::TunnelState bought = automatic(purchased("wgP", "Bought"));
  bought.defaultRoute = false;
  entries({bought, fullRoute(own("wgB"))});
  EXPECT_EQ(entry("wgB").setAutoOn(true), std::nullopt);
  // A tunnel that does not carry everything is never limited.
  entries({automatic(fullRoute(own("wgA"))), own("wgC")});
  EXPECT_EQ(entry("wgC").setAutoOn(true), std::nullopt);
}

TEST_F(PolicyEntriesTest, SwitchingAutoOnKeepsTheCapturedExceptions) {
  entries({own("wg0")});
  // The cached Home exception goes out unchanged with the new autoOn.
  pane->setPolicies({{"wg0", Proto::TunnelPolicy(false, {wifi("Home")})}});
  EXPECT_EQ(entry("wg0").setAutoOn(true), std::nullopt);
  ASSERT_EQ(desk.policiesSet.size(), 1u);
  EXPECT_TRUE(desk.policiesSet[0].second.autoOn);
  EXPECT_EQ(placeWords(desk.policiesSet[0].second.except), (Names{"Home"}));
}

// --- Forget and add.

TEST_F(PolicyEntriesTest, ForgettingAWifiExceptionDropsEveryExceptionWithThoseWords) {
  entries({own("wg0")});
  // Two Wi-Fi places share the words "Home" but differ in their second argument. Forgetting the
  // first one drops both and keeps only the wired "02", and autoOn stays on.
  pane->setPolicies({{"wg0", Proto::TunnelPolicy(true, {wifi("Home", "01"), wired("02"), wifi("Home", "03")})}});
  const PolicyEntry row = entry("wg0");
  row.forget(row.except[0]);
  ASSERT_EQ(desk.policiesSet.size(), 1u);
  EXPECT_TRUE(desk.policiesSet[0].second.autoOn);
  EXPECT_EQ(placeWords(desk.policiesSet[0].second.except), (Names{"02"}));
}

TEST_F(PolicyEntriesTest, AddingTheCurrentNetworkWhoseGatewayIsListedFillsInItsName) {
  entries({own("wg0")});
  // The wired exception "aa:bb" matches the current network's gateway, and Home is a known place.
  pane->setPolicies({{"wg0", Proto::TunnelPolicy(true, {wired("aa:bb")})}});
  pane->setKnown({wifi("Home")});
  ASSERT_TRUE(entry("wg0").adding);
  ASSERT_TRUE(lastPicker);
  EXPECT_EQ(placeWords(lastPicker->known), (Names{"Home"}));
  // Excepted by gateway already: only the known place is offered.
  EXPECT_TRUE(lastPicker->offer().current.empty());
  // Adding the current network replaces the gateway-only exception with a single place carrying
  // both the ssid "Cafe" and the gateway, rather than adding a second place.
  lastPicker->add(*pane->here());
  ASSERT_EQ(desk.policiesSet.size(), 1u);
  const Proto::TunnelPolicy& sent = desk.policiesSet[0].second;
  ASSERT_EQ(sent.except.size(), 1u);
  EXPECT_EQ(sent.except[0].ssid, std::optional<std::string>("Cafe"));
  EXPECT_EQ(sent.except[0].network->gatewayMac, "aa:bb");
}

// --- The cache.

TEST_F(PolicyEntriesTest, AWriteShowsAtOnceAndARefusedOneEndsAsTheDaemonHoldsIt) {
  entries({own("wg0")});
  pane->setPolicies({{"wg0", Proto::TunnelPolicy(false, {})}});
  // The entry shows the new value before any answer arrives. The refresh is asked for only once
  // the write has been answered.
  entry("wg0").setAutoOn(true);
  EXPECT_EQ(entry("wg0").autoOn, std::optional<bool>(true));
  EXPECT_TRUE(desk.policiesDone.empty());

  // The refusal text goes to the alert. The refresh that follows restores the daemon's false and
  // fills in the known places.
  DaemonFake::answer(desk.policyDone, std::optional<std::string>("The daemon answered something else."));
  EXPECT_EQ(pane->refused(), std::optional<std::string>("The daemon answered something else."));
  answerRefresh(std::map<std::string, Proto::TunnelPolicy>{{"wg0", Proto::TunnelPolicy(false, {})}}, {wifi("Home")});
  EXPECT_EQ(entry("wg0").autoOn, std::optional<bool>(false));
  EXPECT_EQ(placeWords(pane->known()), (Names{"Home"}));
}

TEST_F(PolicyEntriesTest, NoMapFromTheDaemonEmptiesTheCache) {
  entries({automatic(own("wg0"))});
  pane->setPolicies({{"wg0", Proto::TunnelPolicy(false, {})}});
  pane->setKnown({wifi("Home")});
  // readPolicies() starts the same refresh that a write starts.
  made->readPolicies();
  answerRefresh(std::nullopt, {});
  EXPECT_TRUE(pane->policies().empty());
  EXPECT_TRUE(pane->known().empty());
  // With the cache emptied, autoOn falls back to the reported true.
  EXPECT_EQ(entry("wg0").autoOn, std::optional<bool>(true));
}

TEST_F(PolicyEntriesTest, OpeningThePolicyBubbleReadsThePoliciesAgain) {
  entries({own("wg0")});
  // Opening the bubble starts a refresh; closing it starts none.
  pane->setShowingPolicy(true);
  answerRefresh(std::map<std::string, Proto::TunnelPolicy>{{"wg0", Proto::TunnelPolicy(true, {})}}, {wired("cc")});
  EXPECT_EQ(entry("wg0").autoOn, std::optional<bool>(true));
  EXPECT_EQ(placeWords(pane->known()), (Names{"cc"}));
  pane->setShowingPolicy(false);
  EXPECT_TRUE(desk.policiesDone.empty());
}

TEST_F(PolicyEntriesTest, AnAnswerAfterTheEntriesAreGoneIsDropped) {
  entries({own("wg0")});
  made->readPolicies();
  // Once the entries are gone, answering their policy read does not go on to ask for the networks.
  made.reset();
  DaemonFake::answer(desk.policiesDone, std::optional<Proto::Policies>(Proto::Policies{}));
  EXPECT_TRUE(desk.networksDone.empty());
}

// --- Editors.

TEST_F(PolicyEntriesTest, AnOwnEditorGetsOneMarkPerClashNamingTheOtherParty) {
  // wg0 gets two clashes of its own and wg1 one against wg0. Each clash gives one mark: a network
  // clash names the network by its gateway, and a tunnel clash names the other tunnel, even when
  // the clash was recorded on wg1.
  Proto::TunnelState mine = colliding(own("wg0"), Proto::CollisionKind::carriesNetwork, "aa:bb", "192.168.1.0/24");
  mine = colliding(mine, Proto::CollisionKind::rangeShared, "wg1", "10.0.0.0/24");
  const Proto::TunnelState other = colliding(own("wg1"), Proto::CollisionKind::addressShared, "wg0", "10.0.0.2/32");
  entries({mine, other});
  entry("wg0").editor([] {}, RowName{});
  EXPECT_EQ(marksGiven, (std::vector<PolicyEntries::ClashMark>{
                            {"192.168.1.0/24", "# Collides with this network (aa:bb)"},
                            {"10.0.0.0/24", "# Collides with wg1"},
                            {"10.0.0.2/32", "# Collides with wg1"},
                        }));
}

TEST_F(PolicyEntriesTest, APurchasedEditorHoldsThePrivacyAndTheRunningState) {
  Proto::TunnelState bought = up(purchased("wg5"));
  bought.issued->privateDns = true;
  bought.issued->dns = {"ads"};
  bought.issued->block = {"example.com"};
  entries({bought, purchased("wg6")});
  entry("wg5").editor([] {}, RowName{});
  ASSERT_TRUE(privacyGiven);
  // Nothing has been kept in the plane yet, so held is fresh. runningAs is read from the issued
  // fields because the tunnel is up; allowed domains are empty since none were issued.
  EXPECT_EQ(privacyGiven->held, PrivacyState::fresh());
  EXPECT_EQ(privacyGiven->runningAs, (std::optional<PrivacyState>(PrivacyState{true, {"ads"}, {}, {"example.com"}})));
  const PrivacyState chosen{false, {"ads"}, {}, {}};
  // A valid state is kept in the plane for the tunnel and answered with no refusal.
  EXPECT_EQ(privacyGiven->write(chosen), std::nullopt);
  EXPECT_EQ(plane.privacy("ID-WG5"), chosen);
  // A refused state is answered with its refusal and not kept.
  EXPECT_EQ(privacyGiven->write(PrivacyState{true, {}, {"ne_ws.example"}, {}}), "ne_ws.example is not a domain");
  EXPECT_EQ(plane.privacy("ID-WG5"), chosen);

  // Not up: nothing runs.
  entry("wg6").editor([] {}, RowName{});
  EXPECT_EQ(privacyGiven->runningAs, std::nullopt);
}

TEST_F(PolicyEntriesTest, AnOpenPurchasedEditorHearsTheStoreAndTheDaemonUntilItLetsGo) {
  Proto::TunnelState bought = up(purchased("wg5"));
  bought.issued->privateDns = true;
  entries({bought});
  entry("wg5").editor([] {}, RowName{});
  ASSERT_TRUE(privacyGiven && privacyGiven->follow);
  std::vector<std::pair<PrivacyState, std::optional<PrivacyState>>> heard;
  // follow() returns a handle, and the callback is heard for as long as that handle lives.
  auto following = privacyGiven->follow(
      [&](const PrivacyState& held, const std::optional<PrivacyState>& running) { heard.emplace_back(held, running); });
  // The daemon watcher count is taken now, so that letting go can be checked as exactly one fewer.
  const std::size_t watching = desk.watchers();

  // Kept by another editor of the same tunnel.
  const PrivacyState elsewhere{true, {"ads"}, {}, {}};
  // A state kept by another editor is heard once. The running state still reflects only
  // privateDns, since the tunnel was issued no lists.
  plane.keepPrivacy("id-wg5", elsewhere);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard.back().first, elsewhere);
  EXPECT_EQ(heard.back().second, (std::optional<PrivacyState>(PrivacyState{true, {}, {}, {}})));

  // The tunnel goes down: it no longer runs with any state.
  desk.report->tunnels[0].actuallyUp = false;
  // After the tunnel is marked down, a daemon change is heard with the same held state and no
  // running state.
  desk.changed();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard.back().first, elsewhere);
  EXPECT_EQ(heard.back().second, std::nullopt);

  // Let go: neither is heard, and nothing is left watching.
  following.reset();
  plane.keepPrivacy("id-wg5", PrivacyState::fresh());
  desk.changed();
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_EQ(desk.watchers(), watching - 1);

  // A handle kept past the entries themselves lets go quietly.
  auto late = privacyGiven->follow([&](const PrivacyState&, const std::optional<PrivacyState>&) {
    heard.emplace_back(PrivacyState::fresh(), std::nullopt);
  });
  // A handle that is still alive when the entries are destroyed hears nothing more, and resetting
  // it afterwards must not touch the entries that are gone.
  made.reset();
  desk.changed();
  EXPECT_EQ(heard.size(), 2u);
  late.reset();
}

// --- The share link.

TEST_F(PolicyEntriesTest, EntriesGoneBeforeOrAfterTheirPaneLeaveNothingBehind) {
  entries({own("wg0", "Home")});
  made.reset();
  // Opening the panel had the entries read the cache while they lived.
  pane->setShowingPolicy(true);
  EXPECT_TRUE(desk.policiesDone.empty());
  // Entries that outlive their pane let go of it quietly.
  entries({own("wg0", "Home")});
  // Here the pane goes first, and the entries must then let go of it without reaching it.
  pane.reset();
  made.reset();
}

TEST_F(PolicyEntriesTest, TheLinkMintsAndSavesAnIdFirstAndTheNextLinkReusesIt) {
  // The first held account is the one that appears in the link.
  share.held = {"ACCOUNT2", "ACCOUNT1"};
  const std::string text = "[Interface]\nPrivateKey = k\n";
  entries({own("wg0", "Office")});
  // Wi-Fi names are trimmed, a blank Wi-Fi name and the wired place are left out, and Cafe keeps
  // only its name.
  pane->setPolicies(
      {{"wg0", Proto::TunnelPolicy(true, {wifi("  Home \t"), wifi(" "), wired("cc:dd"), wifi("Cafe", "aa")})}});

  std::optional<std::optional<std::string>> first;
  entry("wg0").code([&](std::optional<std::string> link) { first = link; });
  EXPECT_EQ(share.reasons, (Names{"draw a tunnel's code"}));
  DaemonFake::answer(desk.configDone, std::expected<std::string, DaemonFace::Refused>(text));
  ASSERT_EQ(desk.configsWritten.size(), 1u);
  // A config without an id gets "# Id = MINTED1" put first and is written back. The link waits for
  // that write to be answered.
  EXPECT_EQ(desk.configsWritten[0].text, "# Id = MINTED1\n" + text);
  EXPECT_FALSE(first);
  DaemonFake::answer(desk.writeDone, std::optional<std::string>());
  EXPECT_EQ(first, std::optional<std::optional<std::string>>("link/ACCOUNT2/MINTED1/Office/auto/Home/Cafe"));

  std::optional<std::optional<std::string>> second;
  entry("wg0").code([&](std::optional<std::string> link) { second = link; });
  // The second read returns the config as written, with its id line, so nothing is written again
  // and the same link comes back.
  DaemonFake::answer(desk.configDone, std::expected<std::string, DaemonFace::Refused>(desk.configsWritten[0].text));
  EXPECT_EQ(desk.configsWritten.size(), 1u);
  EXPECT_EQ(second, std::optional<std::optional<std::string>>("link/ACCOUNT2/MINTED1/Office/auto/Home/Cafe"));
}

TEST_F(PolicyEntriesTest, TheLinkGivesNothingWithoutAccountKeyConfigOrSavedId) {
  entries({own("wg0")});
  // No account: nothing is asked.
  EXPECT_EQ(drawn("wg0"), std::nullopt);
  EXPECT_TRUE(share.reasons.empty());
  EXPECT_TRUE(desk.configsRead.empty());

  share.held = {"ACCOUNT"};
  // With an account but no key, the config is still never read.
  share.key.reset();
  EXPECT_EQ(drawn("wg0"), std::nullopt);
  EXPECT_TRUE(desk.configsRead.empty());

  share.key = policytest::FakeShareSource::keyOf("\x09");
  std::optional<std::optional<std::string>> unread;
  entry("wg0").code([&](std::optional<std::string> link) { unread = link; });
  // A refused config read answers with no link and raises no alert.
  DaemonFake::answer(desk.configDone, std::expected<std::string, DaemonFace::Refused>(
                                          std::unexpect, DaemonFace::Refused{"no such tunnel"}));
  EXPECT_EQ(unread, answeredNothing);
  EXPECT_EQ(pane->refused(), std::nullopt);

  std::optional<std::optional<std::string>> unsaved;
  entry("wg0").code([&](std::optional<std::string> link) { unsaved = link; });
  DaemonFake::answer(desk.configDone, std::expected<std::string, DaemonFace::Refused>("[Interface]\n"));
  // A refused write answers with no link and puts its message in the alert.
  DaemonFake::answer(desk.writeDone, std::optional<std::string>("read-only"));
  EXPECT_EQ(unsaved, answeredNothing);
  EXPECT_EQ(pane->refused(), std::optional<std::string>("read-only"));

  // No id could be minted: nothing is written and no link is made.
  share.minted.clear();
  std::optional<std::optional<std::string>> unminted;
  entry("wg0").code([&](std::optional<std::string> link) { unminted = link; });
  DaemonFake::answer(desk.configDone, std::expected<std::string, DaemonFace::Refused>("[Interface]\n"));
  EXPECT_EQ(unminted, answeredNothing);
  EXPECT_EQ(desk.configsWritten.size(), 1u);
}

TEST(PolicyEntriesCarried, TheLinkCarriesTrimmedWifiNamesOnly) {
  // Only Wi-Fi names are carried, trimmed of whitespace including no-break spaces. Empty names and
  // wired places are dropped, and the name containing a line break is still kept in exceptOn.
  const TunnelConfig::Policy carried = PolicyEntries::carriedPolicy(Proto::TunnelPolicy(
      false, {wifi("\u00a0Home\t"), wifi(""), wired("aa"), wifi("Cafe", "bb"), wifi("Line\nbreak")}));
  EXPECT_FALSE(carried.autoOn);
  EXPECT_EQ(carried.exceptOn, (Names{"Home", "Cafe", "Line\nbreak"}));
  // The kit's writer leaves out what cannot be read back as one line.
  EXPECT_EQ(carried.lines(), (Names{"# AutoOn = no", "# ExceptOn = Home", "# ExceptOn = Cafe"}));
}

}  // namespace
