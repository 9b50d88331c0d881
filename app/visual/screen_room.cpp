#include "visual/screen_room.hpp"

#include "visual/window_fit.hpp"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ScreenRoom {

QRect of(const QWidget* window) {
  const QScreen* screen = window->screen();
  if (!screen) return {};
  const QRect content = window->geometry();
  const QRect frame = window->frameGeometry();
  const QMarginsF around(content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
                         frame.bottom() - content.bottom());
  return WindowFit::room(QRectF(screen->availableGeometry()), around).toAlignedRect() & screen->availableGeometry();
}

void place(QWidget* window, const QRect& frame) {
  const QRect fitted = WindowFit::inside(QRectF(frame), QRectF(of(window))).toRect();
  if (window->minimumSize() == window->maximumSize()) window->setFixedSize(fitted.size());
  if (fitted != window->geometry()) window->setGeometry(fitted);
}

QSize fitted(const QWidget* window) {
  const QSize hint = window->sizeHint();
  if (!window->hasHeightForWidth()) return hint;
  return QSize(hint.width(), std::max(hint.height(), window->heightForWidth(hint.width())));
}

}  // namespace ScreenRoom
