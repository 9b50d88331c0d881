#pragma once
// The arithmetic behind a QR square: the modules of a text, and where they
// fall on the square in whole device pixels so that module edges stay crisp.

#include <optional>
#include <string_view>
#include <vector>

// A QR matrix: `count` modules a side, `dark` row by row (entry
// row × count + column is true for a dark module).
struct CodeModules {
  // The largest symbol, version 40, is 177 modules a side.
  static constexpr int largest = 177;
  static constexpr int capacity = largest * largest;

  int count = 0;
  std::vector<bool> dark;

  // The text encoded at error-correction level High in the smallest symbol
  // that holds it; none when no symbol holds it or it is not UTF-8.
  static std::optional<CodeModules> of(std::string_view text);
  bool operator==(const CodeModules&) const = default;
};

// The geometry of one square, in points, worked out in the device pixels of
// a screen of `scale` (a scale of 1 or less counts as 1).
struct CodeLaid {
  double cell = 0;   // the side of one module
  double whole = 0;  // the side of all modules together
  double inset = 0;  // from the panel's edge to the first module
  double mark = 0;   // the side of the centre mark, in whole modules
  double panel = 0;  // the side of the white panel

  // The share of the code's width the centre mark covers, before rounding
  // to whole modules; the error correction at level High rebuilds far more.
  static constexpr double markShare = 0.18;

  static CodeLaid of(double side, int count, double scale);
  bool operator==(const CodeLaid&) const = default;
};
