#pragma once
// The "Edit tunnels" panel's words and hand placement: the head's texts,
// where the column sits in the width it is given, each row's resting frame
// and how far a row is moved while another is dragged. Plain C++; the
// widget places its head and cards by these figures.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "tunnels/policy_entry.hpp"
#include "tunnels/reorder.hpp"

namespace PolicyPanelLook {

inline constexpr const char* title = "Tunnels";
inline constexpr const char* sortByName = "Sort by name";
inline constexpr const char* unread =
    "Which tunnels come up on their own, and where they do not, is the next piece of work.";
inline constexpr const char* editable =
    "Rename a tunnel, set whether it comes up on its own, and the networks where it does not.";

// Between the head and the rows and between rows; equal to Reorder's.
inline constexpr double spacing = 14;
inline constexpr double across = 20;   // the column's padding left and right
inline constexpr double bottom = 32;   // below the last row
inline constexpr double widest = 560;  // the padded column at most
inline constexpr double headSpacing = 6;
inline constexpr double headPadding = 4;  // left, right and top of the head
inline constexpr double dividerAbove = 8;

// "<n> held".
std::string held(std::size_t count);
// The words under the title: the unread line while there are no entries or
// the first entry's auto-on is not known.
std::string subtitle(const std::vector<PolicyEntry>& entries);
// "Sort by name" shows only with a manual order and someone to hand the
// order to.
bool sorts(bool hasOrder, bool hasReordered);

// The column's left edge and width inside a width: the padded column at
// most `widest`, centred.
struct Column {
  double x = 0;
  double width = 0;
  bool operator==(const Column&) const = default;
};
Column column(double width);

// The head's frame and each row's resting frame (its card's outline) in the
// panel's own space, and the height the whole needs.
struct Placed {
  QRectF head;
  std::vector<QRectF> rows;
  double height = 0;
};
Placed place(double width, double headHeight, const std::vector<double>& rowHeights);

// What a row's height at rest follows from, read off its entry alone: rows
// alike in these stand as tall as each other at one width, so a row measured
// once gives the height of every row like it that is not built.
struct Shape {
  bool flag = false;
  bool named = false;  // a label to show, one line
  std::size_t noteLines = 0;
  bool ended = false;
  bool renews = false;  // the ended words as a button
  std::optional<bool> autoOn;
  bool code = false;
  bool adding = false;
  std::size_t exceptions = 0;  // listed under the row at rest
  auto operator<=>(const Shape&) const = default;
};
Shape shape(const PolicyEntry& entry);

// The rows, of those resting at `frames` (top to bottom), that reach into
// the band from `top` to `bottom`: [first, last).
struct Reach {
  std::size_t first = 0;
  std::size_t last = 0;
  bool contains(std::size_t row) const { return row >= first && row < last; }
  bool operator==(const Reach&) const = default;
};
Reach within(const std::vector<QRectF>& frames, double top, double bottom);
// The rows the panel builds when its view shows `top` to `top + height`:
// those in view and within half a view of it. Built rows are kept until they
// are over a view and a half away (`kept`), so a list scrolled a little back
// and forth does not build the same rows again and again.
Reach built(const std::vector<QRectF>& frames, double top, double height);
Reach kept(const std::vector<QRectF>& frames, double top, double height);

// Where to scroll so the rows `top` to `bottom` show in a view `height`
// tall now scrolled to `scrolled`, moving as little as it can: no move when
// they show already, their top at the view's top when they are taller than
// it. Kept between `lowest` and `highest`.
double shown(double top, double bottom, double scrolled, double height, double lowest, double highest);

// The policy bubble's insets (left, top, right, bottom) from the top
// trailing corner of a pane of `size`, so its resting disc is centred on
// `around`, the pencil's centre in the pane.
QMarginsF inset(QPointF around, QSizeF size);

}  // namespace PolicyPanelLook
