/*
 * Table-driven tests pin down how a tunnel card's look, header line, control and switch come from
 * CardValues. They also cover how the row menu is built for each kind of tunnel, how CardValues
 * are made from a report plus a CardContext, and what the plate head shows. The helpers card() and
 * look() build minimal values with a fixed title and note, so each case differs only in the fields
 * it names. expectMenu compares a menu entry by entry and also requires that remove is the only
 * destructive act. Every colour check uses the light scheme, so expected colours come from Theme
 * with that same scheme.
 */
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tunnel_fixtures.hpp"
#include "tunnels/card_look.hpp"

namespace {

using fixtures::own;
using fixtures::purchased;
using fixtures::up;
using Tunnel::CardValues;
using Tunnel::Finding;
using Act = Tunnel::RowEntry::Act;

// Every colour expectation below uses this one scheme, so Theme's colours and the card functions'
// colours are compared for light only.
constexpr auto light = ColorScheme::light;

// A finding that degrades; in the cases below its grade alone gives the warn colour.
const Finding warning{Finding::Grade::degrades, "Warnings", {{"A warning", std::nullopt}}};
// A finding that stops; used to check that the worse grade wins and that it disables the switch.
const Finding collision{Finding::Grade::stops, "Collisions", {{"A collision", std::nullopt}}};

CardValues card(std::vector<Finding> findings = {}, std::optional<Raised> raised = {}, bool raising = false,
                bool wanted = false) {
  CardValues values;
  values.title = "Home";
  values.note = "10.0.0.0/8";
  values.findings = std::move(findings);
  values.raised = raised;
  values.raising = raising;
  values.wanted = wanted;
  return values;
}

// Fills the expected CardLook field by field in the order lit, raised, alert, wash, sparkling, so
// each table row reads as five values.
CardLook look(bool lit, bool raised, std::optional<QColor> alert, std::optional<QColor> wash, bool sparkling) {
  CardLook made;
  made.lit = lit;
  made.raised = raised;
  made.alert = alert;
  made.wash = wash;
  made.sparkling = sparkling;
  return made;
}

TEST(CardLook, SurfaceFlagsFromFindingsRaiseAndState) {
  const QColor bad = Theme::bad(light), warn = Theme::warn(light);
  struct Case {
    const char* what;
    CardValues values;
    bool hovered;
    CardLook expected;
  };
  // A raise sets both edge and wash, while findings set only the edge. With a warning and a
  // collision together the edge is bad, because stops outranks degrades. A note raise over a
  // collision still gives warn on both, so a raise decides the colour ahead of findings.
  const Case cases[] = {
      {"plain", card(), false, look(false, false, {}, {}, false)},
      {"hover raises the surface only", card(), true, look(false, true, {}, {}, false)},
      {"warnings colour the edge", card({warning}), false, look(false, false, warn, {}, false)},
      {"a collision is the worse colour", card({warning, collision}), false, look(false, false, bad, {}, false)},
      {"a stop raise colours edge and wash", card({}, Raised::stop), false, look(false, false, bad, bad, false)},
      {"a note raise wins over a stopping finding", card({collision}, Raised::note), false,
       look(false, false, warn, warn, false)},
      {"settled and wanted is lit", card({}, {}, false, true), false, look(true, false, {}, {}, false)},
      {"coming up sparkles and is not lit", card({}, {}, true, true), false, look(false, false, {}, {}, true)},
  };
  // The case name is streamed so that a failing row is named in the output.
  for (const Case& c : cases) EXPECT_EQ(Tunnel::cardLook(c.values, c.hovered, light), c.expected) << c.what;
}

TEST(CardLook, WarningSignKeepsTheFindingColourUnderARaise) {
  // With nothing found there is no sign. Under a raise the sign keeps the finding's colour, not
  // the raise's: a note raise over a collision gives bad, and a stop raise over a warning gives
  // warn.
  EXPECT_EQ(Tunnel::warningSign(card(), light), std::nullopt);
  EXPECT_EQ(Tunnel::warningSign(card({collision}, Raised::note), light), Theme::bad(light));
  EXPECT_EQ(Tunnel::warningSign(card({warning}, Raised::stop), light), Theme::warn(light));
}

TEST(CardLook, HeaderLineAndControl) {
  EXPECT_EQ(Tunnel::secondLine(card()), "10.0.0.0/8");
  // Raising replaces the note with the connecting words.
  EXPECT_EQ(Tunnel::secondLine(card({}, {}, true)), "Connecting…");

  // The control follows a precedence: toggle by default, the ended words once ended is set, and
  // renew once renews is also true.
  CardValues ended = card();
  EXPECT_EQ(Tunnel::control(ended), Tunnel::CardControl::toggle);
  ended.ended = "Renew now";
  EXPECT_EQ(Tunnel::control(ended), Tunnel::CardControl::endedWords);
  ended.renews = true;
  EXPECT_EQ(Tunnel::control(ended), Tunnel::CardControl::renew);
}

TEST(CardLook, OnlyAStoppingFindingDisablesTheSwitch) {
  // Warnings alone leave the switch enabled; a single stopping finding among them disables it.
  EXPECT_TRUE(Tunnel::switchEnabled(card()));
  EXPECT_TRUE(Tunnel::switchEnabled(card({warning})));
  EXPECT_FALSE(Tunnel::switchEnabled(card({warning, collision})));
}

TEST(TunnelSwitchLook, ValueTintAndFlip) {
  // The word is "Connecting" whenever the first argument is true, whatever the second is;
  // otherwise the second picks On or Off.
  EXPECT_EQ(Tunnel::switchValue(true, true), "Connecting");
  EXPECT_EQ(Tunnel::switchValue(true, false), "Connecting");
  EXPECT_EQ(Tunnel::switchValue(false, true), "On");
  EXPECT_EQ(Tunnel::switchValue(false, false), "Off");

  // Only on, not raising and not going off earns the accent; every other row expects muted.
  struct Tint {
    bool on, raising, goingOff;
    bool accent;
  };
  for (const Tint& t : {Tint{true, false, false, true}, Tint{true, true, false, false}, Tint{true, false, true, false},
                        Tint{false, false, false, false}})
    EXPECT_EQ(Tunnel::switchTint(t.on, t.raising, t.goingOff, light),
              t.accent ? Theme::accent(light) : Theme::muted(light))
        << t.on << t.raising << t.goingOff;

  using Tunnel::Flip;
  // Each row gives the target, the current on state and raising. The only deferred flip in the
  // table turns off a tunnel that is on and not raising; it waits for the next turn.
  struct FlipCase {
    bool to, on, raising;
    Flip flip;
  };
  for (const FlipCase& f : {FlipCase{true, false, false, Flip::now}, FlipCase{true, true, true, Flip::now},
                            FlipCase{false, true, true, Flip::now}, FlipCase{false, false, false, Flip::now},
                            FlipCase{false, true, false, Flip::nextTurn}})
    EXPECT_EQ(Tunnel::flip(f.to, f.on, f.raising), f.flip) << f.to << f.on << f.raising;
}

// One expected menu entry. enabled defaults to true and copies to empty, so most rows give only
// the act and the title.
struct Entry {
  Act act;
  std::string title;
  bool enabled = true;
  std::string copies = {};
};

// The ASSERT on size ends the test before indexing past the shorter list. Destructiveness isn't
// listed per entry: it must be true for remove and false for every other act.
void expectMenu(const std::vector<Tunnel::RowEntry>& menu, const std::vector<Entry>& expected, const char* what) {
  ASSERT_EQ(menu.size(), expected.size()) << what;
  for (std::size_t i = 0; i < menu.size(); ++i) {
    EXPECT_EQ(menu[i].act, expected[i].act) << what << " #" << i;
    EXPECT_EQ(menu[i].title, expected[i].title) << what << " #" << i;
    EXPECT_EQ(menu[i].enabled, expected[i].enabled) << what << " #" << i;
    EXPECT_EQ(menu[i].copies, expected[i].copies) << what << " #" << i;
    EXPECT_EQ(menu[i].destructive, menu[i].act == Act::remove) << what << " #" << i;
  }
}

TEST(RowMenu, EntriesByKindOfTunnel) {
  const Entry separator{Act::separator, ""};
  const Entry remove{Act::remove, "Remove from this Mac"};

  expectMenu(Tunnel::rowMenu(own("wg0"), false),
             {{Act::toggle, "Turn On"}, {Act::details, "Show Details"}, separator, separator, remove},
             "own tunnel titled by its name: nothing to copy");
  // The up tunnel offers Turn Off, and true as the second argument words the details entry Hide
  // Details. A title that differs from the name adds a copy entry carrying the interface name.
  expectMenu(Tunnel::rowMenu(up(own("wg0", "Office")), true),
             {{Act::toggle, "Turn Off"},
              {Act::details, "Hide Details"},
              separator,
              {Act::copy, "Copy Interface", true, "wg0"},
              separator,
              remove},
             "own tunnel with a title of its own");
  expectMenu(Tunnel::rowMenu(purchased("wg9"), false),
             {{Act::toggle, "Turn On"},
              {Act::details, "Show Details"},
              separator,
              {Act::copy, "Copy Egress location", true, "Amsterdam"},
              separator,
              remove},
             "purchased tunnel");
  // An ended term keeps the toggle entry in place but disabled; the rest of the menu is the same
  // as for a live purchase.
  Proto::TunnelState ended = purchased("wg9");
  ended.reason = Proto::Reason::termEnded;
  expectMenu(Tunnel::rowMenu(ended, false),
             {{Act::toggle, "Turn On", false},
              {Act::details, "Show Details"},
              separator,
              {Act::copy, "Copy Egress location", true, "Amsterdam"},
              separator,
              remove},
             "purchased tunnel whose term ended");
}

TEST(RowMenu, ToggleAsksForTheOppositeOfWanted) {
  Proto::TunnelState awaiting = own("wg0");
  awaiting.reason = Proto::Reason::awaitingConfig;
  // awaitingConfig counts as wanted even though the tunnel is off, so the toggle offers Turn Off
  // and turnsOn is false. A plain own tunnel offers to turn on.
  EXPECT_EQ(Tunnel::rowMenu(awaiting, false).front().title, "Turn Off");
  EXPECT_FALSE(Tunnel::rowMenu(awaiting, false).front().turnsOn);
  EXPECT_TRUE(Tunnel::rowMenu(own("wg0"), false).front().turnsOn);
}

TEST(CardValues, BuiltFromTheReportAndThePane) {
  Proto::TunnelState bought = purchased("wg9");
  bought.reason = Proto::Reason::termEnded;
  const Proto::TunnelState home = up(own("wg0", "Home"));
  const std::vector<Proto::TunnelState> among{bought, home};
  // wg9 is the opened card and is in fresh; wg0 is in autoOn and is the tunnel the pending note
  // raise names.
  const std::optional<std::string> here = "Cafe", opened = "wg9";
  const std::set<std::string> autoOn{"wg0"}, fresh{"wg9"};
  const std::map<std::string, PrivacyState> privacy;
  seams::SteppedTimeline clock;
  clock.setWall(seams::Instant(std::chrono::seconds(1'760'000'000)));
  // The raise is paired with a tunnel name; only that tunnel's card carries it, as a and b show.
  const Tunnel::CardContext context{
      among, here, opened, autoOn, fresh, privacy, std::pair{Raised::note, std::string("wg0")}, clock};

  const CardValues a = Tunnel::cardValues(bought, context);
  EXPECT_EQ(a.name, "wg9");
  EXPECT_EQ(a.flag, "🇳🇱");
  EXPECT_EQ(a.ended, "Renew now");
  EXPECT_TRUE(a.renews);
  EXPECT_TRUE(a.open);
  // The raise names wg0, so the purchased card has none.
  EXPECT_EQ(a.raised, std::nullopt);
  // wg9 is in fresh, and its single badge is the word New.
  ASSERT_EQ(a.badges.size(), 1u);
  EXPECT_EQ(a.badges[0].word, "New");
  EXPECT_EQ(a.forgetLabel, "Remove from this Mac");

  const CardValues b = Tunnel::cardValues(home, context);
  EXPECT_EQ(b.title, "Home");
  EXPECT_EQ(b.flag, std::nullopt);
  EXPECT_EQ(b.ended, std::nullopt);
  EXPECT_FALSE(b.open);
  EXPECT_EQ(b.raised, Raised::note);
  EXPECT_TRUE(b.wanted);
  ASSERT_EQ(b.badges.size(), 1u);
  // wg0 is in autoOn, and its single badge is a symbol, not a word.
  EXPECT_EQ(b.badges[0].symbol, "autostartstop");
}

// The card shows the start of a long title and of a long interface name;
// it is keyed, and its menu copies, by the whole name.
TEST(CardValues, ALongNameShowsItsStartAndActsWhole) {
  // A 300-letter name. The interface detail keeps 127 letters plus an ellipsis, while the name and
  // the copied text keep all 300.
  const std::string name(300, 'n');
  const Proto::TunnelState tunnel = own(name, fixtures::millionLetters());
  const std::vector<Proto::TunnelState> among{tunnel};
  const std::optional<std::string> here, opened;
  const std::set<std::string> none;
  const std::map<std::string, PrivacyState> privacy;
  seams::SteppedTimeline clock;
  // No raise, no open card and empty sets, so only the lengths of the name and title shape the
  // card.
  const Tunnel::CardContext context{among, here, opened, none, none, privacy, std::nullopt, clock};

  const CardValues card = Tunnel::cardValues(tunnel, context);
  EXPECT_EQ(card.title, fixtures::shownMillion());
  EXPECT_EQ(card.name, name);
  ASSERT_EQ(card.details.size(), 2u);
  EXPECT_EQ(card.details[1], (Tunnel::Detail{"Interface", std::string(127, 'n') + "\u2026"}));
  expectMenu(Tunnel::rowMenu(tunnel, true),
             {{Act::toggle, "Turn On"},
              {Act::details, "Hide Details"},
              {Act::separator, ""},
              {Act::copy, "Copy Interface", true, name},
              {Act::separator, ""},
              {Act::remove, "Remove from this Mac"}},
             "the interface is copied whole");
}

TEST(PlateHead, StatusPencilAndAddDisc) {
  using Tunnel::PlateHead;
  const std::string tagline = Tunnel::PlateWords::tagline;
  struct Case {
    const char* what;
    std::size_t tunnels;
    bool loading;
    std::optional<std::string> synced;
    bool syncing;
    PlateHead head;
  };
  // The PlateHead fields read here as words, pencil, disc, beckon. The pencil needs tunnels, and
  // loading removes the disc. Beckoning needs an empty list with no sync and no loading. While
  // loading, the loading words replace even a sync's words.
  const Case cases[] = {
      {"empty beckons", 0, false, {}, false, {tagline, false, true, true}},
      {"empty while syncing does not beckon", 0, false, {}, true, {tagline, false, true, false}},
      {"tunnels show the pencil", 2, false, {}, false, {tagline, true, true, false}},
      {"a sync's words replace the tagline", 2, false, "Nothing new.", false, {"Nothing new.", true, true, false}},
      {"loading: its words, no pencil, no disc", 2, true, "Nothing new.", false, {"Reaching…", false, false, false}},
      {"loading empty", 0, true, {}, false, {"Reaching…", false, false, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tunnel::plateHead(c.tunnels, c.loading, "Reaching…", c.synced, c.syncing), c.head) << c.what;
  // Compared exactly, so columnOpacity(true) must be exactly 0.45 and columnOpacity(false) exactly
  // 1.0.
  EXPECT_EQ(Tunnel::columnOpacity(true), 0.45);
  EXPECT_EQ(Tunnel::columnOpacity(false), 1.0);
}

}  // namespace
