/*
 * Derives where the status bubble's resting disc sits from the scroll area's and the plate's
 * frames, and the bite it cuts. `gaugeY` builds on `topMargin`, and `bite` combines `restingX` and
 * `push`.
 */
#include "tunnels/pane_layout.hpp"

#include <algorithm>
#include <cmath>

#include "status/status_bubble.hpp"
#include "visual/bubble.hpp"

namespace PaneLayout {

namespace {
// The disc's resting centre lies this far inside the bubble's leading inset.
constexpr double discInset = 16;
}  // namespace

double topMargin(const QRectF& scrollFrame, const QRectF& plateFrame) {
  // Floored to whole points. Scroll 600 and plate 400 give 100; a plate of 550 gives 25, which is
  // raised to 52.
  return std::max(leastTop, std::floor((scrollFrame.height() - plateFrame.height()) / 2));
}

double gaugeY(const QRectF& scrollFrame, const QRectF& plateFrame) {
  const double belowPlate = scrollFrame.top() + topMargin(scrollFrame, plateFrame) + plateFrame.height() +
                            Bubbling::restingHalf;
  const double lowest = scrollFrame.bottom() - StatusBubble::inset.bottom - Bubbling::restingHalf;
  // The lesser of the two heights wins, keeping the disc within the scroll area's bottom inset.
  return std::min(belowPlate, lowest);
}

double underlap(QPointF at, const QRectF& plateFrame) {
  const double side = 2 * Bubbling::restingHalf;
  const QRectF square(at.x() - Bubbling::restingHalf, at.y() - Bubbling::restingHalf, side, side);
  const QRectF common = square.intersected(plateFrame);
  // Rects that do not overlap give an empty or negative intersection; the share is then 0.
  if (common.width() <= 0 || common.height() <= 0) return 0;
  return common.width() * common.height() / (side * side);
}

double restingX(const QRectF& plateFrame) {
  return plateFrame.left() + StatusBubble::inset.leading - discInset + Bubbling::restingHalf;
}

double push(double u) {
  // Quadratic in `u`: 0 at `u = 0`, with the last term slowing the push as the disc grows toward
  // full size.
  return u * (StatusBubble::inset.leading - (discInset - Bubbling::standoff) -
              0.5 * Bubbling::side * (1 - Bubbling::rest) * u);
}

std::optional<Bite> bite(bool quiet, bool statusOpen, const QRectF& plateFrame, double gaugeY, double u) {
  if (quiet || statusOpen) return std::nullopt;
  Bite cut;
  cut.centre = QPointF(restingX(plateFrame) - push(u) - plateFrame.left(), gaugeY - plateFrame.top());
  // The radius grows linearly from the resting size at `u = 0` to the full side at `u = 1`, plus
  // the standoff.
  cut.radius = 0.5 * Bubbling::side * (Bubbling::rest + (1 - Bubbling::rest) * u) + Bubbling::standoff;
  return cut;
}

double bottomPadding(bool quiet) { return quiet ? quietBottom : StatusBubble::inset.bottom + Bubbling::side; }

std::optional<double> holding(bool loading, bool emptyList, double restingPlateHeight) {
  // A remembered height of 0 counts as none.
  if (loading && emptyList && restingPlateHeight > 0) return restingPlateHeight;
  return std::nullopt;
}

}  // namespace PaneLayout
