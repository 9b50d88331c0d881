/*
 * Checks how tunnels are put in order for display: purchased tunnels come before own ones, then
 * tunnels sort by title through a locale's collator, then by interface name, and a manual list of
 * names goes ahead of all of that. Tunnel::ordered sorts from scratch each time. A
 * Tunnel::Ordering keeps its last result and counts its sorts and collations. The tests compare
 * its output with a fresh sort and check those counters. The collators come from
 * Tunnel::titleCollator and are built once for the whole file.
 */
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCollator>
#include <QLocale>
#include <gtest/gtest.h>

#include "tunnel_fixtures.hpp"
#include "tunnels/tunnel_order.hpp"

namespace {

using fixtures::own;
using fixtures::purchased;
using Manual = std::optional<std::vector<std::string>>;

// Most expectations compare interface names, because names are unique within each list except
// where a test makes twins on purpose.
std::vector<std::string> names(const std::vector<Proto::TunnelState>& tunnels) {
  std::vector<std::string> out;
  for (const Proto::TunnelState& tunnel : tunnels) out.push_back(tunnel.name);
  return out;
}

// Used where the point is the collation of titles rather than which tunnel is which; with no
// label, the title is the name.
std::vector<std::string> titles(const std::vector<Proto::TunnelState>& tunnels) {
  std::vector<std::string> out;
  for (const Proto::TunnelState& tunnel : tunnels) out.push_back(tunnel.title());
  return out;
}

// Both collators are built once at namespace scope and shared by every test. The English and
// Swedish pair differ on where an accented letter falls.
const QCollator english = Tunnel::titleCollator(QLocale(QLocale::English, QLocale::UnitedStates));
const QCollator swedish = Tunnel::titleCollator(QLocale(QLocale::Swedish, QLocale::Sweden));

// "alpha" and "Alpha" tie once case is ignored, so the names decide: wg3 sorts before wg5,
// whatever their order in the list.
TEST(TunnelOrder, SameTitleIgnoringCaseFallsBackToNames) {
  const std::vector<Proto::TunnelState> tunnels = {own("wg5", "alpha"), own("wg3", "Alpha")};
  EXPECT_EQ(names(Tunnel::ordered(tunnels, std::nullopt, english)), (std::vector<std::string>{"wg3", "wg5"}));
}

// Purchased tunnels come before own ones even though own "alpha" has the lowest title. Within the
// purchased group, titles decide: mike before zulu.
TEST(TunnelOrder, PurchasedLead) {
  const std::vector<Proto::TunnelState> tunnels = {own("wg0", "alpha"), purchased("wg1", "zulu"),
                                                   purchased("wg2", "mike")};
  EXPECT_EQ(names(Tunnel::ordered(tunnels, std::nullopt, english)), (std::vector<std::string>{"wg2", "wg1", "wg0"}));
}

// The tunnels a manual list names come first, in list order. The rest follow in the usual order:
// purchased first, then by title.
TEST(TunnelOrder, ManualOrderInTwoRuns) {
  const std::vector<Proto::TunnelState> ownOnly = {own("wg0"), own("wg1"), own("wg2")};
  const std::vector<Proto::TunnelState> mixed = {own("wg0"), purchased("wg8"), own("wg1"), purchased("wg9")};
  struct Case {
    const char* what;
    // A reference, so the cases share the two lists. Both lists are declared above the array and
    // outlive it.
    const std::vector<Proto::TunnelState>& tunnels;
    Manual manual;
    std::vector<std::string> order;
  };
  // In the "own above purchased" case, only wg1 is listed, so it leads and the unlisted wg8, wg9,
  // wg0 keep their default order. A name listed twice keeps its first place. An empty list orders
  // the same as no list at all.
  const Case cases[] = {
      {"unknown names skipped", ownOnly, std::vector<std::string>{"wg2", "gone", "wg0"}, {"wg2", "wg0", "wg1"}},
      {"empty manual list", ownOnly, std::vector<std::string>{}, {"wg0", "wg1", "wg2"}},
      {"no manual order", mixed, std::nullopt, {"wg8", "wg9", "wg0", "wg1"}},
      {"own above purchased by hand", mixed, std::vector<std::string>{"wg1"}, {"wg1", "wg8", "wg9", "wg0"}},
      {"a name listed twice places once",
       ownOnly,
       std::vector<std::string>{"wg1", "wg2", "wg1"},
       {"wg1", "wg2", "wg0"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names(Tunnel::ordered(c.tunnels, c.manual, english)), c.order) << c.what;
  }
}

// Each collator follows its own locale. In English, the accented letter sorts with the plain "o",
// so it goes before "zebra". In Swedish, it sorts after "z".
TEST(TunnelOrder, AccentsFollowTheLocale) {
  const std::vector<Proto::TunnelState> tunnels = {own("wg0", "zebra"), own("wg1", "\u00f6sterbro")};
  EXPECT_EQ(titles(Tunnel::ordered(tunnels, std::nullopt, english)),
            (std::vector<std::string>{"\u00f6sterbro", "zebra"}));
  EXPECT_EQ(titles(Tunnel::ordered(tunnels, std::nullopt, swedish)),
            (std::vector<std::string>{"zebra", "\u00f6sterbro"}));
}

// Case is ignored, and the titles hold only ASCII, so both collators agree on the order.
TEST(TunnelOrder, AsciiTitlesOrderAlikeInEitherLocale) {
  const std::vector<Proto::TunnelState> tunnels = {own("wg0", "Office"), own("wg1", "home"), own("wg2", "Berlin"),
                                                   own("wg3", "cafe 2"), own("wg4", "Cafe 10")};
  // "Cafe 10" goes before "cafe 2": the digits compare one at a time, and '1' is less than '2'.
  const std::vector<std::string> expected = {"Berlin", "Cafe 10", "cafe 2", "home", "Office"};
  EXPECT_EQ(titles(Tunnel::ordered(tunnels, std::nullopt, english)), expected);
  EXPECT_EQ(titles(Tunnel::ordered(tunnels, std::nullopt, swedish)), expected);
}

// Numbers are not read as wholes, so wg10 falls between wg1 and wg2.
TEST(TunnelOrder, DigitsCompareOneByOne) {
  const std::vector<Proto::TunnelState> tunnels = {own("wg2"), own("wg10"), own("wg1")};
  EXPECT_EQ(names(Tunnel::ordered(tunnels, std::nullopt, english)), (std::vector<std::string>{"wg1", "wg10", "wg2"}));
}

// An accent alone is enough to break a tie, even though case is not.
TEST(TunnelOrder, AccentsCountEvenWhenCaseDoesNot) {
  // Not a tie, so the names (which would put wg0 first) do not decide.
  const std::vector<Proto::TunnelState> tunnels = {own("wg0", "R\u00e9seau"), own("wg1", "reseau")};
  EXPECT_EQ(names(Tunnel::ordered(tunnels, std::nullopt, english)), (std::vector<std::string>{"wg1", "wg0"}));
}

// The C locale compares plain code points. U+00E4 is above 'b', so "b" comes first.
TEST(TunnelOrder, CLocaleComparesCodePoints) {
  const QCollator plain = Tunnel::titleCollator(QLocale::c());
  const std::vector<Proto::TunnelState> tunnels = {own("wg0", "\u00e4rlig"), own("wg1", "b")};
  EXPECT_EQ(titles(Tunnel::ordered(tunnels, std::nullopt, plain)), (std::vector<std::string>{"b", "\u00e4rlig"}));
}

// Tied titles hand over to the names, and the names are compared as composed Unicode.
TEST(TunnelOrder, TiedNamesCompareInComposedForm) {
  // "a" + combining acute composes to U+00E1, which comes after "b"; the
  // decomposed bytes would have put it first.
  const std::vector<Proto::TunnelState> tunnels = {own("a\u0301", "Same"), own("b", "Same")};
  EXPECT_EQ(names(Tunnel::ordered(tunnels, std::nullopt, english)), (std::vector<std::string>{"b", "a\u0301"}));
}

// Title and name tie here in every way. The sort is stable, so the input order stays, and the slot
// numbers show which copy is which.
TEST(TunnelOrder, EqualTitlesAndNamesKeepTheirOrder) {
  Proto::TunnelState first = own("wg0", "Same");
  first.slot = 1;
  Proto::TunnelState second = own("wg0", "same");
  second.slot = 2;
  const std::vector<Proto::TunnelState> sorted = Tunnel::ordered({first, second}, std::nullopt, english);
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0].slot, 1u);
  EXPECT_EQ(sorted[1].slot, 2u);
}

