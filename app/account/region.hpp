#pragma once
// A purchased tunnel's region as a flag. Qt-free.

#include <optional>
#include <string>
#include <string_view>

struct Region {
  // The flag emoji of a region code such as "nl" or "us-nyc": the first
  // piece between hyphens, when it is exactly two characters, upper-cased
  // and written in regional indicator symbols. Nothing for no code, or when
  // that piece is shorter or longer.
  static std::optional<std::string> flag(std::optional<std::string_view> code);
};
