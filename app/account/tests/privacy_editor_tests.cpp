// The DNS privacy editor's model against a host that checks and keeps as
// the tunnels pane does: commits from the boxes, the switches, refusals
// that stay on screen, reseeding, and the two notes.

#include "account/privacy_editor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using List = std::vector<std::string>;
using Box = PrivacyEditor::List;

// A host that refuses by the rules and keeps what passes, handing the kept
// state back to the editor as its new `held`.
struct Host {
  // The state this host last accepted; it starts as the held state and changes only when a write
  // passes `refusal()`.
  PrivacyState stored;
  // Every state handed to the write callback, accepted or refused, so tests can count commits,
  // including ones that were turned away.
  std::vector<PrivacyState> writes;
  // The shared flag behind the Hush pair: the first lambda reads it and the second sets it, so
  // dismissing the cost note shows up here.
  bool hushed = false;
  std::optional<PrivacyEditor> editor;

  explicit Host(PrivacyState held = PrivacyState::fresh(), std::optional<PrivacyState> runningAs = std::nullopt,
                std::vector<PrivacyKind> kinds = PrivacyKind::offered())
      : stored(held) {
    // The editor is emplaced inside the body because the write lambda calls `editor->setHeld`;
    // both lambdas capture `this`, so a Host is used where it was built.
    editor.emplace(
        std::move(kinds), held,
        [this](const PrivacyState& state) -> std::optional<std::string> {
          // The state is recorded before the refusal check, so a refused commit still counts as a
          // write.
          writes.push_back(state);
          if (auto refusal = state.refusal()) return refusal;
          stored = state;
          // Passing the kept state back as the new held is what reseeds the boxes once no box has
          // focus.
          editor->setHeld(state);
          return std::nullopt;
        },
        std::move(runningAs), PrivacyEditor::Hush{[this] { return hushed; }, [this] { hushed = true; }});
    // The editor is made to appear before any test reads its notes; the second editor in the
    // cost-note test does the same before asking about its note.
    editor->appear();
  }
  PrivacyEditor& e() { return *editor; }
  // Types `text` into a box and leaves it.
  void enter(Box box, const std::string& text) {
    // Leaving the box is the commit point, so focusing, setting text and unfocusing together make
    // one commit.
    e().setTyping(box);
    e().setText(box, text);
    e().setTyping(std::nullopt);
  }
};

// Each row gives raw box text and the entries it must split into: lines are trimmed, lower-cased
// and blank ones dropped, while repeats and inner spaces are kept. In the line-break row, each
// escape sequence sits between two letters and must split there.
TEST(PrivacyEditorLines, TheSplittingTable) {
  struct Case {
    const char* what;
    std::string text;
    List lines;
  };
  const std::vector<Case> cases = {
      {"trimmed, lower-cased, CR LF", "  News.EXAMPLE \n\n*.ads.example\r\n", {"news.example", "*.ads.example"}},
      {"only blank lines", " \n\t\n\r\n", {}},
      {"repeats kept", "a.example\na.example", {"a.example", "a.example"}},
      {"every line break",
       "a\rb\vc\fd\xC2\x85"
       "e\xE2\x80\xA8"
       "f\xE2\x80\xA9g",
       {"a", "b", "c", "d", "e", "f", "g"}},
      {"space separators trimmed, inner kept", "\xC2\xA0\tx y.example\xE2\x80\x83", {"x y.example"}},
      {"empty", "", {}},
  };
  // `lines` is static, so no Host or editor is needed here.
  for (const Case& c : cases) EXPECT_EQ(PrivacyEditor::lines(c.text), c.lines) << c.what;
}

