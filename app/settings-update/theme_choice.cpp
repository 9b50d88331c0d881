/*
 * Maps a three-state theme choice to and from its stored text, and to its display title, icon and
 * forced darkness, and cycles through the choices. Stored text that is missing or unknown reads as
 * system. EasedWrite sets a file-wide flag for its lifetime and restores the previous value when
 * destroyed, so nested scopes unwind in order.
 */
#include "settings-update/theme_choice.hpp"
#include "visual/symbol_names.hpp"

namespace ThemeChoices {

namespace {
// Shared by every EasedWrite and read through EasedWrite::active.
bool easing = false;
}  // namespace

std::string_view raw(ThemeChoice choice) {
  switch (choice) {
    case ThemeChoice::light: return "light";
    case ThemeChoice::dark: return "dark";
    case ThemeChoice::system: break;
  }
  return "system";
}

// Only exact matches count, so "Dark" gives nullopt.
std::optional<ThemeChoice> fromRaw(std::string_view text) {
  for (const ThemeChoice choice : all)
    if (raw(choice) == text) return choice;
  return std::nullopt;
}

ThemeChoice read(const std::optional<std::string>& stored) {
  if (!stored) return ThemeChoice::system;
  return fromRaw(*stored).value_or(ThemeChoice::system);
}

std::string_view title(ThemeChoice choice) {
  switch (choice) {
    case ThemeChoice::light: return "Light";
    case ThemeChoice::dark: return "Dark";
    case ThemeChoice::system: break;
  }
  return "System";
}

std::string_view symbol(ThemeChoice choice, std::string_view device) {
  switch (choice) {
    case ThemeChoice::light: return Symbols::sunMax;
    case ThemeChoice::dark: return Symbols::moon;
    case ThemeChoice::system: break;
  }
  // System shows the caller-supplied device symbol.
  return device;
}

std::optional<bool> dark(ThemeChoice choice) {
  switch (choice) {
    case ThemeChoice::light: return false;
    case ThemeChoice::dark: return true;
    case ThemeChoice::system: break;
  }
  return std::nullopt;
}

// The cycle runs system, light, dark, then back to system.
ThemeChoice next(ThemeChoice choice) {
  switch (choice) {
    case ThemeChoice::system: return ThemeChoice::light;
    case ThemeChoice::light: return ThemeChoice::dark;
    case ThemeChoice::dark: break;
  }
  return ThemeChoice::system;
}

// System resolves to appearsDark. For example, target dark while showsDark is false gives true.
bool eases(ThemeChoice target, bool showsDark, bool appearsDark) {
  return dark(target).value_or(appearsDark) != showsDark;
}

EasedWrite::EasedWrite(bool eased) : before_(easing) { easing = eased; }
EasedWrite::~EasedWrite() { easing = before_; }
bool EasedWrite::active() { return easing; }

}  // namespace ThemeChoices
