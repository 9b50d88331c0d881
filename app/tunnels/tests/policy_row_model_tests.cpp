// A policy row's own state: the typed name and its refusal, the modes, the
// auto-on refusal's 4 s and the share code, on a stepped scheduler.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.hpp"
#include "tunnels/policy_row_model.hpp"

namespace {

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

class RowModelTest : public ::testing::Test {
 protected:
  // An own tunnel "wg0" named `label`, automatic, recording its actions.
  PolicyEntry entry(std::string label = "Office") {
    PolicyEntry out{.id = "wg0", .label = std::move(label), .note = "10.0.0.0/8", .interface = "wg0", .autoOn = true};
    out.rename = [this](const std::string& name) -> PolicyEntry::Refusal {
      renames.push_back(name);
      return renameRefusal;
    };
    out.setAutoOn = [this](bool on) -> PolicyEntry::Refusal {
      switches.push_back(on);
      return autoRefusals.empty() ? std::nullopt : std::optional<std::string>(autoRefusals.front());
    };
    out.code = [this](std::function<void(std::optional<std::string>)> done) {
      ++draws;
      pendingCode = std::move(done);
    };
    out.editor = [](std::function<void()>, RowName) { return nullptr; };
    return out;
  }

  PolicyRowModel& row(PolicyEntry first, bool startsEditing = false) {
    made = std::make_unique<PolicyRowModel>(std::move(first), startsEditing, clock);
    made->appear();
    return *made;
  }
  PolicyRowModel& row() { return row(entry()); }

