/*
 * Checks the word grid's rules without any widgets. The rules covered are mayHold's letter limit,
 * box names and placeholders, the edge and ink tones, typing, spreading a paste, Return, the
 * WordFieldRules command table, paste splitting and FocusFollower's change tracking. The Boxes
 * struct stands in for the grid's owner. Its lambdas read and write its own fields, so every edit
 * the grid makes shows up in words, focused, changes and submits. Focus moves that typing queues
 * wait on a SteppedTimeline until the test advances it.
 */
#include "passphrase/word_field_rules.hpp"
#include "passphrase/word_grid.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Command = WordFieldRules::Command;
using Act = WordFieldRules::Act;

// Letters are counted, with a combining mark joined to the letter before it, up to eight. Eight
// two-byte letters (16 bytes) pass, while a ninth letter, a lone mark, spaces, digits, hyphens and
// apostrophes fail. Empty text passes.
TEST(WordGrid, MayHoldCountsLettersAsFoldingDoes) {
  struct Case {
    std::string text;
    bool holds;
  };
  const Case cases[] = {
      {"", true},  // deleting down to nothing must stay possible
      {"abandon", true},
      {"ABANDON", true},
      {"abcdefgh", true},
      {"abcdefghi", false},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", true},  // eight é: 16 bytes
      {"e\xCC\x81", true},                                                         // e + combining acute is one letter
      {"e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81",
       true},
      {"e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81"
       "e",
       false},
      {"\xCC\x81", false},                 // a mark with no letter under it
      {"\xD0\xB6\xD1\x83\xD0\xBA", true},  // Cyrillic
      {"ab cd", false},
      {"abc ", false},
      {"a1", false},
      {"a-b", false},
      {"don't", false},
      {"\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WordGrid::mayHold(c.text), c.holds) << c.text;
}

// Box names count from 0 and placeholders from 1, so index 11 is "word-11" and "word 12".
TEST(WordGrid, NamesAndPlaceholders) {
  EXPECT_EQ(WordGrid::box(0), "word-0");
  EXPECT_EQ(WordGrid::box(11), "word-11");
  EXPECT_EQ(WordGrid::placeholder(0), "word 1");
  EXPECT_EQ(WordGrid::placeholder(11), "word 12");
}

// A dead end gets bad for both edge and ink, even when focused. Otherwise a focused box gets
// accent, as does an unfocused finished word. Unfocused "aba" gets warn and an unfocused empty box
// gets cardEdge. Ink is bad only for a dead end.
TEST(WordGrid, EdgeAndInkFollowTheTableInOrder) {
  struct Case {
    std::string word;
    bool focused;
    Tone edge;
    Tone ink;
  };
  const Case cases[] = {
      {"abandon", false, Tone::accent, Tone::ink},
      {"act", true, Tone::accent, Tone::ink},  // a list word, though longer ones begin with it
      {"xq", true, Tone::bad, Tone::bad},      // a dead end wins over the focus
      {"x", false, Tone::bad, Tone::bad},
      {"aba", true, Tone::accent, Tone::ink},
      {"", true, Tone::accent, Tone::ink},
      {"", false, Tone::cardEdge, Tone::ink},
      {"aba", false, Tone::warn, Tone::ink},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WordGrid::edge(c.word, c.focused), c.edge) << c.word << " " << c.focused;
    EXPECT_EQ(WordGrid::ink(c.word), c.ink) << c.word;
  }
}

// Twelve boxes over plain state, counting the owner's callbacks.
struct Boxes {
  // Twelve entries match the grid's count. The owner's words lambda returns this vector by
  // reference, so the grid edits it in place.
  std::vector<std::string> words = std::vector<std::string>(12);
  std::optional<int> focused;
  int changes = 0;
  int submits = 0;
  // The grid is built with this timeline, and the focus moves that type() queues wait on it.
  Motion::SteppedTimeline turns;
  // Grid is declared last, so the fields its lambdas capture already exist. Copying a Boxes would
  // leave the copy's grid calling back into the original.
  WordGrid grid{12,
                WordGrid::Owner{
                    .words = [this]() -> std::vector<std::string>& { return words; },
                    .focused = [this] { return focused; },
                    .setFocused = [this](std::optional<int> index) { focused = index; },
                    .submit = [this] { ++submits; },
                    .changed = [this] { ++changes; },
                },
                turns};
};

// Each case stores the folded text and counts exactly one change. The focus stays as it was until
// the next turn. For example, " Abandonment " trims to eleven letters, folds and is cut to
// "abandonm", and the focus stays at 4.
TEST(WordGrid, TypingFoldsAndMovesOnAfterAFinishedWord) {
  struct Case {
    const char* name;
    int box;
    std::optional<int> focused;
    std::string typed;
    std::string stored;
    std::optional<int> focusAfterTurn;
  };
  const Case cases[] = {
      {"capitals fold and a finished word moves on", 0, 0, "ABANDON", "abandon", 1},
      {"a word that begins a longer one stays", 0, 0, "act", "act", 0},
      {"a dead end stays", 2, 2, "xq", "xq", 2},
      {"the last box never moves on", 11, 11, "zoo", "zoo", 11},
      {"a box without the focus moves nothing", 3, 5, "abandon", "abandon", 5},
      {"white space is trimmed and the rest cut to eight", 4, 4, " Abandonment ", "abandonm", 4},
  };
  for (const Case& c : cases) {
    Boxes boxes;
    boxes.focused = c.focused;
    boxes.grid.type(c.box, c.typed);
    EXPECT_EQ(boxes.words[std::size_t(c.box)], c.stored) << c.name;
    EXPECT_EQ(boxes.changes, 1) << c.name;
    EXPECT_EQ(boxes.focused, c.focused) << c.name << ": the move waits for the next turn";
    // advance(0) serves as the next turn: whatever type() queued runs here.
    boxes.turns.advance(0);
    EXPECT_EQ(boxes.focused, c.focusAfterTurn) << c.name;
  }
}

// The tones follow whatever focused says when asked. Box 0's dead end keeps bad edge and ink after
// the focus leaves, box 1's "aba" becomes warn, empty box 3 stays cardEdge and focused empty box 2
// is accent.
TEST(WordGrid, ADeadEndStaysBadAfterLeaving) {
  Boxes boxes;
  boxes.focused = 0;
  boxes.grid.type(0, "xq");
  boxes.focused = 1;
  EXPECT_EQ(boxes.grid.edge(0), Tone::bad);
  EXPECT_EQ(boxes.grid.ink(0), Tone::bad);
  boxes.grid.type(1, "aba");
  boxes.focused = 2;
  EXPECT_EQ(boxes.grid.edge(1), Tone::warn);
  EXPECT_EQ(boxes.grid.edge(3), Tone::cardEdge);
  EXPECT_EQ(boxes.grid.edge(2), Tone::accent);
}

// Spread folds and cuts each part, so "ZONE" becomes "zone" and "überlange-wörter" becomes
// "überlang". Parts are not filtered, so "ab1" is kept, unlike typed text. Each spread counts one
// change and moves focus directly, without a turn.
TEST(WordGrid, SpreadFillsFromThePastedBoxOrFromTheFirst) {
  // Makes n parts "wa", "wb" and so on, lettered from 'a', with "w" as the default stem.
  auto words = [](int n, const char* first = "w") {
    std::vector<std::string> parts;
    for (int i = 0; i < n; ++i) parts.push_back(std::string(first) + char('a' + i));
    return parts;
  };
  struct Case {
    const char* name;
    int box;
    std::vector<std::string> parts;
    std::vector<std::string> expected;  // all twelve boxes
    int focus;
  };
  const Case cases[] = {
      {"three words into box 4",
       3,
       {"zoo", "ZONE", "zero"},
       {"", "", "", "zoo", "zone", "zero", "", "", "", "", "", ""},
       6},
      {"twelve words into box 7 start at box 1",
       6,
       words(12),
       {"wa", "wb", "wc", "wd", "we", "wf", "wg", "wh", "wi", "wj", "wk", "wl"},
       11},
      {"fifteen words drop the last three",
       4,
       words(15),
       {"wa", "wb", "wc", "wd", "we", "wf", "wg", "wh", "wi", "wj", "wk", "wl"},
       11},
      {"five words into box 10 drop two", 9, words(5), {"", "", "", "", "", "", "", "", "", "wa", "wb", "wc"}, 11},
      {"parts are folded but not filtered",
       0,
       {"Ab1", "überlange-wörter"},
       {"ab1", "überlang", "", "", "", "", "", "", "", "", "", ""},
       2},
  };
  for (const Case& c : cases) {
    Boxes boxes;
    boxes.focused = c.box;
    boxes.grid.spread(c.box, c.parts);
    EXPECT_EQ(boxes.words, c.expected) << c.name;
    EXPECT_EQ(boxes.focused, c.focus) << c.name;
    EXPECT_EQ(boxes.changes, 1) << c.name;
  }
}

// Return moves the focus at once, with no turn to advance. Box 4 goes to 5, while box 11 submits
// and clears the focus.
TEST(WordGrid, ReturnMovesOnAndTheLastBoxSubmits) {
  Boxes boxes;
  boxes.focused = 4;
  boxes.grid.returnPressed(4);
  EXPECT_EQ(boxes.focused, 5);
  EXPECT_EQ(boxes.submits, 0);
  boxes.focused = 11;
  boxes.grid.returnPressed(11);
  EXPECT_EQ(boxes.focused, std::nullopt);
  EXPECT_EQ(boxes.submits, 1);
}

// The two newline rows both submit, and only the last box also ends editing. Tab from the last box
// and Backtab from box 0 return the default, unhandled Outcome, which the widget tests show as the
// focus leaving the grid.
TEST(WordFieldRules, CommandTable) {
  using O = WordFieldRules::Outcome;
  struct Case {
    Command command;
    int index;
    bool last;
    O outcome;
  };
  const Case cases[] = {
      {Command::newline, 11, true, O{.handled = true, .endEditing = true, .focus = std::nullopt, .submit = true}},
      {Command::newline, 4, false, O{.handled = true, .endEditing = false, .focus = std::nullopt, .submit = true}},
      {Command::tab, 11, true, O{}},
      {Command::tab, 4, false, O{.handled = true, .focus = 5}},
      {Command::backtab, 0, false, O{}},
      {Command::backtab, 1, true, O{.handled = true, .focus = 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WordFieldRules::command(c.command, c.index, c.last), c.outcome) << int(c.command) << " " << c.index;
}

// pasteParts returns nullopt for no text or text without white space, so a single word is typed.
// Otherwise the text is split on any white space, and white space alone gives an empty list rather
// than nullopt. With the second argument true, a last part with no white space after it is
// dropped, so "zoo zone zer" loses "zer".
TEST(WordFieldRules, PastesWithWhiteSpaceAreSplit) {
  using Parts = std::optional<std::vector<std::string>>;
  EXPECT_EQ(WordFieldRules::pasteParts(std::nullopt), Parts());
  EXPECT_EQ(WordFieldRules::pasteParts("abandon"), Parts());
  EXPECT_EQ(WordFieldRules::pasteParts("ab1-x"), Parts());
  EXPECT_EQ(WordFieldRules::pasteParts(" zoo  zone   zero\n"), Parts({"zoo", "zone", "zero"}));
  EXPECT_EQ(WordFieldRules::pasteParts("one\r\ntwo\tthree\xC2\xA0"
                                       "four"),
            Parts({"one", "two", "three", "four"}));
  EXPECT_EQ(WordFieldRules::pasteParts("  \n\t "), Parts(std::vector<std::string>{}));
  // Only the start of a longer paste: a word it ends in may be cut short.
  EXPECT_EQ(WordFieldRules::pasteParts("zoo zone zer", true), Parts({"zoo", "zone"}));
  EXPECT_EQ(WordFieldRules::pasteParts("zoo zone zero\n", true), Parts({"zoo", "zone", "zero"}));
  EXPECT_EQ(WordFieldRules::pasteParts("zoo\u00a0", true), Parts({"zoo"}));
  EXPECT_EQ(WordFieldRules::pasteParts("abandonabandonabandon", true), Parts(std::vector<std::string>{}));
  EXPECT_EQ(WordFieldRules::pasteParts("zoo", true), Parts(std::vector<std::string>{}));
}

// update acts only when focused differs from the last call, or on the first call. It returns
// becomeCurrent when focused names this box, and endEditing when it is none while editing. When
// another box takes the focus it returns nothing, because that box's own follower acts.
TEST(FocusFollower, ActsOnlyOnAChangeOrTheFirstTime) {
  struct Step {
    std::optional<int> focused;
    bool editing;
    Act act;
  };
  // Box 3 of a group.
  const std::vector<Step> steps = {
      {3, false, Act::becomeCurrent},  // first update acts
      {3, false, Act::nothing},        // same value: nothing, even if not yet current
      {5, true, Act::nothing},         // another box takes it; that box's taking ends this one
      {std::nullopt, false, Act::nothing},
      {3, false, Act::becomeCurrent},
      {std::nullopt, true, Act::endEditing},
      {std::nullopt, true, Act::nothing},
  };
  FocusFollower follower;
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(follower.update(steps[i].focused, 3, steps[i].editing), steps[i].act) << "step " << i;

  // A new follower acts on none at its first update as well.
  FocusFollower fresh;
  EXPECT_EQ(fresh.update(std::nullopt, 0, true), Act::endEditing) << "a first update acts on none too";
}

}  // namespace
