#pragma once
// What the views follow of the desktop's settings, and of the user's own
// keys that override them: Reduce Motion, Reduce Transparency and the
// colour scheme the System theme wears. Plain values and the rule that
// combines them; the reader that fills them in is AccessSettings.

#include "visual/animation.hpp"
#include "visual/theme.hpp"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

// The keys of the freedesktop settings portal (org.freedesktop.portal.Settings)
// that the views follow, each as the portal last gave it. A key is absent
// where the portal does not offer it, and every key is absent without a
// portal.
struct PortalValues {
  static constexpr const char* appearance = "org.freedesktop.appearance";
  // GNOME's interface settings, which its portals pass on as they are.
  static constexpr const char* gnomeInterface = "org.gnome.desktop.interface";

  std::optional<std::uint32_t> reducedMotion = std::nullopt;  // appearance "reduced-motion": 1 reduce, 0 none
  std::optional<bool> enableAnimations = std::nullopt;        // GNOME's "enable-animations": false reduce
  std::optional<std::uint32_t> contrast = std::nullopt;       // appearance "contrast": 1 higher, 0 none
  std::optional<std::uint32_t> colorScheme = std::nullopt;    // appearance "color-scheme": 1 dark, 2 light, 0 none

  // Takes `value` (already out of its D-Bus variants) as the value of `key`
  // in `space`. False, and nothing taken, for a key not followed here or a
  // value of another type than the portal gives that key.
  bool take(const QString& space, const QString& key, const QVariant& value);

  bool operator==(const PortalValues&) const = default;
};

// The user's own keys in the app's settings file, each only where the file
// holds it.
struct SettingsOverrides {
  static constexpr const char* reduceMotionKey = "reduceMotion";
  static constexpr const char* reduceTransparencyKey = "reduceTransparency";

  std::optional<bool> reduceMotion;
  std::optional<bool> reduceTransparency;

  static SettingsOverrides fromSettings(const QSettings& settings);

  bool operator==(const SettingsOverrides&) const = default;
};

// What every view follows.
struct DesktopPreference {
  Motion::Access access;
  // The scheme the desktop prefers; none: it states no preference, and the
  // System theme wears the desktop's palette as it is.
  std::optional<ColorScheme> scheme;

  // The user's key wins where the settings file holds it. Otherwise Reduce
  // Motion is the portal's "reduced-motion" where it has one, else GNOME's
  // "enable-animations" turned off; Reduce Transparency is a higher
  // "contrast". Anything absent or unknown is off.
  static DesktopPreference combine(const PortalValues& portal, const SettingsOverrides& own);

  bool operator==(const DesktopPreference&) const = default;
};
