/*
 * Works out the panel's head texts and hand layout as plain functions. column() centres the padded
 * column in the given width. place() stacks the head and the row frames top to bottom with fixed
 * spacing. shape() reduces an entry to what sets its resting height. within(), built() and kept()
 * find the run of frames that reaches a band, relying on place() having laid the frames out in
 * order without overlap. shown() gives the least scroll that brings a range into view.
 */
#include "tunnels/policy_panel_look.hpp"

#include <algorithm>

#include "visual/bubble.hpp"

namespace PolicyPanelLook {

std::string held(std::size_t count) { return std::to_string(count) + " held"; }

std::string subtitle(const std::vector<PolicyEntry>& entries) {
  if (entries.empty() || !entries.front().autoOn) return unread;
  return editable;
}

bool sorts(bool hasOrder, bool hasReordered) { return hasOrder && hasReordered; }

Column column(double width) {
  const double outer = std::clamp(width, 0.0, widest);
  // For width 700, outer is 560, so x = (700 − 560) / 2 + 20 = 90 and width = 520. For width 300,
  // x = 20 and width = 260. A negative width gives x 20 and width 0.
  return {(std::max(width, 0.0) - outer) / 2 + across, std::max(outer - 2 * across, 0.0)};
}

Placed place(double width, double headHeight, const std::vector<double>& rowHeights) {
  const Column c = column(width);
  Placed out;
  out.head = QRectF(c.x, 0, c.width, headHeight);
  double y = headHeight;
  for (double height : rowHeights) {
    y += spacing;
    out.rows.emplace_back(c.x, y, c.width, height);
    y += height;
  }
  // For head 40 and rows 100 and 60: the rows sit at y 54 and 168, y ends at 228, and the height
  // is 260.
  out.height = y + bottom;
  return out;
}

Shape shape(const PolicyEntry& entry) {
  Shape out;
  out.flag = entry.flag.has_value();
  out.named = !entry.label.empty();
  if (!entry.note.empty()) out.noteLines = 1 + std::size_t(std::count(entry.note.begin(), entry.note.end(), '\n'));
  out.ended = entry.ended;
  out.renews = entry.ended && bool(entry.renew);
  out.autoOn = entry.autoOn;
  // An ended entry returns here, so code, adding and exceptions keep their defaults and ended rows
  // split only on the fields above.
  if (entry.ended) return out;
  out.code = bool(entry.code);
  // Comparing the optional with true means that an unknown auto-on counts as off, the same as
  // false.
  out.adding = entry.autoOn == true && bool(entry.adding);
  if (entry.autoOn == true) out.exceptions = entry.except.size();
  return out;
}

Reach within(const std::vector<QRectF>& frames, double top, double bottom) {
  // Frames stand top to bottom without overlapping: the first that ends
  // below `top`, up to the first that starts at or below `bottom`.
  const auto first = std::partition_point(frames.begin(), frames.end(),
                                          [top](const QRectF& frame) { return frame.bottom() <= top; });
  const auto last = std::partition_point(first, frames.end(),
                                         [bottom](const QRectF& frame) { return frame.top() < bottom; });
  return {std::size_t(first - frames.begin()), std::size_t(last - frames.begin())};
}

Reach built(const std::vector<QRectF>& frames, double top, double height) {
  // A view at 1000 that is 600 tall builds the frames reaching 700 to 1900. kept() widens that to
  // 100 to 2500.
  return within(frames, top - height / 2, top + height * 1.5);
}

Reach kept(const std::vector<QRectF>& frames, double top, double height) {
  return within(frames, top - height * 1.5, top + height * 2.5);
}

double shown(double top, double bottom, double scrolled, double height, double lowest, double highest) {
  double to = scrolled;
  // For top 500, bottom 700, scrolled 0 and height 400, the bottom is below the view, so to = 700
  // − 400 = 300 before the clamp.
  if (bottom - top > height || top < scrolled) {
    to = top;
  } else if (bottom > scrolled + height) {
    to = bottom - height;
  }
  return std::clamp(to, lowest, highest);
}

QMarginsF inset(QPointF around, QSizeF size) {
  return QMarginsF(0, around.y() - Bubbling::restingHalf, size.width() - around.x() - Bubbling::restingHalf, 0);
}

}  // namespace PolicyPanelLook
