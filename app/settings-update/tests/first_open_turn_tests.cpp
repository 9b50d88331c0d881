// The first-open page's turn on a stepped clock: the four states, the
// delays, and choices made while a delay is pending.

#include "settings-update/first_open_turn.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Seen {
  bool showing;
  bool laid;
  bool operator==(const Seen&) const = default;
};

struct Turning {
  Motion::SteppedTimeline clock;
  FirstOpenTurn turn{clock};
  std::vector<std::optional<double>> eases;
  std::vector<bool> laidTold;
  Turning() {
    turn.changed = [this](std::optional<double> ease) {
      eases.push_back(ease);
      laidTold.push_back(turn.laid());
    };
  }
  Seen seen() const { return {turn.showing(), turn.laid()}; }
};

TEST(FirstOpenTurn, StartsOnTheSetupPageOpeningInEntering) {
  Turning t;
  EXPECT_EQ(t.seen(), (Seen{false, false}));
  EXPECT_EQ(t.turn.mode(), PassphraseStep::entering);
  EXPECT_FALSE(t.turn.focused());
}

TEST(FirstOpenTurn, WalksTheStateTableThroughATileAndBack) {
  Turning t;
  // Each row: what happens, then the state seen afterwards.
  struct Row {
    const char* what;
    std::function<void(Turning&)> act;
    Seen after;
  };
  const std::vector<Row> rows = {
      {"a tile lays the page at once, still hidden",
       [](Turning& t) { t.turn.choose(PassphraseStep::issuing); },
       {false, true}},
      {"not yet turned just before the delay", [](Turning& t) { t.clock.advance(0.059); }, {false, true}},
      {"turned in once the delay has passed", [](Turning& t) { t.clock.advance(0.001); }, {true, true}},
      {"Back hides the page at once and keeps its room", [](Turning& t) { t.turn.back(); }, {false, true}},
      {"still laid just before the collapse", [](Turning& t) { t.clock.advance(0.299); }, {false, true}},
      {"collapsed once the delay has passed", [](Turning& t) { t.clock.advance(0.001); }, {false, false}},
  };
  for (const Row& row : rows) {
    row.act(t);
    EXPECT_EQ(t.seen(), row.after) << row.what;
  }
  EXPECT_EQ(t.turn.mode(), PassphraseStep::issuing);
}

TEST(FirstOpenTurn, TurnsEaseBothWaysAndLayingDoesNot) {
  Turning t;
  t.turn.choose(PassphraseStep::entering);
  t.clock.advance(FirstOpenTurn::turnInDelay);
  t.turn.back();
  t.clock.advance(FirstOpenTurn::collapseDelay);
  const std::vector<std::optional<double>> expected = {std::nullopt, FirstOpenTurn::turning, FirstOpenTurn::turning,
                                                       std::nullopt};
  EXPECT_EQ(t.eases, expected);
}

TEST(FirstOpenTurn, ATileWithinTheCollapseDelayKeepsThePageLaid) {
  Turning t;
  t.turn.choose(PassphraseStep::issuing);
  t.clock.advance(FirstOpenTurn::turnInDelay);
  t.turn.back();
  t.clock.advance(0.2);
  t.turn.choose(PassphraseStep::issuing);
  t.clock.advance(1);
  EXPECT_EQ(t.seen(), (Seen{true, true}));
  // No report ever took the room away: the height never shrank and grew.
  for (bool laid : t.laidTold) EXPECT_TRUE(laid);
}

TEST(FirstOpenTurn, BackDropsTheFocusAndTheModeStays) {
  Turning t;
  t.turn.choose(PassphraseStep::entering);
  t.clock.advance(FirstOpenTurn::turnInDelay);
  t.turn.setFocused(3);
  EXPECT_EQ(t.turn.focused(), 3);
  t.turn.back();
  EXPECT_FALSE(t.turn.focused());
  EXPECT_EQ(t.turn.mode(), PassphraseStep::entering);
}

TEST(FirstOpenTurn, BackBeforeTheTurnInStillTurnsIn) {
  // The turn-in is never cancelled: Back within 0.06 s of a tile is
  // followed by the page turning in all the same, and the collapse then
  // leaves it laid.
  Turning t;
  t.turn.choose(PassphraseStep::entering);
  t.turn.back();
  t.clock.advance(1);
  EXPECT_EQ(t.seen(), (Seen{true, true}));
}

}  // namespace
