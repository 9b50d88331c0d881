#pragma once
// The app's appearance choice, stored by its raw value in the "theme"
// setting, and the promotional-alerts switch stored beside it. Plain
// values and rules; the controls that write them and the shell that wears
// the theme follow the stored value.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "visual/symbol_names.hpp"

enum class ThemeChoice { system, light, dark };

namespace ThemeChoices {

inline constexpr const char* key = "theme";
inline constexpr const char* promotionalAlertsKey = "promotionalAlerts";
// The symbol the hosts pass for the system choice.
inline constexpr const char* desktopSymbol = Symbols::desktopcomputer;

inline constexpr std::array<ThemeChoice, 3> all{ThemeChoice::system, ThemeChoice::light, ThemeChoice::dark};

// "system", "light", "dark": exactly these, case and all.
std::string_view raw(ThemeChoice choice);
std::optional<ThemeChoice> fromRaw(std::string_view raw);
// What the setting holds reads as this; absent or anything else is system.
ThemeChoice read(const std::optional<std::string>& stored);

// "System", "Light", "Dark".
std::string_view title(ThemeChoice choice);
// The symbol drawn for the choice: `device` for system, "sun.max", "moon".
std::string_view symbol(ThemeChoice choice, std::string_view device);
// Whether the choice shows dark; none for system, which follows the desktop.
std::optional<bool> dark(ThemeChoice choice);
// The choice after `choice`, wrapping: system, light, dark, system.
ThemeChoice next(ThemeChoice choice);

// Whether choosing `target` eases the change: only when the scheme it would
// show (the application's current appearance, `appearsDark`, for system)
// differs from the one a control shows now.
bool eases(ThemeChoice target, bool showsDark, bool appearsDark);

// Marks the writes made while it lives as eased, so every follower of the
// stored value told during them animates the change, not only the control
// that wrote it.
class EasedWrite {
 public:
  explicit EasedWrite(bool eased);
  ~EasedWrite();
  EasedWrite(const EasedWrite&) = delete;
  EasedWrite& operator=(const EasedWrite&) = delete;
  // Whether the write being told now is eased.
  static bool active();

 private:
  bool before_;
};

}  // namespace ThemeChoices
