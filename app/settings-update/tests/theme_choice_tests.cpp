// The appearance choice's values and rules, and the settings store telling
// its followers of every write.

#include "settings-update/theme_choice.hpp"
#include "defaults/defaults.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using ThemeChoices::read;

// Reading is exact: a different case, a trailing space or an unknown word all fall back to system,
// as does an absent or empty value; every raw value then reads back as its own choice.
TEST(ThemeChoice, OnlyTheExactRawValuesReadAsThemselves) {
  struct Case {
    std::optional<std::string> stored;
    ThemeChoice reads;
  };
  const Case cases[] = {
      {std::nullopt, ThemeChoice::system}, {"system", ThemeChoice::system}, {"light", ThemeChoice::light},
      {"dark", ThemeChoice::dark},         {"Dark", ThemeChoice::system},   {"System", ThemeChoice::system},
      {"LIGHT", ThemeChoice::system},      {"", ThemeChoice::system},       {"dark ", ThemeChoice::system},
      {"moon", ThemeChoice::system},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.stored), c.reads) << (c.stored ? *c.stored : "(absent)");
  for (const ThemeChoice choice : ThemeChoices::all)
    EXPECT_EQ(read(std::string(ThemeChoices::raw(choice))), choice) << "raw values read back";
}

// The order is fixed at system, light, dark; only system shows the device symbol passed in, and
// dark() gives nullopt for system, which follows the application, false for light and true for
// dark.
TEST(ThemeChoice, CasesInOrderWithTitlesSymbolsAndSchemes) {
  ASSERT_EQ(ThemeChoices::all.size(), 3u);
  EXPECT_EQ(ThemeChoices::all[0], ThemeChoice::system);
  EXPECT_EQ(ThemeChoices::all[1], ThemeChoice::light);
  EXPECT_EQ(ThemeChoices::all[2], ThemeChoice::dark);
  EXPECT_EQ(ThemeChoices::title(ThemeChoice::system), "System");
  EXPECT_EQ(ThemeChoices::title(ThemeChoice::light), "Light");
  EXPECT_EQ(ThemeChoices::title(ThemeChoice::dark), "Dark");
  // The device symbol is the system choice's alone.
  for (const char* device : {"desktopcomputer", "laptopcomputer"}) {
    EXPECT_EQ(ThemeChoices::symbol(ThemeChoice::system, device), device);
    EXPECT_EQ(ThemeChoices::symbol(ThemeChoice::light, device), "sun.max");
    EXPECT_EQ(ThemeChoices::symbol(ThemeChoice::dark, device), "moon");
  }
  EXPECT_EQ(ThemeChoices::dark(ThemeChoice::system), std::nullopt);
  EXPECT_EQ(ThemeChoices::dark(ThemeChoice::light), false);
  EXPECT_EQ(ThemeChoices::dark(ThemeChoice::dark), true);
}

// next steps through all in order and wraps from dark to system.
TEST(ThemeChoice, CycleWrapsSystemLightDark) {
  EXPECT_EQ(ThemeChoices::next(ThemeChoice::system), ThemeChoice::light);
  EXPECT_EQ(ThemeChoices::next(ThemeChoice::light), ThemeChoice::dark);
  EXPECT_EQ(ThemeChoices::next(ThemeChoice::dark), ThemeChoice::system);
}