// "  News.EXAMPLE \n\n*.ads.example\r\n" gives two entries: the blank line goes, the spaces and CR
// are trimmed, and the first is lower-cased.
TEST(PrivacyEditorBoxes, TypingWritesNothingAndLeavingCommitsOnce) {
  Host host;
  host.e().setTyping(Box::allow);
  host.e().setText(Box::allow, "  News.EXAMPLE \n\n*.ads.example\r\n");
  EXPECT_TRUE(host.writes.empty());
  host.e().setTyping(std::nullopt);
  ASSERT_EQ(host.writes.size(), 1u);
  EXPECT_EQ(host.stored.allow, (List{"news.example", "*.ads.example"}));
  // The kept state reseeds the box, one entry per line.
  EXPECT_EQ(host.e().text(Box::allow), "news.example\n*.ads.example");
  // Leaving again with lines that give the held list writes nothing.
  host.enter(Box::allow, "NEWS.example\n*.ads.example");
  // "NEWS.example" lower-cases to the held "news.example", so the lists match and no second write
  // happens.
  EXPECT_EQ(host.writes.size(), 1u);
}

TEST(PrivacyEditorBoxes, MovingStraightToTheOtherBoxCommitsTheOneLeft) {
  Host host;
  host.e().setTyping(Box::allow);
  host.e().setText(Box::allow, "a.example");
  // Moving from one box straight to the other, without passing through no focus, still commits the
  // box left.
  host.e().setTyping(Box::block);
  ASSERT_EQ(host.writes.size(), 1u);
  EXPECT_EQ(host.stored.allow, List{"a.example"});
  host.e().setText(Box::block, "b.example");
  host.e().setTyping(std::nullopt);
  EXPECT_EQ(host.stored.block, List{"b.example"});
  EXPECT_EQ(host.writes.size(), 2u);
}

// The refused text stays in the box and the draft, while the stored state stays fresh, until a
// valid entry replaces it.
TEST(PrivacyEditorBoxes, ARefusalStaysWithTheTextUntilCorrected) {
  Host host;
  host.enter(Box::allow, "ne_ws.example");
  EXPECT_EQ(host.e().refused(), "ne_ws.example is not a domain");
  EXPECT_EQ(host.e().text(Box::allow), "ne_ws.example");
  EXPECT_EQ(host.stored, PrivacyState::fresh());
  EXPECT_EQ(host.e().current().allow, List{"ne_ws.example"}) << "the draft is not rolled back";
  host.enter(Box::allow, "News.example");
  EXPECT_FALSE(host.e().refused());
  EXPECT_EQ(host.stored.allow, List{"news.example"});
  EXPECT_EQ(host.e().text(Box::allow), "news.example");
}

// While any box has focus, a new held reseeds neither box, not even the unfocused allow box whose
// held list changed.
TEST(PrivacyEditorBoxes, AHeldChangeWhileABoxHasFocusDoesNotReseed) {
  Host host;
  host.e().setTyping(Box::block);
  host.e().setText(Box::block, "typing.example");
  host.e().setHeld(PrivacyState{true, {"ads"}, {"other.example"}, {}});
  EXPECT_EQ(host.e().text(Box::block), "typing.example");
  EXPECT_EQ(host.e().text(Box::allow), "");
  // Unfocused, a changed held reseeds; the same held does nothing.
  host.e().setTyping(std::nullopt);
  host.e().setHeld(PrivacyState{true, {}, {"x.example"}, {"y.example"}});
  EXPECT_EQ(host.e().text(Box::allow), "x.example");
  EXPECT_EQ(host.e().text(Box::block), "y.example");
}

