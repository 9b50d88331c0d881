/*
 * Lays out one widget inside its holder by the widget's edge distances, which may be negative so
 * that it extends past the holder. place() does the arithmetic. setGeometry() feeds it the
 * widget's height for the inner width, and the size hints add the edges back onto the widget's own
 * sizes.
 */
#include "visual/edge_layout.hpp"

#include <QWidget>

#include <algorithm>
#include <cmath>

EdgeLayout::EdgeLayout(QWidget* holder, Placing placing) : QLayout(holder), placing_(placing) {
  // Its own arithmetic places the widget; no style margin or spacing.
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

// The layout owns its item and deletes it with itself.
EdgeLayout::~EdgeLayout() { delete item_; }

QRect EdgeLayout::place(const QRect& rect, const Placing& placing, int heightForWidth) {
  const QMarginsF& e = placing.edges;
  int left = rect.left() + int(std::lround(e.left()));
  int width = rect.width() - int(std::lround(e.left() + e.right()));
  // Rect width 500 with edges of 10 each leaves 480; with widest 400 the left edge moves in by 40
  // and the width becomes 400.
  if (placing.widest && width > *placing.widest) {
    left += (width - *placing.widest) / 2;
    width = *placing.widest;
  }
  const int top = rect.top() + int(std::lround(e.top()));
  const int height = placing.fill ? rect.height() - int(std::lround(e.top() + e.bottom())) : heightForWidth;
  // Edges larger than the rect would give a negative size, so it is clamped at zero.
  return QRect(left, top, std::max(width, 0), std::max(height, 0));
}

void EdgeLayout::addItem(QLayoutItem* item) {
  // Only one item is held; adding a second deletes the first.
  delete item_;
  item_ = item;
}

QLayoutItem* EdgeLayout::itemAt(int index) const { return index == 0 ? item_ : nullptr; }

QLayoutItem* EdgeLayout::takeAt(int index) {
  // The caller takes ownership of the returned item.
  if (index != 0 || !item_) return nullptr;
  QLayoutItem* taken = item_;
  item_ = nullptr;
  return taken;
}

int EdgeLayout::count() const { return item_ ? 1 : 0; }

int EdgeLayout::innerWidth(int width) const {
  int inner = width - int(std::lround(placing_.edges.left() + placing_.edges.right()));
  if (placing_.widest) inner = std::min(inner, *placing_.widest);
  return std::max(inner, 0);
}

QSize EdgeLayout::outer(QSize inner) const {
  const QMarginsF& e = placing_.edges;
  return QSize(std::max(inner.width() + int(std::lround(e.left() + e.right())), 0),
               std::max(inner.height() + int(std::lround(e.top() + e.bottom())), 0));
}

void EdgeLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  if (!item_) return;
  // The height comes from the same inner width that place() produces, so a height-for-width widget
  // gets its height at its real width.
  const QRect placed = place(rect, placing_, natural(innerWidth(rect.width())));
  // QWidgetItem keeps a widget inside its holder's rect; this one is meant
  // to reach past it.
  if (QWidget* widget = item_->widget()) widget->setGeometry(placed);
  else item_->setGeometry(placed);
}

// Adds the edges back; negative edges make the hint smaller than the widget, and the result is
// clamped at zero.
QSize EdgeLayout::sizeHint() const { return item_ ? outer(item_->sizeHint()) : QSize(); }

QSize EdgeLayout::minimumSize() const { return item_ ? outer(item_->minimumSize()) : QSize(); }

bool EdgeLayout::hasHeightForWidth() const { return item_ && item_->hasHeightForWidth(); }

int EdgeLayout::heightForWidth(int width) const {
  if (!item_) return -1;
  return natural(innerWidth(width)) + int(std::lround(placing_.edges.top() + placing_.edges.bottom()));
}

int EdgeLayout::natural(int inner) const {
  return item_->hasHeightForWidth() ? item_->heightForWidth(inner) : item_->sizeHint().height();
}

// Expands both ways so the holder passes on all the room it has.
Qt::Orientations EdgeLayout::expandingDirections() const { return Qt::Horizontal | Qt::Vertical; }
