#include "visual/window_fit.hpp"

#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace WindowFit {

QSize fitted(const QWidget* window) {
  const QSize hint = window->sizeHint();
  if (const QLayout* layout = window->layout(); layout && layout->hasHeightForWidth())
    return QSize(hint.width(), std::max(hint.height(), layout->totalHeightForWidth(hint.width())));
  if (!window->layout() && window->hasHeightForWidth())
    return QSize(hint.width(), std::max(hint.height(), window->heightForWidth(hint.width())));
  return hint;
}

}  // namespace WindowFit