// A status a second brings the same tunnels with their counters moved: the
// kept order serves them without sorting anew, and anything the order
// follows (a title, a name, a group, a tunnel come or gone, the manual
// order) sorts again. Each list comes out as a fresh sort orders it.
TEST(TunnelOrder, AKeptOrderingSortsOnlyWhenWhatItFollowsChanges) {
  const std::vector<Proto::TunnelState> first = {own("wg0", "mike"), purchased("wg1", "zulu"), own("wg2", "alpha"),
                                                 own("wg3", "Alpha"), purchased("wg4", "bravo")};
  // Makes a copy of the first list with one change applied, so each step starts from the same
  // base.
  const auto with = [&](auto change) {
    std::vector<Proto::TunnelState> tunnels = first;
    change(tunnels);
    return tunnels;
  };
  struct Step {
    const char* what;
    std::vector<Proto::TunnelState> tunnels;
    Manual manual;
    bool sorts;
  };
  // A step sorts whenever the list differs from the one just before it, not from the first. That
  // is why "back as it was" and "a tunnel gone" sort again. "An empty manual order" also sorts,
  // because the step before it held a non-empty list.
  const std::vector<Step> steps = {
      {"the first list", first, std::nullopt, true},
      {"the same again", first, std::nullopt, false},
      {"only a counter moved", with([](auto& t) { t[2].slot = 7; }), std::nullopt, false},
      {"a title changed", with([](auto& t) { t[0] = own("wg0", "able"); }), std::nullopt, true},
      {"back as it was", first, std::nullopt, true},
      {"a group changed", with([](auto& t) { t[1] = own("wg1", "zulu"); }), std::nullopt, true},
      {"a tunnel come", with([](auto& t) { t.push_back(own("wg5", "echo")); }), std::nullopt, true},
      {"a tunnel gone", first, std::nullopt, true},
      {"in another place", with([](auto& t) { std::swap(t[0], t[2]); }), std::nullopt, true},
      {"a manual order", first, Manual{{"wg3", "wg0"}}, true},
      {"the same manual order", with([](auto& t) { t[4].slot = 3; }), Manual{{"wg3", "wg0"}}, false},
      {"an empty manual order", first, Manual{std::vector<std::string>{}}, true},
  };
  // One Ordering runs through every step, so it keeps state from one step to the next.
  Tunnel::Ordering ordering(english);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The count is read before the call, so the check below measures only this step's sorts.
    const std::size_t before = ordering.sorts();
    const std::vector<Proto::TunnelState> kept = ordering(step.tunnels, step.manual);
    const std::vector<Proto::TunnelState> fresh = Tunnel::ordered(step.tunnels, step.manual, english);
    EXPECT_EQ(names(kept), names(fresh));
    std::vector<std::uint32_t> keptSlots, freshSlots;
    for (const auto& tunnel : kept) keptSlots.push_back(tunnel.slot);
    for (const auto& tunnel : fresh) freshSlots.push_back(tunnel.slot);
    // A reused order must still hand back this step's tunnels. Slot values moved without a re-sort
    // must show up in the output.
    EXPECT_EQ(keptSlots, freshSlots) << "the tunnels as given, not as last sorted";
    // Exactly one sort where something the order follows changed, and none where only counters
    // moved.
    EXPECT_EQ(ordering.sorts() - before, step.sorts ? 1u : 0u);
  }
}

}  // namespace

