/*
 * Turns the desktop's portal settings and the user's own settings keys into the preference every
 * view follows. PortalValues::take() files each portal key it recognises, SettingsOverrides reads
 * the user's keys, and combine() merges the two with the user's keys ranked first.
 */
#include "visual/desktop_preference.hpp"

#include <QMetaType>

namespace {

// The portal gives these keys as D-Bus `u`; a desktop that sends another
// integer type means the same number.
std::optional<std::uint32_t> number(const QVariant& value) {
  // Only integer types count; a Bool, double or string gives no value at all.
  switch (value.typeId()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong: {
      bool ok = false;
      const qlonglong n = value.toLongLong(&ok);
      // A negative number is no value the portal defines: no preference.
      if (!ok) return std::nullopt;
      // Numbers outside the uint32 range become 0, which combine() reads as no preference: -1
      // gives 0.
      return n < 0 || n > qlonglong(UINT32_MAX) ? 0u : std::uint32_t(n);
    }
    default: return std::nullopt;
  }
}

}  // namespace

bool PortalValues::take(const QString& space, const QString& key, const QVariant& value) {
  if (space == QLatin1String(gnomeInterface)) {
    // GNOME's key is taken only as a Bool.
    if (key != QLatin1String("enable-animations") || value.typeId() != QMetaType::Bool) return false;
    enableAnimations = value.toBool();
    return true;
  }
  if (space != QLatin1String(appearance)) return false;
  // Points at the field the key fills; an unknown key gives null.
  std::optional<std::uint32_t>* slot = key == QLatin1String("reduced-motion") ? &reducedMotion
                                       : key == QLatin1String("contrast")     ? &contrast
                                       : key == QLatin1String("color-scheme") ? &colorScheme
                                                                              : nullptr;
  if (!slot) return false;
  const std::optional<std::uint32_t> n = number(value);
  // A value of the wrong type leaves the field as it was.
  if (!n) return false;
  *slot = n;
  return true;
}

SettingsOverrides SettingsOverrides::fromSettings(const QSettings& settings) {
  // Checked with contains() so a missing key stays absent rather than reading as false.
  const auto flag = [&](const char* key) -> std::optional<bool> {
    if (!settings.contains(QLatin1String(key))) return std::nullopt;
    return settings.value(QLatin1String(key)).toBool();
  };
  return {flag(reduceMotionKey), flag(reduceTransparencyKey)};
}

DesktopPreference DesktopPreference::combine(const PortalValues& portal, const SettingsOverrides& own) {
  bool reduceMotion = false;
  // The portal key wins even when it is 0: reduced-motion 0 together with enable-animations false
  // means no reduction.
  if (portal.reducedMotion) reduceMotion = *portal.reducedMotion == 1;
  else if (portal.enableAnimations) reduceMotion = !*portal.enableAnimations;
  DesktopPreference out;
  out.access.reduceMotion = own.reduceMotion.value_or(reduceMotion);
  out.access.reduceTransparency = own.reduceTransparency.value_or(portal.contrast == 1u);
  // Any value other than 1 or 2 leaves the scheme empty.
  if (portal.colorScheme == 1u) out.scheme = ColorScheme::dark;
  if (portal.colorScheme == 2u) out.scheme = ColorScheme::light;
  return out;
}