  seams::SteppedTimeline clock{0, linktest::wallStart};
  std::unique_ptr<PolicyRowModel> made;
  std::vector<std::string> renames;
  std::optional<std::string> renameRefusal;
  std::vector<bool> switches;
  std::vector<std::string> autoRefusals;
  int draws = 0;
  std::function<void(std::optional<std::string>)> pendingCode;
};

// --- The typed name.

TEST_F(RowModelTest, SeedingShowsTheLabelAndAnInterfaceNameAsEmpty) {
  EXPECT_EQ(row().label(), "Office");
  EXPECT_TRUE(made->seeded());
  EXPECT_EQ(row(entry("wg0")).label(), "");
  EXPECT_FALSE(made->nameMoved());
}

TEST_F(RowModelTest, APastedLongNameKeepsItsFirst128Characters) {
  PolicyRowModel& r = row();
  r.type(repeated("x", 200));
  EXPECT_EQ(r.label(), repeated("x", 128));
  r.setNaming(true);
  r.commit();
  EXPECT_EQ(renames, (std::vector<std::string>{repeated("x", 128)}));
}

TEST_F(RowModelTest, ANameOfCombiningSequencesIsCutBetweenCharacters) {
  PolicyRowModel& r = row();
  const std::string marked = "a\u0301\u0323";  // one character, three scalars
  r.type(repeated(marked, 130));
  EXPECT_EQ(r.label(), repeated(marked, 128));
}

TEST_F(RowModelTest, TheLengthRuleCountsCharactersNotBytes) {
  PolicyRowModel& r = row();
  r.type(repeated("\u00e9", 128));  // 256 bytes
  r.commit();
  EXPECT_EQ(renames.size(), 1u);
  EXPECT_EQ(r.refused(), std::nullopt);
}

// A label longer than a name can be typed: the box and the plain name
// hold its start, and opening and leaving edit mode, or the editor's close,
// offer no rename; a name typed over it goes to the entry whole.
TEST_F(RowModelTest, ALongLabelShowsItsStartAndIsNeverRenamedByItself) {
  const std::string shown = repeated("m", 127) + "\u2026";
  PolicyRowModel& r = row(entry(std::string(1'000'000, 'm')));
  EXPECT_EQ(r.label(), shown);
  EXPECT_EQ(r.plainName(), shown);
  EXPECT_EQ(r.placeholder(), "wg0");
  EXPECT_FALSE(r.nameMoved());
  r.editAct();
  r.editAct();
  r.editAct();
  r.closeEditor();
  r.commit();
  EXPECT_TRUE(renames.empty());
  // A letter typed past its 128 characters is cut away again: no change.
  r.type(shown + "x");
  EXPECT_EQ(r.label(), shown);
  EXPECT_FALSE(r.nameMoved());
  r.type("Work");
  EXPECT_TRUE(r.nameMoved());
  r.commit();
  EXPECT_EQ(renames, (std::vector<std::string>{"Work"}));
}

TEST_F(RowModelTest, ANameOfSpacesCommitsAsEmpty) {
  // A tunnel that shows its interface name: nothing happens.
  PolicyRowModel& unnamed = row(entry("wg0"));
  unnamed.type(" \t\u00a0");
  unnamed.commit();
  EXPECT_TRUE(renames.empty());
  // A tunnel with a name of its own: the label is cleared.
  PolicyRowModel& named = row();
  named.type("   ");
  named.commit();
  EXPECT_EQ(renames, (std::vector<std::string>{""}));
}

TEST_F(RowModelTest, TypingTheInterfaceNameOfAnUnnamedTunnelRenamesIt) {
  PolicyRowModel& r = row(entry("wg0"));
  r.type(" wg0 ");
  EXPECT_TRUE(r.nameMoved());
  r.commit();
  EXPECT_EQ(renames, (std::vector<std::string>{"wg0"}));
}

TEST_F(RowModelTest, TypedTextSurvivesANewLabelWhileFocusedAndGivesWayAfter) {
  PolicyRowModel& r = row();
  r.setNaming(true);
  r.type("Offi");
  r.take(entry("Head office"));
  EXPECT_EQ(r.label(), "Offi");
  r.setNaming(false);
  EXPECT_EQ(r.label(), "Offi");
  r.take(entry("Branch"));
  EXPECT_EQ(r.label(), "Branch");
  // The same label again leaves typed text alone.
  r.type("Bran");
  r.take(entry("Branch"));
  EXPECT_EQ(r.label(), "Bran");
}

TEST_F(RowModelTest, ARefusalShowsUntilTheNextKeystroke) {
  renameRefusal = "Another tunnel is already called Home.";
  PolicyRowModel& r = row();
  r.type("Home");
  r.commit();
  EXPECT_EQ(r.refused(), renameRefusal);
  EXPECT_EQ(r.label(), "Home");
  r.type("Home2");
  EXPECT_EQ(r.refused(), std::nullopt);
  // A later commit without refusal clears it too.
  r.commit();
  EXPECT_EQ(r.refused(), renameRefusal);
  renameRefusal.reset();
  r.type("Home3");
  r.commit();
  EXPECT_EQ(r.refused(), std::nullopt);
  r.type("Home4");
  renameRefusal = "no";
  r.commit();
  r.dismiss();
  EXPECT_EQ(r.refused(), std::nullopt);
  // A paste the box could not read: its words, the name as it was.
  r.refusePaste("The copied text could not be read");
  EXPECT_EQ(r.refused(), "The copied text could not be read");
  EXPECT_EQ(r.label(), "Home4");
  r.type("Home5");
  EXPECT_EQ(r.refused(), std::nullopt);
}

TEST_F(RowModelTest, RowNameReportsTheMoveAtTheTimeItIsAskedAndKeepsIt) {
  PolicyRowModel& r = row();
  const RowName name = r.rowName();
  EXPECT_FALSE(name.moved());
  r.type("Office 2");
  EXPECT_TRUE(name.moved());
  name.keep();
  EXPECT_EQ(renames, (std::vector<std::string>{"Office 2"}));
  made.reset();
  EXPECT_FALSE(name.moved());
  name.keep();
  EXPECT_EQ(renames.size(), 1u);
}

// A name committed twice before the tunnel's label changes (the box losing
// focus to the sheet's Save, which commits it too) goes to the entry once,
// and reads as kept from the first commit on; the sheet following the row's
// name hears each turn, back to kept as well.
TEST_F(RowModelTest, ACommittedNameGoesOnceAndCountsAsKept) {
  PolicyRowModel& r = row();
  const RowName name = r.rowName();
  int heard = 0;
  const std::shared_ptr<void> following = name.follow([&] { ++heard; });
  r.type("Office 2");
  EXPECT_TRUE(name.moved());
  EXPECT_EQ(heard, 1);
  r.commit();
  name.keep();
  EXPECT_EQ(renames, (std::vector<std::string>{"Office 2"}));
  EXPECT_FALSE(name.moved());
  EXPECT_EQ(heard, 2);
  r.take(entry("Office 2"));
  EXPECT_FALSE(name.moved());
  r.commit();
  EXPECT_EQ(renames.size(), 1u);
  // Typed again and refused by the entry: still moved, and offered again.
  renameRefusal = "no";
  r.type("Office 3");
  r.commit();
  EXPECT_TRUE(name.moved());
  r.commit();
  EXPECT_EQ(renames, (std::vector<std::string>{"Office 2", "Office 3", "Office 3"}));
  EXPECT_EQ(heard, 3);
}

// --- Modes.

TEST_F(RowModelTest, EditThenCodeCommitsAChangedNameBeforeTheCodeOpens) {
  PolicyRowModel& r = row();
  r.editAct();
  EXPECT_TRUE(r.editing());
  EXPECT_TRUE(r.showsNameBox());
  r.type("Office 2");
  EXPECT_EQ(draws, 0);
  r.codeAct();
  EXPECT_FALSE(r.editing());
  EXPECT_TRUE(r.showingCode());
  EXPECT_EQ(renames, (std::vector<std::string>{"Office 2"}));
  EXPECT_EQ(draws, 1);
  // Edit again closes the code.
  r.editAct();
  EXPECT_TRUE(r.editing());
  EXPECT_FALSE(r.showingCode());
}

TEST_F(RowModelTest, LeavingEditModeCommitsAndTheEditorsCloseDoesToo) {
  PolicyRowModel& r = row();
  r.editAct();
  r.type("A");
  r.editAct();
  r.editAct();
  r.type("B");
  r.closeEditor();
  EXPECT_FALSE(r.editing());
  EXPECT_EQ(renames, (std::vector<std::string>{"A", "B"}));
}

TEST_F(RowModelTest, StartsEditingOpensEditModeOnEveryAppearance) {
  PolicyRowModel& r = row(entry(), true);
  EXPECT_TRUE(r.editing());
  r.editAct();
  r.appear();
  EXPECT_TRUE(r.editing());
}

TEST_F(RowModelTest, WhatHangsOnTheEntrysAutoOn) {
  PolicyEntry none = entry();
  none.autoOn.reset();
  none.adding = [] { return nullptr; };
  none.except = {{"Home", "Home", "wifi"}};
  PolicyRowModel& r = row(none);
  r.editAct();
  EXPECT_FALSE(r.showsSwitch() || r.showsEditPill() || r.showsAdding() || r.showsExceptions());
  EXPECT_FALSE(r.showsNameBox());
  EXPECT_TRUE(r.showsEditor());
  EXPECT_TRUE(r.showsCodePill());

  PolicyEntry manual = none;
  manual.autoOn = false;
  PolicyRowModel& m = row(manual);
  EXPECT_TRUE(m.showsSwitch() && m.showsEditPill() && m.showsCodePill());
  EXPECT_FALSE(m.showsAdding() || m.showsExceptions());

  PolicyEntry automatic = none;
  automatic.autoOn = true;
  PolicyRowModel& a = row(automatic);
  EXPECT_TRUE(a.showsAdding() && a.showsExceptions());
  a.codeAct();
  EXPECT_FALSE(a.showsExceptions());

  PolicyEntry ended = automatic;
  ended.ended = true;
  PolicyRowModel& e = row(ended);
  EXPECT_FALSE(e.showsSwitch() || e.showsPills() || e.showsEditPill() || e.showsAdding() || e.showsExceptions());
}

TEST_F(RowModelTest, AnExceptionIsInForceWhenItsWordsAreHere) {
  PolicyEntry here = entry();
  here.here = "Home";
  PolicyRowModel& r = row(here);
  EXPECT_TRUE(r.enforced({"Home", "Home", "wifi"}));
  EXPECT_FALSE(r.enforced({"Cafe", "Cafe", "wifi"}));
}

// --- The auto-on refusal.

TEST_F(RowModelTest, AnAutoOnRefusalGoesAfterFourSeconds) {
  autoRefusals = {"Only one"};
  PolicyRowModel& r = row();
  r.flipAuto(false);
  EXPECT_EQ(r.stopped(), std::optional<std::string>("Only one"));
  EXPECT_EQ(clock.nextDelay(), 4);
  ASSERT_TRUE(clock.runNext());
  EXPECT_EQ(r.stopped(), std::nullopt);
}

TEST_F(RowModelTest, ANewerDifferentRefusalRestartsTheWait) {
  autoRefusals = {"first"};
  PolicyRowModel& r = row();
  const seams::Instant start = clock.wall();
  r.flipAuto(true);
  clock.advance(3);
  autoRefusals = {"second"};
  r.flipAuto(true);
  // The first wait ends at 4 s and finds a newer refusal.
  ASSERT_TRUE(clock.runNext());
  EXPECT_EQ(r.stopped(), std::optional<std::string>("second"));
  ASSERT_TRUE(clock.runNext());
  EXPECT_EQ(r.stopped(), std::nullopt);
  EXPECT_EQ(clock.wall() - start, std::chrono::seconds(7));
}

TEST_F(RowModelTest, ASuccessfulFlipClearsTheRefusal) {
  autoRefusals = {"no"};
  PolicyRowModel& r = row();
  r.flipAuto(true);
  autoRefusals.clear();
  r.flipAuto(false);
  EXPECT_EQ(r.stopped(), std::nullopt);
  EXPECT_EQ(switches, (std::vector<bool>{true, false}));
}

// --- The code.

TEST_F(RowModelTest, AFailedCodeShowsNoCodeAndReopeningDrawsAgain) {
  PolicyRowModel& r = row();
  r.codeAct();
  EXPECT_EQ(r.codeShows(), PolicyRowModel::CodeShows::waiting);
  pendingCode(std::nullopt);
  EXPECT_EQ(r.codeShows(), PolicyRowModel::CodeShows::noCode);
  r.codeAct();
  r.codeAct();
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(r.codeShows(), PolicyRowModel::CodeShows::waiting);
  pendingCode(std::string("link/1"));
  EXPECT_EQ(r.codeShows(), PolicyRowModel::CodeShows::link);
  // A drawn link stays, across closing and fresh entries.
  r.codeAct();
  r.take(entry());
  r.codeAct();
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(r.link(), std::optional<std::string>("link/1"));
}

TEST_F(RowModelTest, NoCodeActionShowsNoCodeAtOnce) {
  PolicyEntry plain = entry();
  plain.code = {};
  PolicyRowModel& r = row(plain);
  EXPECT_FALSE(r.showsCodePill());
  r.codeAct();
  EXPECT_EQ(r.codeShows(), PolicyRowModel::CodeShows::noCode);
}

TEST_F(RowModelTest, ALinkArrivingAfterTheRowIsGoneIsDropped) {
  row().codeAct();
  made.reset();
  pendingCode(std::string("link/1"));
}

TEST_F(RowModelTest, TheSquaresSideIsTheWidthUpTo360) {
  struct Case {
    double width;
    double side;
  };
  PolicyRowModel& r = row();
  for (const Case c : {Case{0, 360}, Case{500, 360}, Case{200, 200}, Case{360, 360}}) {
    r.setWidth(c.width);
    EXPECT_EQ(r.side(), c.side) << c.width;
  }
}

// --- Fresh entries and letting go.

TEST_F(RowModelTest, AnEntryShownAlikeIsTakenQuietlyWithItsNewerActions) {
  {
    PolicyRowModel& r = row();
    int told = 0;
    const auto watch = r.watch([&] { ++told; });
    // The pane builds a fresh entry after every status; its actions capture
    // the newer tunnel.
    std::vector<std::string> newer;
    PolicyEntry fresh = entry();
    fresh.rename = [&](const std::string& name) -> PolicyEntry::Refusal {
      newer.push_back(name);
      return std::nullopt;
    };
    EXPECT_FALSE(r.take(fresh));
    EXPECT_EQ(told, 0);
    r.type("Lab");
    r.commit();
    EXPECT_EQ(newer, std::vector<std::string>{"Lab"});
    EXPECT_TRUE(renames.empty());
  }

  struct Case {
    const char* what;
    std::function<void(PolicyEntry&)> change;
  };
  const std::vector<Case> cases = {
      {"note", [](PolicyEntry& e) { e.note = "10.1.0.0/16"; }},
      {"auto-on", [](PolicyEntry& e) { e.autoOn = false; }},
      {"an exception",
       [](PolicyEntry& e) {
         e.except.push_back({"Home", "Home", "wifi"});
       }},
      {"the network here", [](PolicyEntry& e) { e.here = "Home"; }},
      {"no code any more", [](PolicyEntry& e) { e.code = {}; }},
      {"ended", [](PolicyEntry& e) { e.ended = true; }},
  };
  for (const Case& c : cases) {
    PolicyEntry changed = entry();
    c.change(changed);
    EXPECT_FALSE(PolicyRowModel::alike(changed, entry())) << c.what;
    PolicyRowModel& fresher = row();
    int heard = 0;
    const auto watching = fresher.watch([&] { ++heard; });
    EXPECT_TRUE(fresher.take(changed)) << c.what;
    EXPECT_EQ(heard, 1) << c.what;
  }
}

TEST_F(RowModelTest, ARowIsAtRestWhileItHoldsNothingOfTheUsers) {
  struct Case {
    const char* what;
    std::function<void(PolicyRowModel&)> act;
    bool atRest;
  };
  const std::vector<Case> cases = {
      {"as made", [](PolicyRowModel&) {}, true},
      {"editing", [](PolicyRowModel& r) { r.editAct(); }, false},
      {"edited and closed, nothing typed", [](PolicyRowModel& r) { r.editAct(), r.editAct(); }, true},
      {"a name typed", [](PolicyRowModel& r) { r.type("Lab"); }, false},
      {"the name box focused", [](PolicyRowModel& r) { r.setNaming(true); }, false},
      {"a name offered, its label not back yet", [](PolicyRowModel& r) { r.type("Lab"), r.commit(); }, false},
      {"the code open", [](PolicyRowModel& r) { r.codeAct(); }, false},
      {"reaching for a new exception", [](PolicyRowModel& r) { r.reachAdd(); }, false},
  };
  for (const Case& c : cases) {
    PolicyRowModel& r = row();
    c.act(r);
    EXPECT_EQ(r.atRest(), c.atRest) << c.what;
  }
  // A drawn link stays with the row, closed or not.
  PolicyRowModel& drawn = row();
  drawn.codeAct();
  pendingCode(std::string("link/1"));
  drawn.codeAct();
  EXPECT_FALSE(drawn.atRest());
  // The row the panel opens for editing opens so each time it is made.
  EXPECT_FALSE(row(entry(), true).atRest());
  // A refusal of the switch shows for its 4 s.
  autoRefusals = {"Only one tunnel carrying everything can be automatic, and Home already is."};
  PolicyRowModel& refused = row();
  refused.flipAuto(true);
  EXPECT_FALSE(refused.atRest());
  clock.advance(PolicyRowModel::stoppedHold + 0.01);
  EXPECT_TRUE(refused.atRest());
}

TEST_F(RowModelTest, TheExceptionTheUserJustAddedIsTheirsToSee) {
  const PolicyPlace home{"Home", "Home", "wifi"}, cafe{"Lumen Cafe", "Lumen Cafe", "wifi"};
  const auto with = [&](std::vector<PolicyPlace> places) {
    PolicyEntry out = entry();
    out.except = std::move(places);
    return out;
  };
  PolicyRowModel& r = row(with({home}));
  // A new exception nobody reached for (the policies read again) is no one's.
  r.take(with({home, cafe}));
  EXPECT_EQ(r.takeAdded(), std::nullopt);
  r.take(with({home}));
  r.reachAdd();
  // Forgetting one is no adding.
  r.take(with({}));
  EXPECT_EQ(r.takeAdded(), std::nullopt);
  r.take(with({cafe, home}));
  EXPECT_EQ(r.takeAdded(), std::optional<std::string>("Lumen Cafe"));
  EXPECT_EQ(r.takeAdded(), std::nullopt);
  // Once added, the next one is again no one's until reached for.
  r.take(with({cafe}));
  r.take(with({cafe, home}));
  EXPECT_EQ(r.takeAdded(), std::nullopt);
  // A tap elsewhere in the row, after the menu went unused, lets go of it.
  r.reachAdd();
  r.tap();
  r.take(with({}));
  r.take(with({home}));
  EXPECT_EQ(r.takeAdded(), std::nullopt);
}

}  // namespace
