// Where a scrolled view's edges fall at rest: between items, never through
// one, and as much as can be of what the user asked to see.

#include "visual/fold.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Fold::Span;

// A sheet's column as the code sheet lays it out: a title, words, the code
// with its id, the "OR" rule and the copy card, 16 apart.
const std::vector<Span> codeSheet{{24, 82}, {98, 175}, {191, 451}, {463, 480}, {496, 514}, {530, 600}};

TEST(Fold, AnEdgeCutsWhatItRunsThroughButNotWhatItTouches) {
  const std::vector<Span> items{{10, 20}, {30, 40}};
  struct Case {
    double edge;
    bool cuts;
  };
  const Case cases[] = {{5, false}, {10, false}, {15, true}, {20, false}, {25, false}, {39.5, true}, {40, false}};
  for (const Case& each : cases) EXPECT_EQ(Fold::cuts(items, each.edge), each.cuts) << each.edge;
  EXPECT_FALSE(Fold::cuts({}, 15));
  // A card's bottom end holds off the view's top edge only.
  const std::vector<Span> end{{100, 115, Fold::Edges::top}};
  EXPECT_TRUE(Fold::cuts(end, 110, Fold::Edges::top));
  EXPECT_FALSE(Fold::cuts(end, 110, Fold::Edges::bottom));
  EXPECT_TRUE(Fold::cuts(end, 110)) << "either edge";
}

TEST(Fold, AViewsLowerEdgeFallsInTheSpaceAboveWhatItWouldCut) {
  struct Case {
    const char* what;
    std::vector<Span> items;
    double top, most, fall;
  };
  const Case cases[] = {
      {"it cuts nothing: all the room", codeSheet, 0, 488, 488},
      {"through the rule: above it, in the middle of the space", codeSheet, 0, 504, 488},
      {"through the card: between the rule and it", codeSheet, 0, 560, 522},
      {"scrolled, through the rule", codeSheet, 100, 404, 388},
      {"past everything", codeSheet, 0, 700, 700},
      {"one item fills the view: nothing better than all the room", {{0, 1000}}, 0, 588, 588},
      {"the item cut begins at the view's top", {{20, 30}, {100, 900}}, 100, 300, 300},
      {"the first item cut, nothing above it to show", {{50, 900}}, 0, 300, 300},
      {"the item above it ends above the view", {{0, 80}, {120, 900}}, 100, 300, 300},
      {"overlapping items count as one", {{0, 6}, {10, 60}, {40, 120}, {140, 160}}, 0, 100, 8},
      {"spans given out of order", {{530, 600}, {24, 82}, {191, 451}, {98, 175}}, 0, 560, 490.5},
  };
  for (const Case& each : cases) EXPECT_DOUBLE_EQ(Fold::fall(each.items, each.top, each.most), each.fall) << each.what;
}

TEST(Fold, BringingAPartIntoSightKeepsBothEdgesBetweenItems) {
  // A list's rows of two lines each, 40 tall with 10 between, and a part
  // opened under the third row.
  std::vector<Span> rows;
  for (int i = 0; i < 12; ++i) rows.push_back({10 + 50.0 * i, 50 + 50.0 * i});
  struct Case {
    const char* what;
    std::vector<Span> items;
    Span want;
    double current, view, highest, to;
  };
  const Case cases[] = {
      {"already in sight: no move", rows, {110, 150}, 0, 300, 310, 0},
      {"below: up to its bottom", rows, {410, 450}, 0, 300, 310, 150},
      {"above: down to its top", rows, {60, 100}, 200, 300, 310, 60},
      {"the plain move would cut a row: the nearest offset that cuts none", rows, {405, 445}, 0, 300, 310, 150},
      {"no further than the content's end", rows, {560, 600}, 0, 300, 250, 250},
      {"taller than the view: as much as fits, both edges clear",
       {{0, 28}, {38, 398}, {408, 428}, {438, 508}},
       {0, 508},
       0,
       482,
       600,
       28},
      {"rows that touch: both edges between two of them, showing most",
       {{0, 25}, {25, 50}, {50, 75}, {75, 100}, {100, 125}, {125, 150}, {150, 175}, {175, 200}},
       {40, 140},
       0,
       100,
       100,
       50},
      {"no offset keeps both clear: the plain one", {{0, 1000}}, {100, 200}, 0, 300, 700, 0},
  };
  // A row's header, and opened under it an editor longer than the view:
  // switches that touch, two boxes, then more rows.
  std::vector<Span> editor{{0, 40}};
  for (int i = 0; i < 8; ++i) editor.push_back({50 + 30.0 * i, 80 + 30.0 * i});
  editor.push_back({300, 420});
  editor.push_back({430, 550});
  for (int i = 0; i < 9; ++i) editor.push_back({560 + 50.0 * i, 600 + 50.0 * i});
  EXPECT_DOUBLE_EQ(Fold::scrollTo(editor, {50, 1000}, 0, 300, 0, 1000), 0)
      << "of a part longer than the view its beginning shows, not a clean fold further in";
  for (const Case& each : cases)
    EXPECT_DOUBLE_EQ(Fold::scrollTo(each.items, each.want, each.current, each.view, 0, each.highest), each.to)
        << each.what;
}

