#pragma once
// A purchased tunnel's region as a flag. Qt-free.

#include <array>
#include <optional>
#include <string>
#include <string_view>

struct Region {
  struct Place {
    std::string_view code;
    std::string_view label;
    bool operator==(const Place&) const = default;
  };
  // The control plane's places, in the order they are matched.
  static constexpr std::array<Place, 12> places = {{
      {"nl-ams", "Amsterdam"},
      {"de-fra", "Frankfurt"},
      {"gb-lon", "London"},
      {"ca-yyz", "Toronto"},
      {"us-nyc", "New York"},
      {"us-dfw", "Dallas"},
      {"us-slc", "Salt Lake City"},
      {"us-sjc", "San Jose"},
      {"mx-qro", "Quer\u00e9taro"},
      {"sg-sin", "Singapore"},
      {"jp-tyo", "Tokyo"},
      {"au-syd", "Sydney"},
  }};

  // The flag emoji of a region code such as "nl" or "us-nyc": the first
  // piece between hyphens, when it is exactly two characters, upper-cased
  // and written in regional indicator symbols. Nothing for no code, or when
  // that piece is shorter or longer.
  static std::optional<std::string> flag(std::optional<std::string_view> code);
};