// Switching a code off drops every copy, so {"ads","tracking","ads"} becomes {"tracking"};
// switching one on appends it.
TEST(PrivacyEditorSwitches, FiltersAppendAndRemoveEveryCopy) {
  Host host(PrivacyState{true, {"ads", "tracking", "ads"}, {}, {}});
  host.e().setFilter("ads", false);
  EXPECT_EQ(host.stored.dns, List{"tracking"});
  host.e().setFilter("adult", true);
  host.e().setFilter("ads", true);
  EXPECT_EQ(host.stored.dns, (List{"tracking", "adult", "ads"}));
  EXPECT_TRUE(host.e().filterOn("adult"));
  EXPECT_FALSE(host.e().filterOn("drugs"));
  // Switching on a code that is on moves it to the end; once there,
  // nothing changes and nothing is written.
  const auto writes = host.writes.size();
  // {"tracking","adult","ads"} becomes {"adult","ads","tracking"} and costs one write; the second
  // call finds tracking already last and writes nothing.
  host.e().setFilter("tracking", true);
  host.e().setFilter("tracking", true);
  EXPECT_EQ(host.stored.dns, (List{"adult", "ads", "tracking"}));
  EXPECT_EQ(host.writes.size(), writes + 1);
}

// Turning private DNS off writes only the flag; the codes and lists are kept as they were.
TEST(PrivacyEditorSwitches, PrivateDnsOffKeepsTheValuesAndHidesTheCostNote) {
  Host host(PrivacyState{true, {"ads"}, {"a.example"}, {}});
  EXPECT_TRUE(host.e().costNoteShown());
  host.e().setPrivateDns(false);
  EXPECT_FALSE(host.e().costNoteShown());
  EXPECT_EQ(host.stored, (PrivacyState{false, {"ads"}, {"a.example"}, {}}));
}

// A note is pending only when a running state exists and does not resolve like held: the two off
// sides match despite different lists, and a wildcard entry folds into its bare domain.
TEST(PrivacyEditorNotes, TheNextStartNoteTable) {
  struct Case {
    const char* what;
    PrivacyState held;
    std::optional<PrivacyState> running;
    bool pending;
  };
  const std::vector<Case> cases = {
      {"tunnel down", PrivacyState{true, {"ads"}, {}, {}}, std::nullopt, false},
      {"off on both sides", PrivacyState{false, {}, {"a.example"}, {}}, PrivacyState{false, {"ads"}, {}, {}}, false},
      {"equal once normalised", PrivacyState{true, {}, {"news.example", "*.News.example"}, {}},
       PrivacyState{true, {}, {"news.example"}, {}}, false},
      {"kinds differ", PrivacyState{true, {"ads"}, {}, {}}, PrivacyState{true, {}, {}, {}}, true},
      {"on against off", PrivacyState::fresh(), PrivacyState{false, {}, {}, {}}, true},
  };
  // Each row builds a temporary Host, so every editor starts with no dismissals.
  for (const Case& c : cases) EXPECT_EQ(Host(c.held, c.running).e().pending(), c.pending) << c.what;
}

// Dismissing the next-start note touches no shared flag, so a new editor over the same states
// shows it again.
TEST(PrivacyEditorNotes, DismissingTheNextStartNoteLastsAsLongAsTheEditor) {
  const PrivacyState running{false, {}, {}, {}};
  Host host(PrivacyState::fresh(), running);
  ASSERT_TRUE(host.e().pending());
  host.e().dismissPending();
  EXPECT_FALSE(host.e().pending());
  Host again(PrivacyState::fresh(), running);
  EXPECT_TRUE(again.e().pending()) << "a new editor shows it again";
}

TEST(PrivacyEditorNotes, DismissingTheCostNoteHushesEveryEditor) {
  Host host;
  ASSERT_TRUE(host.e().costNoteShown());
  host.e().dismissCost();
  EXPECT_FALSE(host.e().costNoteShown());
  EXPECT_TRUE(host.hushed);
  // Another editor over the same stored value.
  bool hushed = host.hushed;
  // The second editor's Hush reads a copy of the first host's flag, so it starts hushed and hides
  // the cost note at once.
  PrivacyEditor other(PrivacyKind::offered(), PrivacyState::fresh(), {}, std::nullopt,
                      {[&] { return hushed; }, [&] { hushed = true; }});
  other.appear();
  EXPECT_FALSE(other.costNoteShown());
}

}  // namespace
