// What the views follow, from the portal's keys and the user's own: each
// key as the portal gives it, the settings file's keys where present, and
// the rule that puts them together.
#include "visual/desktop_preference.hpp"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <optional>
#include <string>

namespace {

using Scheme = std::optional<ColorScheme>;
constexpr Scheme noScheme = std::nullopt;
// Both namespace names come from PortalValues itself, so the cases pass exactly the strings that
// take compares against.
constexpr const char* appearance = PortalValues::appearance;
constexpr const char* gnome = PortalValues::gnomeInterface;

TEST(PortalValues, TakesTheFollowedKeysInTheTypesThePortalGives) {
  struct Case {
    const char* space;
    const char* key;
    QVariant value;
    bool taken;
    PortalValues after;
  };
  // Appearance keys are read as unsigned numbers: a signed integer is converted, and a negative
  // one is stored as 0. enable-animations is read only as a bool, and only under the gnome
  // namespace. A value of another type, a key not followed, or a followed key under the other
  // namespace makes take return false and changes nothing.
  const Case cases[] = {
      {appearance, "reduced-motion", QVariant(1u), true, {.reducedMotion = 1u}},
      {appearance, "contrast", QVariant(1u), true, {.contrast = 1u}},
      {appearance, "color-scheme", QVariant(2u), true, {.colorScheme = 2u}},
      {appearance, "color-scheme", QVariant(0u), true, {.colorScheme = 0u}},
      {gnome, "enable-animations", QVariant(false), true, {.enableAnimations = false}},
      // Another integer type means the same number; a negative one, none
      // the portal defines, is no preference.
      {appearance, "color-scheme", QVariant(qint32(1)), true, {.colorScheme = 1u}},
      {appearance, "reduced-motion", QVariant(qint32(-1)), true, {.reducedMotion = 0u}},
      // Not these keys' types: left alone.
      {appearance, "color-scheme", QVariant(true), false, {}},
      {appearance, "contrast", QVariant(QStringLiteral("1")), false, {}},
      {gnome, "enable-animations", QVariant(0u), false, {}},
      // Keys not followed, or in another namespace.
      {appearance, "accent-color", QVariant(1u), false, {}},
      {appearance, "enable-animations", QVariant(false), false, {}},
      {gnome, "color-scheme", QVariant(1u), false, {}},
      {"org.kde.kdeglobals.General", "reduced-motion", QVariant(1u), false, {}},
  };
  // Each case starts from an empty PortalValues, so `after` is the whole struct: the one field a
  // taken key sets, or nothing at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.space) + " " + c.key);
    PortalValues values;
    EXPECT_EQ(values.take(QLatin1String(c.space), QLatin1String(c.key), c.value), c.taken);
    EXPECT_EQ(values, c.after);
  }
}

TEST(SettingsOverrides, AKeyCountsOnlyWhereTheFileHoldsIt) {
  QTemporaryDir dir;
  // The file lives in a temporary directory that goes with dir, and the same QSettings object is
  // read right after each setValue.
  QSettings file(dir.filePath("settings.conf"), QSettings::IniFormat);
  // An empty file leaves both overrides unset, which is not the same as false.
  EXPECT_EQ(SettingsOverrides::fromSettings(file), SettingsOverrides{});
  file.setValue("reduceMotion", false);
  // The fields are reduceMotion, then reduceTransparency; setting one key leaves the other unset.
  EXPECT_EQ(SettingsOverrides::fromSettings(file), (SettingsOverrides{false, std::nullopt}));
  file.setValue("reduceMotion", true);
  // A string "true" or "false", as a file edited by hand holds it, reads as the bool.
  file.setValue("reduceTransparency", "true");  // as written by hand
  EXPECT_EQ(SettingsOverrides::fromSettings(file), (SettingsOverrides{true, true}));
  file.setValue("reduceTransparency", "false");
  EXPECT_EQ(SettingsOverrides::fromSettings(file), (SettingsOverrides{true, false}));
}

TEST(DesktopPreference, TheUsersKeysWinThenThePortalsThenNothing) {
  struct Case {
    const char* what;
    PortalValues portal;
    SettingsOverrides own;
    bool reduceMotion;
    bool reduceTransparency;
    Scheme scheme;
  };
  // Motion comes from the user's key if set. Otherwise it follows the portal's reduced-motion,
  // where 1 is true and 0 or an undefined 7 is false. Failing that, enable-animations is inverted,
  // and with nothing at all it is false. A reduced-motion of 0 therefore still beats animations
  // off, so an absent key and 0 differ. Transparency comes from the user's key, else from contrast
  // 1. colorScheme 1 is dark, 2 is light, and any other value is none; the user's keys never
  // change the scheme.
  const Case cases[] = {
      {"no portal, no keys", {}, {}, false, false, noScheme},
      {"reduced motion", {.reducedMotion = 1u}, {}, true, false, noScheme},
      {"reduced motion, no preference", {.reducedMotion = 0u}, {}, false, false, noScheme},
      {"a value the portal does not define", {.reducedMotion = 7u}, {}, false, false, noScheme},
      {"animations off where reduced-motion is missing", {.enableAnimations = false}, {}, true, false, noScheme},
      {"animations on", {.enableAnimations = true}, {}, false, false, noScheme},
      // A portal that has reduced-motion says it for the desktop.
      {"reduced-motion over animations", {.reducedMotion = 0u, .enableAnimations = false}, {}, false, false, noScheme},
      {"reduced-motion over animations on", {.reducedMotion = 1u, .enableAnimations = true}, {}, true, false, noScheme},
      {"higher contrast", {.contrast = 1u}, {}, false, true, noScheme},
      {"contrast, no preference", {.contrast = 0u}, {}, false, false, noScheme},
      {"prefers dark", {.colorScheme = 1u}, {}, false, false, ColorScheme::dark},
      {"prefers light", {.colorScheme = 2u}, {}, false, false, ColorScheme::light},
      {"no scheme preference", {.colorScheme = 0u}, {}, false, false, noScheme},
      {"an unknown scheme", {.colorScheme = 3u}, {}, false, false, noScheme},
      // The user's own keys, either way, over whatever the desktop says.
      {"own keys on, no portal", {}, {true, true}, true, true, noScheme},
      {"own keys off over the desktop's",
       {.reducedMotion = 1u, .contrast = 1u, .colorScheme = 1u},
       {false, false},
       false,
       false,
       ColorScheme::dark},
      {"own motion off over animations off",
       {.enableAnimations = false},
       {false, std::nullopt},
       false,
       false,
       noScheme},
      {"own motion on, the desktop's contrast", {.contrast = 1u}, {true, std::nullopt}, true, true, noScheme},
      {"own transparency on, the desktop's motion", {.reducedMotion = 1u}, {std::nullopt, true}, true, true, noScheme},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each override replaces only its own key: own motion on with the desktop's contrast 1 gives
    // both flags true.
    const DesktopPreference got = DesktopPreference::combine(c.portal, c.own);
    EXPECT_EQ(got.access.reduceMotion, c.reduceMotion);
    EXPECT_EQ(got.access.reduceTransparency, c.reduceTransparency);
    EXPECT_EQ(got.scheme, c.scheme);
  }
}

}  // namespace
