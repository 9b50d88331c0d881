/*
 * Reads a window's usable area from its screen, with the height optionally capped, and fits
 * windows to it through WindowFit. place builds on of, which builds on available. While the room
 * is too small for a window's asked minimum size, place keeps that size on a dynamic property.
 */
#include "visual/screen_room.hpp"

#include "visual/window_fit.hpp"

#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace ScreenRoom {

namespace {

std::optional<int>& heightLimit() {
  static std::optional<int> limit;
  return limit;
}

// The least size a window asked for before its room made it yield.
constexpr const char* askedLeast = "screenRoomAskedLeast";

}  // namespace

QRect available(const QScreen* screen) {
  QRect area = screen->availableGeometry();
  // Only the height shrinks and the top stays put: an available height of 1080 with a limit of 800
  // gives 800, while a limit of 1200 leaves 1080.
  if (const std::optional<int> limit = heightLimit(); limit && *limit < area.height()) area.setHeight(*limit);
  return area;
}

void limitHeight(std::optional<int> height) { heightLimit() = height; }

QRect of(const QWidget* window) {
  const QScreen* screen = window->screen();
  if (!screen) return {};
  const QRect content = window->geometry();
  const QRect frame = window->frameGeometry();
  // The frame's width on each side: content at (10,40) inside a frame at (0,0) gives 10 on the
  // left and 40 on top.
  const QMarginsF around(content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
                         frame.bottom() - content.bottom());
  const QRect area = available(screen);
  return WindowFit::room(QRectF(area), around).toAlignedRect() & area;
}

void place(QWidget* window, const QRect& frame) {
  const QRect room = of(window);
  const QRect fitted = WindowFit::inside(QRectF(frame), QRectF(room)).toRect();
  if (window->minimumSize() == window->maximumSize()) {
    window->setFixedSize(fitted.size());
  } else if (!room.isEmpty()) {
    // The least size the window asked for, kept while the room holds less.
    const QVariant kept = window->property(askedLeast);
    const QSize asked = kept.isValid() ? kept.toSize() : window->minimumSize();
    const QSize held = asked.boundedTo(room.size());
    // For example, an asked 600×900 in a 1000×700 room is held at 600×700 and 600×900 is stored.
    // Once the room is 1000×1000, held equals asked, the property clears and the minimum goes back
    // to 600×900.
    window->setProperty(askedLeast, held == asked ? QVariant() : QVariant(asked));
    if (held != window->minimumSize()) window->setMinimumSize(held);
  }
  if (fitted != window->geometry()) window->setGeometry(fitted);
}

QSize fitted(const QWidget* window) {
  const QSize hint = window->sizeHint();
  if (!window->hasHeightForWidth()) return hint;
  return QSize(hint.width(), std::max(hint.height(), window->heightForWidth(hint.width())));
}

}  // namespace ScreenRoom
