/*
 * Turns a scheme and a control's state into the colours and rectangles its widget paints, with no
 * widget or display involved; each function reads Theme and the header's constants and returns a
 * plain value.
 */
#include "looks.hpp"

#include <algorithm>

QColor faded(QColor colour, double factor) {
  colour.setAlphaF(static_cast<float>(colour.alphaF() * factor));
  return colour;
}

CtaLook CtaLook::of(ColorScheme scheme, bool filled, bool enabled) {
  // Disabled fades text, fill and edge alike to 35 %; filled takes the accent as fill with no
  // edge, while outlined uses the accent for text and edge over no fill.
  const double o = enabled ? 1 : disabledFactor;
  const QColor accent = faded(Theme::accent(scheme), o);
  if (filled) return {faded(Theme::accentInk(scheme), o), accent, Qt::transparent};
  return {accent, Qt::transparent, accent};
}

QSizeF CtaLook::size(double titleWidth) { return {titleWidth + 2 * padding, height}; }

double CtaLook::titleScale(double titleWidth, double width) {
  if (titleWidth <= 0) return 1;
  // A 200-wide title in a 220-wide capsule keeps (220 − 44) / 200 = 0.88; at 300 wide the share
  // 0.59 is clamped up to 0.8. A title of no width keeps 1.
  return std::clamp((width - 2 * padding) / titleWidth, leastScale, 1.0);
}

RoundIconLook RoundIconLook::of(ColorScheme scheme, bool filled) {
  if (filled) return {Theme::accentInk(scheme), Theme::accent(scheme), Qt::transparent};
  return {Theme::accent(scheme), Theme::card(scheme), Theme::cardEdge(scheme)};
}

QColor PlusLook::light(double hover) { return faded(Qt::white, hoverLight * std::clamp(hover, 0.0, 1.0)); }

Theme::Shadow MarkLook::shadow(ColorScheme scheme, bool shadowed) {
  auto shadow = Theme::markShadow(scheme);
  if (!shadowed) shadow.color = Qt::transparent;
  return shadow;
}

RuleLayout RuleLayout::in(double width, QSizeF wordSize) {
  const double line = std::max(0.0, (width - wordSize.width() - 2 * spacing) / 2);
  const double middle = width / 2;
  RuleLayout out;
  out.word = QRectF(middle - wordSize.width() / 2, 0, wordSize.width(), wordSize.height());
  const double y = wordSize.height() / 2 - 0.5;
  out.leading = QRectF(0, y, line, 1);
  out.trailing = QRectF(width - line, y, line, 1);
  return out;
}

RefusalLook RefusalLook::of(ColorScheme scheme) {
  const QColor bad = Theme::bad(scheme);
  return {faded(bad, scheme == ColorScheme::dark ? 0.16 : 0.10), faded(bad, 0.5)};
}
