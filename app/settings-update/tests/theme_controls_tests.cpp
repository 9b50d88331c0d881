// The theme picker, the cycle and the promotional-alerts section on the
// offscreen platform, over an in-memory settings store and a stepped clock.

#include "settings-update/theme_controls.hpp"

#include "visual/testing/test_application.hpp"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh fixture: an in-memory store that counts writes, and a timeline moved only
// by advance().
class ThemeControls : public ::testing::Test {
 protected:
  void SetUp() override { looptest::testApp(); }
  MemoryDefaults defaults;
  Motion::SteppedTimeline timeline;

  // Clicks at the centre, which lies inside the cycle button's circle.
  static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
  // Reads through ThemeChoices::read, so nothing stored reads as system.
  ThemeChoice stored() const { return ThemeChoices::read(defaults.text(ThemeChoices::key)); }
  // Lists every tile marked selected, so a test can check that exactly one is.
  static std::vector<ThemeChoice> selected(const ThemePicker& picker) {
    std::vector<ThemeChoice> out;
    for (const ThemeChoice choice : ThemeChoices::all)
      if (picker.tile(choice)->selected()) out.push_back(choice);
    return out;
  }
};

TEST_F(ThemeControls, TwoPickersAndTheCycleFollowOneWrite) {
  ThemePicker first(defaults, ThemeChoices::desktopSymbol, nullptr, timeline);
  ThemePicker second(defaults, ThemeChoices::desktopSymbol, nullptr, timeline);
  ThemeCycleButton cycle(defaults, ThemeChoices::desktopSymbol, nullptr, timeline);
  EXPECT_EQ(selected(first), std::vector<ThemeChoice>{ThemeChoice::system}) << "nothing stored reads as system";
  EXPECT_EQ(cycle.symbol(), "desktopcomputer");
  EXPECT_EQ(cycle.accessibleName(), "Theme: System");
  // The description names next(): System switches to Light, and after dark is written, Dark
  // switches to System.
  EXPECT_EQ(cycle.accessibleDescription(), "Switches to Light");

  // A plain write to the store, not a control, updates both pickers and the cycle.
  defaults.setText(ThemeChoices::key, "dark");
  EXPECT_EQ(selected(first), std::vector<ThemeChoice>{ThemeChoice::dark});
  EXPECT_EQ(selected(second), std::vector<ThemeChoice>{ThemeChoice::dark});
  EXPECT_EQ(cycle.symbol(), "moon");
  EXPECT_EQ(cycle.accessibleName(), "Theme: Dark");
  EXPECT_EQ(cycle.accessibleDescription(), "Switches to System");

  // A click on one picker reaches the other only through the store.
  click(second.tile(ThemeChoice::light));
  EXPECT_EQ(stored(), ThemeChoice::light);
  EXPECT_EQ(selected(first), std::vector<ThemeChoice>{ThemeChoice::light});
  EXPECT_EQ(cycle.symbol(), "sun.max");
  // The selected tile reads as checked; a click never checks a tile itself.
  EXPECT_TRUE(first.tile(ThemeChoice::light)->isChecked());
  EXPECT_FALSE(first.tile(ThemeChoice::dark)->isChecked());
}

TEST_F(ThemeControls, TheCycleStepsThroughTheChoicesInItsCircle) {
  ThemeCycleButton cycle(defaults, ThemeChoices::desktopSymbol, nullptr, timeline);
  EXPECT_EQ(cycle.size(), QSize(34, 34));
  // From nothing stored, four clicks go light, dark, system and light again.
  for (const ThemeChoice want : {ThemeChoice::light, ThemeChoice::dark, ThemeChoice::system, ThemeChoice::light}) {
    click(&cycle);
    EXPECT_EQ(stored(), want);
  }
  QTest::mouseClick(&cycle, Qt::LeftButton, {}, QPoint(1, 1));  // a corner outside the circle
  // The corner click stored nothing, so light remains.
  EXPECT_EQ(stored(), ThemeChoice::light);
}

