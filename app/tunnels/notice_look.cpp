#include "tunnels/notice_look.hpp"

#include <algorithm>

namespace NoticeLook {

double scrimOpacity(ColorScheme scheme) { return scheme == ColorScheme::dark ? 0.5 : 0.3; }

double cardWidth(double width) { return std::clamp(width - 2 * margin, 0.0, maxWidth); }

double textWidth(double width) { return std::max(0.0, cardWidth(width) - 2 * padding); }

Card layout(QSizeF container, double textHeight, QSizeF buttonsSize) {
  const bool row = !buttonsSize.isEmpty();
  const double w = cardWidth(container.width());
  const double h = padding + symbolSize + spacing + textHeight +
                   (row ? spacing + buttonsTop + buttonsSize.height() : 0) + padding;
  Card out;
  out.card = QRectF((container.width() - w) / 2, (container.height() - h) / 2, w, h);
  const double inner = out.card.left() + padding;
  const double innerWidth = std::max(0.0, w - 2 * padding);
  double y = out.card.top() + padding;
  out.symbol = QRectF(out.card.center().x() - symbolSize / 2, y, symbolSize, symbolSize);
  y += symbolSize + spacing;
  out.text = QRectF(inner, y, innerWidth, textHeight);
  y += textHeight;
  if (row) {
    y += spacing + buttonsTop;
    out.buttons = QRectF(out.card.center().x() - buttonsSize.width() / 2, y, buttonsSize.width(),
                         buttonsSize.height());
  }
  return out;
}

}  // namespace NoticeLook