TEST(Fold, ARefusalShowsWholeWithTheSaveUnderItBeforeWhatLiesAbove) {
  // A row in edit: its name and pills, the side picker, the editor, then
  // the refusal card that came in over Save… and the row of Save…, the
  // two held whole together; then the next row. The view, 600 tall, was
  // left with Save… just above its edge, which the card pushed past it.
  const std::vector<Span> row{{0, 36}, {48, 72}, {88, 118}, {128, 488}, {500, 548}, {560, 604}, {500, 604}, {640, 700}};
  const Span refused{500, 604, Fold::Edges::both, true};
  EXPECT_DOUBLE_EQ(Fold::scrollTo(row, refused, 0, 600, 0, 800), 36) << "down past the name, which shows both";
  // An editor fitted no shorter than its least, so tall that no offset
  // shows the card and Save… with both edges between items (the next
  // row's editor runs on past the view): they show whole, the view's top
  // edge through the editor above them.
  const std::vector<Span> tall{{0, 30}, {40, 560}, {572, 620}, {632, 676}, {572, 676}, {700, 740}, {750, 1300}};
  const Span card{572, 676, Fold::Edges::both, true};
  EXPECT_DOUBLE_EQ(Fold::scrollTo(tall, card, 0, 600, 0, 1000), 76);
  EXPECT_NE(Fold::scrollTo(tall, {572, 676}, 0, 600, 0, 1000), 76)
      << "not held whole, a part gives way to edges that cut nothing";
}

TEST(Fold, AViewOfAtMostSomeHeightShowsAPartWithItsTopEdgeBetweenItems) {
  // A column that ends at 848: a card at 88-185 and the buttons at its end.
  const std::vector<Span> column{{0, 25},    {45, 75},   {88, 185},  {200, 214}, {228, 290},
                                 {305, 319}, {330, 720}, {738, 782}, {802, 848}};
  struct Case {
    const char* what;
    Span want;
    double most;
    std::optional<double> top;
  };
  const Case cases[] = {
      {"in sight from the top", {228, 290}, 721, 0.0},
      {"the end: the view reaches it from under the card, shorter than it may be", {738, 848}, 721, 185.0},
      {"room for all from above the card: as high as reaches the end", {738, 848}, 770, 78.0},
      {"taller than the view may be", {0, 848}, 721, std::nullopt},
      {"no view from above the part's top reaches its end", {100, 848}, 600, std::nullopt},
  };
  for (const Case& each : cases) EXPECT_EQ(Fold::showing(column, each.want, each.most, 848), each.top) << each.what;
}

TEST(Fold, ACardsEndsGoWithItsRowsAtTheEdgeTheyWouldBeLeftAloneAt) {
  // A card from 100 to 300: its rows at 114-170 and 180-286, its rounded
  // top end and padding reaching a pixel into the first row, its bottom end
  // into the last; then another card's top row from 320.
  const std::vector<Span> cards{{100, 115, Fold::Edges::bottom}, {114, 170}, {180, 286}, {285, 300, Fold::Edges::top},
                                {320, 335, Fold::Edges::bottom}, {334, 390}};
  // The view's bottom edge may lie in the card's bottom padding, under its
  // whole last row; short of the next card's top end, it stops in the
  // middle of the space between the two cards, not in the padding.
  EXPECT_DOUBLE_EQ(Fold::fall(cards, 0, 292), 292);
  EXPECT_DOUBLE_EQ(Fold::fall(cards, 0, 325), 310);
  // Its top edge does not leave the card's bottom end alone above the rows
  // below: brought to the next card, it moves to the space past the end.
  EXPECT_DOUBLE_EQ(Fold::scrollTo(cards, {320, 390}, 0, 200, 0, 400), 300);
}

}  // namespace

// A view left with its top edge through a row comes back to rest with that
// row whole: up to its top, or past it where its top lies above the start.
TEST(Fold, AViewsTopEdgeComesToRestAboveWhatItCuts) {
  const std::vector<Span> items{{0, 30}, {34, 64}, {68, 98}, {100, 120, Fold::Edges::bottom}};
  struct Case {
    double at, lowest, highest, rests;
  };
  const Case cases[] = {
      {32, 0, 500, 32},    // between rows: stays
      {50, 0, 500, 34},    // through a row: up to its top
      {50, 40, 500, 64},   // its top out of reach: down past it
      {110, 0, 500, 110},  // a card's top end holds off the lower edge only
      {90, 0, 80, 68},     // kept within reach
      {300, 0, 200, 200},
  };
  for (const Case& each : cases)
    EXPECT_EQ(Fold::clearTop(items, each.at, each.lowest, each.highest), each.rests) << each.at;
}