TEST_F(ThemeControls, PickingTheSelectedTileStoresAgainAndNothingChanges) {
  defaults.setText(ThemeChoices::key, "dark");
  ThemePicker picker(defaults, ThemeChoices::desktopSymbol, nullptr, timeline);
  // The dark scheme is shown, so choosing dark again changes nothing shown and does not ease.
  picker.setScheme(ColorScheme::dark);
  const int writes = defaults.writes;
  const double level = picker.tile(ThemeChoice::dark)->level();
  click(picker.tile(ThemeChoice::dark));
  // A repeated value is still a write to the store.
  EXPECT_EQ(defaults.writes, writes + 1) << "stored again";
  EXPECT_EQ(stored(), ThemeChoice::dark);
  EXPECT_EQ(selected(picker), std::vector<ThemeChoice>{ThemeChoice::dark});
  EXPECT_EQ(picker.tile(ThemeChoice::dark)->level(), level);
  EXPECT_EQ(picker.tile(ThemeChoice::light)->level(), 0);
}

// A choice that changes the shown scheme eases every follower over 0.18 s;
// one that does not changes at once.
TEST_F(ThemeControls, AChoiceEasesOnlyWhenTheShownSchemeWouldChange) {
  ThemePicker shown(defaults, ThemeChoices::desktopSymbol, nullptr, timeline);
  ThemePicker other(defaults, ThemeChoices::desktopSymbol, nullptr, timeline);
  shown.setScheme(ColorScheme::light);
  defaults.setText(ThemeChoices::key, "light");

  // light is stored first so dark is a change; the easing lasts 0.18 s, so at 0.09 s both pickers,
  // not only the clicked one, are midway.
  click(shown.tile(ThemeChoice::dark));  // light shown, dark chosen: eased
  timeline.advance(0.09);
  for (const ThemePicker* picker : {&shown, &other}) {
    const double level = picker->tile(ThemeChoice::dark)->level();
    EXPECT_GT(level, 0.3);
    EXPECT_LT(level, 0.99);
  }
  // 0.19 s in total is past 0.18 s, so the level is full.
  timeline.advance(0.1);
  EXPECT_EQ(other.tile(ThemeChoice::dark)->level(), 1);

  shown.setScheme(ColorScheme::dark);
  click(shown.tile(ThemeChoice::dark));
  click(shown.tile(ThemeChoice::light));  // dark shown, light chosen: eased
  // Right after the click the eased level has barely moved.
  EXPECT_LT(shown.tile(ThemeChoice::light)->level(), 0.01);
  timeline.advance(0.2);

  shown.setScheme(ColorScheme::light);
  click(shown.tile(ThemeChoice::light));
  click(shown.tile(ThemeChoice::light));        // light shown, light chosen: at once
  defaults.setText(ThemeChoices::key, "dark");  // a plain write (no control): at once
  // With no advance since the writes, full and zero levels show they took effect at once.
  EXPECT_EQ(other.tile(ThemeChoice::dark)->level(), 1);
  EXPECT_EQ(other.tile(ThemeChoice::light)->level(), 0);
}

TEST_F(ThemeControls, PromotionalAlertsStartOffAndLightTheCardOnlyWhileOn) {
  // WA_DontShowOnScreen lets show() lay out and show the widget without a window on screen.
  PromotionalAlerts promos(defaults, nullptr, timeline);
  promos.resize(420, 100);
  promos.setAttribute(Qt::WA_DontShowOnScreen);
  promos.show();
  // Nothing stored reads as off, with the card unlit.
  EXPECT_FALSE(promos.toggle()->on());
  EXPECT_FALSE(promos.card()->look().lit);
  EXPECT_FALSE(defaults.holds(ThemeChoices::promotionalAlertsKey)) << "showing stores nothing";

  click(promos.toggle());
  EXPECT_EQ(defaults.boolean(ThemeChoices::promotionalAlertsKey), true);
  EXPECT_TRUE(promos.toggle()->on());
  EXPECT_TRUE(promos.card()->look().lit);

  defaults.setBoolean(ThemeChoices::promotionalAlertsKey, false);  // written elsewhere
  // The toggle and card follow a write made without them.
  EXPECT_FALSE(promos.toggle()->on());
  EXPECT_FALSE(promos.card()->look().lit);
}

}  // namespace