namespace {

// The order a drop in "Edit tunnels" writes names every tunnel: it is the
// order whatever the titles say, and a kept ordering takes it without
// comparing a title. An order that leaves a tunnel out, or tunnels that
// share a name, go by the titles as before. Each comes out as the list
// ordered from scratch.
TEST(TunnelOrder, AManualOrderNamingEveryTunnelIsTakenWithoutComparingTitles) {
  // wg1 is purchased. A manual list that names every tunnel can still put own tunnels above it.
  const std::vector<Proto::TunnelState> tunnels = {own("wg0", "mike"), purchased("wg1", "zulu"), own("wg2", "alpha"),
                                                   own("wg3", "bravo")};
  // A second wg2 makes the names ambiguous, so a full manual list cannot fix the order by name
  // alone.
  std::vector<Proto::TunnelState> twins = tunnels;
  twins.push_back(own("wg2", "charlie"));
  struct Case {
    const char* what;
    const std::vector<Proto::TunnelState>& tunnels;
    std::vector<std::string> manual;
    std::vector<std::string> order;
    bool collates;
  };
  // A stray name and a repeated name do not stop a list from covering every tunnel, so no
  // collation is needed. Leaving wg1 out takes one collation to place it. The twins case leaves
  // its order empty, so only agreement with the fresh sort is checked.
  const Case cases[] = {
      {"every tunnel, own above purchased", tunnels, {"wg3", "wg0", "wg2", "wg1"}, {"wg3", "wg0", "wg2", "wg1"}, false},
      {"every tunnel, a name gone and one twice",
       tunnels,
       {"wg2", "gone", "wg1", "wg2", "wg0", "wg3"},
       {"wg2", "wg1", "wg0", "wg3"},
       false},
      {"one tunnel left out", tunnels, {"wg3", "wg0", "wg2", "gone"}, {"wg3", "wg0", "wg2", "wg1"}, true},
      {"two tunnels of one name", twins, {"wg3", "wg0", "wg2", "wg1", "wg2"}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh Ordering for each case, so both counters start at zero.
    Tunnel::Ordering ordering(english);
    const std::vector<Proto::TunnelState> fresh = Tunnel::ordered(c.tunnels, c.manual, english);
    EXPECT_EQ(names(ordering(c.tunnels, c.manual)), names(fresh));
    if (!c.order.empty()) EXPECT_EQ(names(fresh), c.order);
    EXPECT_EQ(ordering.sorts(), 1u);
    // The collation count is what shows whether titles were compared at all.
    EXPECT_EQ(ordering.collations(), c.collates ? 1u : 0u);
  }
}

}  // namespace
