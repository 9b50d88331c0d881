// The panel's head words, its column in the width given, the rows' resting
// frames, how far rows move during a drag and how far the panel scrolls to
// show a row.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tunnels/policy_panel_look.hpp"

namespace {

using namespace PolicyPanelLook;

PolicyEntry entry(std::string id, std::optional<bool> autoOn) {
  return PolicyEntry{.id = id, .label = id, .interface = id, .autoOn = autoOn};
}

TEST(PolicyPanelLook, TheHeadWords) {
  EXPECT_EQ(held(0), "0 held");
  EXPECT_EQ(held(12), "12 held");
  struct Case {
    const char* what;
    std::vector<PolicyEntry> entries;
    std::string subtitle;
  };
  const std::vector<Case> cases = {
      {"no entries", {}, unread},
      {"first auto-on unknown", {entry("wg0", std::nullopt), entry("wg1", true)}, unread},
      {"first manual", {entry("wg0", false), entry("wg1", std::nullopt)}, editable},
      {"first automatic", {entry("wg0", true)}, editable},
  };
  for (const Case& c : cases) EXPECT_EQ(subtitle(c.entries), c.subtitle) << c.what;
}

TEST(PolicyPanelLook, SortByNameNeedsAnOrderAndSomeoneToTakeIt) {
  EXPECT_TRUE(sorts(true, true));
  EXPECT_FALSE(sorts(false, true));
  EXPECT_FALSE(sorts(true, false));
  EXPECT_FALSE(sorts(false, false));
}

TEST(PolicyPanelLook, TheColumnIsPaddedAtMost560WideAndCentred) {
  struct Case {
    double width;
    Column column;
  };
  const std::vector<Case> cases = {
      {440, {20, 400}},   // narrower than the widest: padded 20 each side
      {560, {20, 520}},   // exactly the widest
      {800, {140, 520}},  // wider: the 560 column sits in the middle
      {30, {20, 0}},      // too narrow for its padding: no negative width
      {0, {20, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(column(c.width), c.column) << c.width;
}

TEST(PolicyPanelLook, RowsStand14ApartUnderTheHeadWith32Below) {
  const Placed placed = place(440, 90, {60, 120, 60});
  EXPECT_EQ(placed.head, QRectF(20, 0, 400, 90));
  ASSERT_EQ(placed.rows.size(), 3u);
  EXPECT_EQ(placed.rows[0], QRectF(20, 104, 400, 60));
  EXPECT_EQ(placed.rows[1], QRectF(20, 178, 400, 120));
  EXPECT_EQ(placed.rows[2], QRectF(20, 312, 400, 60));
  EXPECT_EQ(placed.height, 404);
  // The gap between rows is the one the drag arithmetic steps by.
  EXPECT_EQ(placed.rows[1].top() - placed.rows[0].bottom(), Reorder{}.spacing);

  const Placed empty = place(440, 90, {});
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_EQ(empty.height, 122);
}

// A view 300 tall over 0 to 1000, scrolled to 200.
TEST(PolicyPanelLook, ARowIsBroughtIntoViewMovingAsLittleAsItCan) {
  struct Case {
    const char* what;
    double top, bottom;
    double to;
  };
  const std::vector<Case> cases{
      {"shown already", 250, 400, 200},
      {"below: its bottom at the view's bottom", 600, 700, 400},
      {"above: its top at the view's top", 50, 150, 50},
      {"taller than the view: its top at the top", 600, 1000, 600},
      {"past the end: as far as the view goes", 1300, 1400, 1000},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.top, c.bottom, 200, 300, 0, 1000), c.to) << c.what;
}

TEST(PolicyPanelLook, TheBubbleRestsCentredOnThePencil) {
  const QMarginsF inset = PolicyPanelLook::inset(QPointF(500, 60), QSizeF(560, 720));
  EXPECT_DOUBLE_EQ(inset.top(), 60 - 22.4);
  EXPECT_DOUBLE_EQ(inset.right(), 560 - 500 - 22.4);
  EXPECT_EQ(inset.left(), 0);
  EXPECT_EQ(inset.bottom(), 0);
}

TEST(PolicyPanelLook, ARowsShapeIsWhatItsHeightAtRestFollows) {
  PolicyEntry plain = entry("wg0", true);
  plain.note = "10.0.0.0/8";
  const Shape base = shape(plain);
  PolicyEntry other = entry("wg7", true);
  other.label = "Office at the far end";
  other.note = "10.7.0.0/16";
  EXPECT_EQ(shape(other), base) << "the id and the words on the lines do not count";
  other.note = "";
  EXPECT_NE(shape(other), base) << "no note";
  struct Case {
    const char* what;
    std::function<void(PolicyEntry&)> change;
    bool differs;
  };
  const std::vector<Case> cases = {
      {"a longer note on its one line", [](PolicyEntry& e) { e.note = "10.0.0.0/8, 10.1.0.0/16, fd00::/64"; }, false},
      {"a note on two lines", [](PolicyEntry& e) { e.note = "a\nb"; }, true},
      {"a flag", [](PolicyEntry& e) { e.flag = "\U0001F1F3\U0001F1F1"; }, true},
      {"one exception",
       [](PolicyEntry& e) {
         e.except = {{"Home", "Home", "wifi"}};
       },
       true},
      {"a code", [](PolicyEntry& e) { e.code = [](auto) {}; }, true},
      {"manual", [](PolicyEntry& e) { e.autoOn = false; }, true},
      {"the network here", [](PolicyEntry& e) { e.here = "Home"; }, false},
  };
  for (const Case& c : cases) {
    PolicyEntry changed = plain;
    c.change(changed);
    EXPECT_EQ(shape(changed) != base, c.differs) << c.what;
  }
  // What a row does not show does not count: a manual tunnel lists no
  // exceptions, an ended one no pills and no exceptions.
  PolicyEntry manual = entry("wg0", false);
  const Shape bare = shape(manual);
  manual.except = {{"Home", "Home", "wifi"}};
  EXPECT_EQ(shape(manual), bare);
  PolicyEntry ended = plain;
  ended.ended = true;
  const Shape over = shape(ended);
  ended.except = {{"Home", "Home", "wifi"}};
  ended.code = [](auto) {};
  EXPECT_EQ(shape(ended), over);
  ended.renew = [] {};
  EXPECT_NE(shape(ended), over) << "the ended words as a button";
}

TEST(PolicyPanelLook, TheRowsBuiltAreThoseInAndNearTheView) {
  // Rows 100 high, 14 apart, from 50.
  std::vector<QRectF> frames;
  for (int i = 0; i < 100; ++i) frames.emplace_back(20, 50 + i * 114, 400, 100);
  struct Case {
    const char* what;
    double top, bottom;
    Reach reach;
  };
  const std::vector<Case> cases = {
      {"above every row", 0, 50, {0, 0}},
      {"the first row's top", 0, 51, {0, 1}},
      {"in the gap after the first", 150, 164, {1, 1}},
      {"touching the first's bottom and the second's top", 150, 165, {1, 2}},
      {"the third and fourth", 300, 400, {2, 4}},
      {"below every row", 50 + 100 * 114, 99999, {100, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(within(frames, c.top, c.bottom), c.reach) << c.what;
  // A view 600 high scrolled to 5700: the rows within half a view of it
  // are built, and kept until a view and a half away.
  EXPECT_EQ(built(frames, 5700, 600), within(frames, 5400, 6600));
  EXPECT_EQ(kept(frames, 5700, 600), within(frames, 4800, 7200));
  EXPECT_EQ(built(frames, 0, 600).first, 0u);
  EXPECT_EQ(kept(frames, 11000, 600).last, 100u);
}

}  // namespace
