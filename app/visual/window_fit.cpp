/*
 * Shrinks a window frame to the room its screen leaves (the available area less the frame's
 * margins), then moves it the least distance needed to lie inside; centred() places a size at the
 * room's centre first.
 */
#include "visual/window_fit.hpp"

#include <algorithm>

namespace WindowFit {

QRectF room(const QRectF& available, const QMarginsF& frame) { return available.marginsRemoved(frame); }

QRectF inside(const QRectF& frame, const QRectF& room) {
  if (room.width() <= 0 || room.height() <= 0) return frame;
  const double width = std::min(frame.width(), room.width());
  const double height = std::min(frame.height(), room.height());
  // Width never exceeds the room's, so the clamp's bounds stay ordered; e.g. room 0–100, frame at
  // x 80 and 40 wide ends at x 60.
  const double x = std::clamp(frame.x(), room.left(), room.right() - width);
  const double y = std::clamp(frame.y(), room.top(), room.bottom() - height);
  return QRectF(x, y, width, height);
}

QRectF centred(const QSizeF& size, const QRectF& room) {
  QRectF frame(QPointF(), size);
  frame.moveCenter(room.center());
  return inside(frame, room);
}

}  // namespace WindowFit
