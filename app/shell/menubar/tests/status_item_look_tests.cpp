/*
 * Tests StatusLook's pure parts: the picture built from a Drawn, what seen() reads from the
 * daemon, Mark's redraw and breathing decisions, the version line and its tone, the menu's entries
 * and where the menu opens. The Mark tests are stateful: each refresh or frameTick builds on the
 * calls before it, so their order matters. Expected colours are derived from the theme and from
 * Blocks' own blending rather than written out as values. Tunnels come from a shared helper, and
 * Seen values are built by hand through seenOf.
 */
#include "shell/menubar/status_item_look.hpp"

#include "visual/theme.hpp"
#include "tunnel_states.hpp"

#include <gtest/gtest.h>

namespace {

using Blocks::Lit;
using Blocks::RGB;
using StatusLook::Drawn;
using StatusLook::Fetch;
using StatusLook::Mark;

using menubartest::tunnel;

// Blending all the way to a colour lands on it up to rounding.
void expectNear(const RGB& got, const RGB& want) {
  EXPECT_NEAR(got.red, want.red, 1e-12);
  EXPECT_NEAR(got.green, want.green, 1e-12);
  EXPECT_NEAR(got.blue, want.blue, 1e-12);
}

// Builds a Seen the way seen() would, with anyUp set when any tile is up; the slot numbers may be
// shorter than the lit list.
StatusLook::Seen seenOf(std::vector<Lit> lit, std::vector<std::int64_t> slotNumbers = {}) {
  StatusLook::Seen s;
  s.anyUp = std::ranges::find(lit, Lit::up) != lit.end();
  s.lit = std::move(lit);
  s.slotNumbers = std::move(slotNumbers);
  return s;
}

TEST(StatusLookPicture, FirstImageIsAFullDimGrid) {
  // The first image on a light bar, with no harness and no greyscale: nothing is up, so it is
  // monochrome.
  const auto picture = StatusLook::picture(StatusLook::first(false), false, false, {});
  ASSERT_EQ(picture.tiles.size(), 9u);
  EXPECT_TRUE(picture.monochrome);
  // The seven placeholder tiles are off at 0.46; positions 7 and 8 are spares below 0.3.
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(picture.tiles[i].alpha, 0.46) << i;
  EXPECT_LT(picture.tiles[7].alpha, 0.3);
  EXPECT_LT(picture.tiles[8].alpha, 0.3);
  // The radius is the 3-grid tile side 18/3.52 times a rounding of 0.24.
  EXPECT_NEAR(picture.radius, 18 / 3.52 * 0.24, 1e-12);
  // First tile at the top left of a downward-y image.
  EXPECT_NEAR(picture.tiles[0].rect.y(), 0, 1e-12);
  EXPECT_NEAR(picture.tiles[8].rect.bottom(), 18, 1e-12);
}

TEST(StatusLookPicture, NoTunnelsDrawNothing) {
  for (bool harness : {false, true}) {
    // An empty tunnel list draws nothing, even in harness mode where the mark would be coloured.
    const auto picture = StatusLook::picture(Drawn{{}, {}, false}, harness, false, 1.0);
    EXPECT_TRUE(picture.tiles.empty());
  }
}

TEST(StatusLookPicture, ColoursFollowHarnessGreyscaleAndTheUpTiles) {
  struct Case {
    bool harness;
    bool greyscale;
    std::vector<Lit> lit;
    bool coloured;
  };
  // Colour needs an up tile or harness mode, and greyscale turns it off in either case.
  const Case cases[] = {
      {false, false, {Lit::off, Lit::associated}, false},
      {false, false, {Lit::off, Lit::up}, true},
      {false, true, {Lit::up}, false},
      {true, false, {Lit::off}, true},  // amber even with nothing up
      {true, true, {Lit::up}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusLook::coloured(c.greyscale, c.harness, c.lit), c.coloured)
        << c.harness << c.greyscale << c.lit.size();
    const auto picture = StatusLook::picture(Drawn{c.lit, {}, false}, c.harness, c.greyscale, {});
    EXPECT_EQ(picture.monochrome, !c.coloured);
  }

  // The ground is the harness colour in harness mode, else white on a dark bar and black on a
  // light one; behind is always the bar's own colour.
  const std::pair<std::pair<bool, bool>, StatusLook::Colours> colours[] = {
      {{false, false}, {Blocks::black, Blocks::barLight}},
      {{false, true}, {Blocks::white, Blocks::barDark}},
      {{true, false}, {Blocks::harness, Blocks::barLight}},
      {{true, true}, {Blocks::harness, Blocks::barDark}},
  };
  for (const auto& [in, want] : colours) {
    const auto got = StatusLook::colours(in.first, in.second);
    EXPECT_EQ(got.ground, want.ground);
    EXPECT_EQ(got.behind, want.behind);
  }
}

TEST(StatusLookPicture, UpTileTakesItsSlotColourOthersBlendIntoTheBar) {
  // Dark bar, no harness: slot 8 is palette entry 1; the rest are white
  // blended into the dark bar by their alpha.
  const auto dark = StatusLook::picture(Drawn{{Lit::off, Lit::up}, {0, 8}, true}, false, false, {});
  ASSERT_FALSE(dark.monochrome);
  expectNear(dark.tiles[1].colour, RGB::of(Theme::tunnelColours(ColorScheme::dark)[1]));
  EXPECT_EQ(dark.tiles[0].colour, Blocks::barDark.toward(Blocks::white, 0.46));
  for (const auto& t : dark.tiles) EXPECT_EQ(t.alpha, 1.0);

  // There is one slot number for two tiles; the associated tile is black blended into the light
  // bar at 0.68.
  const auto light = StatusLook::picture(Drawn{{Lit::up, Lit::associated}, {3}, false}, false, false, {});
  expectNear(light.tiles[0].colour, RGB::of(Theme::tunnelColours(ColorScheme::light)[3]));
  EXPECT_EQ(light.tiles[1].colour, Blocks::barLight.toward(Blocks::black, 0.68));

  // Harness mode: the other tiles are amber in the bar colour; an up tile
  // keeps its tunnel colour.
  const auto harness = StatusLook::picture(Drawn{{Lit::off, Lit::up}, {0, 2}, false}, true, false, {});
  EXPECT_EQ(harness.tiles[0].colour, Blocks::barLight.toward(Blocks::harness, 0.46));
  expectNear(harness.tiles[1].colour, RGB::of(Theme::tunnelColours(ColorScheme::light)[2]));
}

TEST(StatusLookPicture, MonochromeMarkIsBlackOnLightAndWhiteOnDark) {
  for (bool dark : {false, true}) {
    // Greyscale wins over harness: every tile takes the bar's ink and keeps its lit alpha.
    const auto picture = StatusLook::picture(Drawn{{Lit::up, Lit::off}, {}, dark}, true, true, {});
    ASSERT_TRUE(picture.monochrome);
    for (const auto& t : picture.tiles) EXPECT_EQ(t.colour, dark ? Blocks::white : Blocks::black);
    EXPECT_EQ(picture.tiles[0].alpha, 1.0);
    EXPECT_EQ(picture.tiles[1].alpha, 0.46);
  }
  // Breathing changes alphas, not colours.
  const auto breathing = StatusLook::picture(Drawn{{Lit::up}, {}, false}, false, true, 0.5);
  EXPECT_EQ(breathing.tiles[0].alpha, Blocks::breath(1, 0, 0.5));
}

TEST(StatusLookSeen, NothingUntilTheDaemonAnswers) {
  Proto::State state;
  state.tunnels = {tunnel("a", 4, false, true), tunnel("b", 2, true)};
  // No state means no sight, even with tunnels in hand.
  const auto none = StatusLook::seen(std::nullopt, state.tunnels);
  EXPECT_TRUE(none.lit.empty());
  EXPECT_FALSE(none.anyUp);

  const auto seen = StatusLook::seen(state, state.tunnels);
  EXPECT_EQ(seen.lit, (std::vector<Lit>{Lit::associated, Lit::up}));
  EXPECT_EQ(seen.slotNumbers, (std::vector<std::int64_t>{4, 2}));
  EXPECT_TRUE(seen.anyUp);

  // A slot at the top of the unsigned 32-bit range keeps its value in the int64 list.
  const auto big = StatusLook::seen(state, {tunnel("c", 4294967295u, false)});
  EXPECT_EQ(big.slotNumbers, (std::vector<std::int64_t>{4294967295}));
}

TEST(StatusLookMark, RedrawsOnlyWhenWhatItShowsChanges) {
  Mark mark(false);
  EXPECT_EQ(mark.drawn(), StatusLook::first(false));
  using S = Mark::Steps;

  // The first refresh always finds a different list.
  EXPECT_EQ(mark.refresh(seenOf({}), false, false, false), (S{false, false, true}));
  EXPECT_EQ(mark.refresh(seenOf({}), false, false, false), (S{}));
  EXPECT_EQ(mark.refresh(seenOf({Lit::off}, {1}), false, false, false), (S{false, false, true}));
  EXPECT_EQ(mark.refresh(seenOf({Lit::off}, {1}), false, false, false), (S{}));
  // A slot, a state or the bar's darkness each count.
  EXPECT_EQ(mark.refresh(seenOf({Lit::off}, {2}), false, false, false), (S{false, false, true}));
  EXPECT_EQ(mark.refresh(seenOf({Lit::associated}, {2}), false, false, false), (S{false, false, true}));
  EXPECT_EQ(mark.refresh(seenOf({Lit::associated}, {2}), false, false, true), (S{false, false, true}));
  EXPECT_TRUE(mark.drawn().dark);
}

TEST(StatusLookMark, BreathesOnlyWhileShowingWithATunnelUpAndMotionAllowed) {
  struct Case {
    bool showing;
    bool up;
    bool stillness;
    bool breathes;
  };
  // The mark breathes only while showing, with a tunnel up and stillness off; any one of these
  // missing keeps it still.
  const Case cases[] = {
      {true, true, false, true}, {false, true, false, false}, {true, false, false, false},
      {true, true, true, false}, {false, false, true, false},
  };
  for (const auto& c : cases) {
    Mark mark(false);
    const auto steps = mark.refresh(seenOf({c.up ? Lit::up : Lit::off}), c.showing, c.stillness, false);
    EXPECT_EQ(steps.startBreathing, c.breathes);
    EXPECT_EQ(mark.breathing(), c.breathes);
    EXPECT_EQ(mark.blink().has_value(), c.breathes);
  }
}

TEST(StatusLookMark, BreathingCountsFramesAndStopsBackAtRest) {
  Mark mark(false);
  const auto up = seenOf({Lit::up});
  // Before breathing starts, frameTick reports nothing to paint and leaves the clock alone.
  EXPECT_FALSE(mark.frameTick());  // no timer: nothing to draw
  ASSERT_TRUE(mark.refresh(up, true, false, false).startBreathing);
  EXPECT_EQ(mark.blink(), 0.0);

  // 45 frames are nominally 1.5 s; the expected value repeats the same 45 floating-point additions
  // so EXPECT_EQ can compare exactly.
  for (int i = 0; i < 45; ++i) EXPECT_TRUE(mark.frameTick());
  double want = 0;
  for (int i = 0; i < 45; ++i) want += 1.0 / 30;
  EXPECT_EQ(mark.blinkAt(), want);

  // A refresh while breathing neither restarts it nor redraws.
  EXPECT_EQ(mark.refresh(up, true, false, false), Mark::Steps{});
  EXPECT_EQ(mark.blinkAt(), want);

  // The window closes: the timer stops, the time resets, the still image.
  EXPECT_EQ(mark.refresh(up, false, false, false), (Mark::Steps{false, true, true}));
  EXPECT_EQ(mark.blinkAt(), 0);
  EXPECT_FALSE(mark.blink());
  EXPECT_FALSE(mark.frameTick());

  // It opens again: breathing starts from 0.
  EXPECT_TRUE(mark.refresh(up, true, false, false).startBreathing);
  EXPECT_EQ(mark.blink(), 0.0);
  // The last tunnel goes down.
  EXPECT_EQ(mark.refresh(seenOf({Lit::off}), true, false, false), (Mark::Steps{false, true, true}));
}

// A VersionIn with only this app's version set; the other fields default to absent.
StatusLook::VersionIn version(std::string v) {
  StatusLook::VersionIn in;
  in.version = std::move(v);
  return in;
}

TEST(StatusLookVersion, LinesAndMarks) {
  {
    auto in = version("1.2");
    in.newer = "1.3";
    // downloading(1) is the first attempt; a running download cannot start another, so the line is
    // not downloadable.
    in.fetch = Fetch::downloading(1);
    const auto facts = StatusLook::versionFacts(in);
    EXPECT_EQ(facts.title, "Version 1.2 — 1.3 is available; downloading…");
    EXPECT_EQ(facts.mark, "icloud.and.arrow.down");
    EXPECT_FALSE(facts.downloadable);  // a download is under way: choosing copies
    EXPECT_EQ(StatusLook::tone(facts.mark), StatusLook::Tone::accent);
  }
  {
    auto in = version("1.2");
    // Shipped 1.2 against a reported 1.1 marks the daemon stale, with the warning mark.
    in.wanted = "1.2";
    in.daemonVersion = "1.1";
    const auto facts = StatusLook::versionFacts(in);
    EXPECT_EQ(facts.title, "Version 1.2 — daemon 1.1 still running");
    EXPECT_EQ(facts.mark, "exclamationmark.triangle");
    EXPECT_FALSE(facts.downloadable);
    EXPECT_EQ(StatusLook::tone(facts.mark), StatusLook::Tone::warn);
  }
  {
    // Everything at once, in order.
    auto in = version("1.2");
    in.newer = "2.0";
    in.wanted = "1.2";
    in.daemonVersion = "1.0";
    // A failed fetch allows a new start, so with a newer version the line is downloadable; the
    // newer version's mark outranks the stale warning.
    in.fetch = Fetch::failed("the disk is full");
    const auto facts = StatusLook::versionFacts(in);
    EXPECT_EQ(facts.title,
              "Version 1.2 — 2.0 is available; daemon 1.0 still running; download failed: the disk is full");
    EXPECT_EQ(facts.mark, "icloud.and.arrow.down");
    EXPECT_TRUE(facts.downloadable);
  }
  {
    // An empty version reads as "?", and a read manifest with nothing else to report gets the
    // check mark.
    auto in = version("");
    in.manifestKnown = true;
    const auto facts = StatusLook::versionFacts(in);
    EXPECT_EQ(facts.title, "Version ?");
    EXPECT_EQ(facts.mark, "checkmark.circle");
    EXPECT_EQ(StatusLook::tone(facts.mark), StatusLook::Tone::go);
  }
  {
    // Without a shipped daemon version, or before the daemon answers, or
    // when the versions agree, the daemon is never called stale.
    for (auto [wanted, reported] :
         {std::pair<std::optional<std::string>, std::optional<std::string>>{std::nullopt, "1.1"},
          {"", "1.1"},
          {"1.2", std::nullopt},
          {"1.2", "1.2"}}) {
      // An empty shipped version counts the same as none at all.
      auto in = version("1.2");
      in.wanted = wanted;
      in.daemonVersion = reported;
      const auto facts = StatusLook::versionFacts(in);
      EXPECT_EQ(facts.title, "Version 1.2");
      EXPECT_FALSE(facts.mark);
      EXPECT_EQ(StatusLook::tone(facts.mark), StatusLook::Tone::label);
    }
  }
}

TEST(StatusLookVersion, DownloadStates) {
  struct Case {
    Fetch fetch;
    const char* part;
    bool canStart;
  };
  // Each download state's text and whether a new download may start; idle adds nothing to the
  // title.
  const Case cases[] = {
      {Fetch::of(Fetch::Kind::idle), nullptr, true},
      {Fetch::downloading(1), "downloading…", false},
      {Fetch::downloading(2), "downloading again…", false},
      {Fetch::of(Fetch::Kind::opened), "image opened", true},
      {Fetch::failed("no network"), "download failed: no network", true},
      {Fetch::of(Fetch::Kind::verifying), "verifying…", false},
      {Fetch::of(Fetch::Kind::preparing), "checking the new app…", false},
      {Fetch::of(Fetch::Kind::ready), "ready to install", true},
  };
  for (const auto& c : cases) {
    auto in = version("1.2");
    in.fetch = c.fetch;
    EXPECT_EQ(StatusLook::versionFacts(in).title, c.part ? std::string("Version 1.2 — ") + c.part : "Version 1.2");
    EXPECT_EQ(c.fetch.canStart(), c.canStart);
    // Once newer is set, downloadable follows canStart exactly.
    in.newer = "1.3";
    EXPECT_EQ(StatusLook::versionFacts(in).downloadable, c.canStart);
  }
}

TEST(StatusLookMenu, EntriesInOrder) {
  using K = StatusLook::Entry::Kind;
  // The entries are fixed; only the version line's title comes from the facts, and its mark and
  // downloadable flag do not change the list.
  const auto entries = StatusLook::menu({"Version 1.2", std::nullopt, false});
  const std::vector<StatusLook::Entry> want = {
      {K::checkForUpdates, "Check for Updates…", ""},
      {K::settings, "Settings…", ","},
      {K::separator, "", ""},
      {K::quit, "Quit Bramblecot", "q"},
      {K::separator, "", ""},
      {K::version, "Version 1.2", ""},
  };
  EXPECT_EQ(entries, want);
}

TEST(StatusLookMenu, OpensUnderTheIconAboveItAtTheBottomOrAtThePointer) {
  // A 1000×800 screen at the origin, a menu of 180×150 and a pointer near the top.
  const QRect screen(0, 0, 1000, 800);
  const QSize menu(180, 150);
  const QPoint pointer(500, 12);
  struct Case {
    const char* name;
    QRect icon;
    QSize menu;
    QPoint want;
  };
  // Worked cases: an icon at y 626 of height 24 puts the top at 650, and 650 + 150 = 800 fits
  // exactly. At 627 the menu would end at 801, so it goes to 627 − 150 = 477. At 776 it goes to
  // 626. A 790-tall menu fits neither way and stays under the icon at 124. An empty or zero-size
  // rect uses the pointer.
  const Case cases[] = {
      {"top bar", QRect(480, 0, 24, 24), menu, QPoint(480, 24)},
      {"room below to the pixel", QRect(480, 626, 24, 24), menu, QPoint(480, 650)},
      {"bottom bar", QRect(480, 776, 24, 24), menu, QPoint(480, 626)},
      {"one pixel short below", QRect(480, 627, 24, 24), menu, QPoint(480, 477)},
      {"no room either way stays below", QRect(480, 100, 24, 24), QSize(180, 790), QPoint(480, 124)},
      {"no geometry", QRect(), menu, pointer},
      {"a point, not an area", QRect(480, 0, 0, 0), menu, pointer},
  };
  // On a second monitor spanning y −800 to 0, an icon at y −30 would overflow below (−6 + 150 >
  // 0), so the menu opens above it at −30 − 150 = −180.
  for (const auto& c : cases) EXPECT_EQ(StatusLook::menuAt(c.icon, pointer, c.menu, screen), c.want) << c.name;
  // A screen that does not start at the origin (a second monitor above).
  EXPECT_EQ(StatusLook::menuAt(QRect(480, -30, 24, 24), pointer, menu, QRect(0, -800, 1000, 800)), QPoint(480, -180));
}

}  // namespace
