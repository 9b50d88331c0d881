#pragma once
// The measures of the policy row's capsule pills and exception rows, and how
// a pill's title fits: it shrinks down to 0.8 of its size, then is cut short,
// and never wraps.

struct PillLook {
  static constexpr double spacing = 5;  // between symbol and title
  static constexpr double symbolSize = 11;
  static constexpr double padAcross = 10;
  static constexpr double padDown = 6;
  static constexpr double outlineOpacity = 0.7;
  static constexpr double smallest = 0.8;

  // The scale of a title `natural` wide in room `available` wide: 1 when it
  // fits, else what makes it fit, never below `smallest`. Past that the
  // title is cut short at `smallest`.
  static double titleScale(double natural, double available);
};

struct ExceptionLook {
  static constexpr double spacing = 10;
  static constexpr double dot = 9;
  static constexpr double ring = 1.5;
  static constexpr double dotEase = 0.2;  // seconds
  static constexpr double symbolSize = 12;
  static constexpr double leading = 4;
  static constexpr double gap = 8;     // at least, before the forget square
  static constexpr double disc = 34;   // the forget square's side
  static constexpr double glyph = 24;  // the width the visible mark lines up with
  // Negative: the forget square reaches past the row's trailing edge.
  static constexpr double trailing = -(disc - glyph) / 2;
};
