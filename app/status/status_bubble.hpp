#pragma once
// Where the status bubble sits over the pane. Qt-free, so the pane's layout
// arithmetic can read it without the widgets.

struct StatusBubble {
  // In points from the pane's edges.
  struct Inset {
    double top, leading, bottom, trailing;
  };
  static constexpr Inset inset{0, 20, 34, 0};
};