// A choice eases only when the scheme it would show differs from the one
// shown; system shows the application's current appearance.
TEST(ThemeChoice, EasesOnlyWhenTheShownSchemeWouldChange) {
  struct Case {
    ThemeChoice target;
    bool showsDark;
    bool appearsDark;
    bool eases;
  };
  // showsDark is the scheme now shown, appearsDark the application's own appearance, which system
  // would show. Traced: system with dark shown and a light appearance would show light, so it
  // eases; light with light shown does not.
  const Case cases[] = {
      {ThemeChoice::light, true, true, true},     {ThemeChoice::light, false, true, false},
      {ThemeChoice::dark, false, false, true},    {ThemeChoice::dark, true, false, false},
      {ThemeChoice::system, false, false, false}, {ThemeChoice::system, true, true, false},
      {ThemeChoice::system, true, false, true},   {ThemeChoice::system, false, true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ThemeChoices::eases(c.target, c.showsDark, c.appearsDark), c.eases)
        << ThemeChoices::raw(c.target) << " shown dark " << c.showsDark << " appears dark " << c.appearsDark;
}

TEST(ThemeChoice, EasedWriteMarksOnlyTheWritesInsideIt) {
  EXPECT_FALSE(ThemeChoices::EasedWrite::active());
  {
    // EasedWrite nests: the innermost one decides active(), and leaving it restores the outer's
    // mark.
    ThemeChoices::EasedWrite outer(true);
    EXPECT_TRUE(ThemeChoices::EasedWrite::active());
    {
      ThemeChoices::EasedWrite inner(false);
      EXPECT_FALSE(ThemeChoices::EasedWrite::active());
    }
    EXPECT_TRUE(ThemeChoices::EasedWrite::active());
  }
  EXPECT_FALSE(ThemeChoices::EasedWrite::active());
}

TEST(DefaultsObservers, EveryWriteOfTheKeyIsToldToEachFollower) {
  MemoryDefaults defaults;
  std::vector<std::string> told;
  // Follower a reads the store while being told, so its entry shows the value just written.
  auto a = defaults.watch("theme", [&] { told.push_back("a:" + defaults.text("theme").value_or("-")); });
  auto b = defaults.watch("theme", [&] { told.push_back("b"); });
  auto promos = defaults.watch("promotionalAlerts", [&] { told.push_back("promos"); });

  defaults.setText("theme", "dark");
  defaults.setText("theme", "dark");  // the same value again is a write too
  defaults.setBoolean("promotionalAlerts", true);
  defaults.setText("other", "x");
  defaults.remove("theme");
  // Traced: each write to theme tells a then b in watch order, the repeat included;
  // promotionalAlerts tells only its own follower; other tells no one; remove tells both, with a
  // reading no text.
  EXPECT_EQ(told, (std::vector<std::string>{"a:dark", "b", "a:dark", "b", "promos", "a:-", "b"}));

  told.clear();
  // A dropped watch and a watch destroyed at scope end both stop telling, so only b hears light.
  a.drop();
  {
    // A follower whose watch goes with it (a widget closing) hears no more.
    auto passing = defaults.watch("theme", [&] { told.push_back("passing"); });
  }
  defaults.setText("theme", "light");
  EXPECT_EQ(told, (std::vector<std::string>{"b"}));
}

TEST(DefaultsObservers, AFollowerMayLeaveOrSendOthersAwayWhileBeingTold) {
  MemoryDefaults defaults;
  int first = 0, second = 0;
  Observers<>::Watch firstWatch, secondWatch;
  // first drops itself and second during the first write; second, later in the same telling, is
  // skipped, and the second write tells no one.
  firstWatch = defaults.watch("theme", [&] {
    ++first;
    firstWatch.drop();
    secondWatch.drop();
  });
  secondWatch = defaults.watch("theme", [&] { ++second; });
  defaults.setText("theme", "dark");
  defaults.setText("theme", "light");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0) << "sent away before its turn";
}

// A watch may be dropped after its store is destroyed; the store's earlier write was still told
// once.
TEST(DefaultsObservers, AWatchMayOutliveTheStore) {
  auto defaults = std::make_unique<MemoryDefaults>();
  int told = 0;
  auto watch = defaults->watch("theme", [&] { ++told; });
  defaults->setText("theme", "dark");
  defaults.reset();
  watch.drop();  // and its going later touches nothing of the store
  EXPECT_EQ(told, 1);
}

}  // namespace
