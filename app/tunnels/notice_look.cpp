/*
 * Pure arithmetic for the notice: widths follow from the container's width, and `layout` stacks
 * the sign, the text and the button rows top to bottom in a card centred in the container. Buttons
 * are packed greedily into rows.
 */
#include "tunnels/notice_look.hpp"

#include <algorithm>

namespace NoticeLook {

double scrimOpacity(ColorScheme scheme) { return scheme == ColorScheme::dark ? 0.5 : 0.3; }

// A container 400 wide gives 400 − 48 = 352, clamped to 320; one 40 wide gives −8, clamped to 0.
double cardWidth(double width) { return std::clamp(width - 2 * margin, 0.0, maxWidth); }

// A 320 card leaves 272 for the text.
double textWidth(double width) { return std::max(0.0, cardWidth(width) - 2 * padding); }

Card layout(QSizeF container, double textHeight, const std::vector<QSizeF>& buttons) {
  const double w = cardWidth(container.width());
  const double innerWidth = std::max(0.0, w - 2 * padding);

  // Rows of buttons: as many as fit the inner width, at least one a row.
  struct Row {
    std::vector<std::size_t> items;
    double width = 0, height = 0;
  };
  std::vector<Row> rows;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const QSizeF size = buttons[i];
    // A new row starts when this button plus spacing would overrun. With an inner width of 272 and
    // buttons 120 wide: 120, then 250, then 380 > 272, so the third starts row two. A button wider
    // than the inner width sits alone in its row.
    if (rows.empty() || rows.back().width + buttonSpacing + size.width() > innerWidth) {
      rows.push_back({});
    } else {
      rows.back().width += buttonSpacing;
    }
    rows.back().items.push_back(i);
    rows.back().width += size.width();
    rows.back().height = std::max(rows.back().height, size.height());
  }
  double rowsHeight = 0;
  for (const Row& row : rows) rowsHeight += row.height;
  if (!rows.empty()) rowsHeight += buttonSpacing * double(rows.size() - 1);

  // With no buttons, neither the spacing nor `buttonsTop` is added. Text 40 high with no buttons
  // gives 24 + 28 + 18 + 40 + 24 = 134.
  const double h = padding + symbolSize + spacing + textHeight +
                   (rows.empty() ? 0 : spacing + buttonsTop + rowsHeight) + padding;
  Card out;
  out.card = QRectF((container.width() - w) / 2, (container.height() - h) / 2, w, h);
  double y = out.card.top() + padding;
  out.symbol = QRectF(out.card.center().x() - symbolSize / 2, y, symbolSize, symbolSize);
  y += symbolSize + spacing;
  out.text = QRectF(out.card.left() + padding, y, innerWidth, textHeight);
  y += textHeight + spacing + buttonsTop;
  out.buttons.resize(buttons.size());
  for (const Row& row : rows) {
    double x = out.card.center().x() - row.width / 2;
    for (const std::size_t i : row.items) {
      const QSizeF size = buttons[i];
      out.buttons[i] = QRectF(QPointF(x, y + (row.height - size.height()) / 2), size);
      x += size.width() + buttonSpacing;
    }
    y += row.height + buttonSpacing;
  }
  return out;
}

}  // namespace NoticeLook
