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
  out.height = y + bottom;
  return out;
}

double shown(double top, double bottom, double scrolled, double height, double lowest, double highest) {
  double to = scrolled;
  if (bottom - top > height || top < scrolled) {
    to = top;
  } else if (bottom > scrolled + height) {
    to = bottom - height;
  }
  return std::clamp(to, lowest, highest);
}

double offset(const Reorder& reorder, const std::string& id, const std::vector<std::string>& ids) {
  if (reorder.held == id) return reorder.translation;
  return reorder.shift(id, ids);
}

QMarginsF inset(QPointF around, QSizeF size) {
  return QMarginsF(0, around.y() - Bubbling::restingHalf, size.width() - around.x() - Bubbling::restingHalf, 0);
}

}  // namespace PolicyPanelLook
