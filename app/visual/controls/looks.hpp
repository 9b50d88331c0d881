#pragma once
// What the controls look like, as plain values: colours per state, sizes
// and layout arithmetic. The widgets paint exactly these; tests read them
// without a display.

#include "visual/platform.hpp"
#include "visual/theme.hpp"

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include <algorithm>

// `colour` with its opacity multiplied by `factor`.
QColor faded(QColor colour, double factor);

// The capsule call to action.
struct CtaLook {
  static constexpr double height = 44;   // Theme::actHeight
  static constexpr double padding = 22;  // left and right of the title
  static constexpr double edgeWidth = 1.5;
  static constexpr double disabledFactor = 0.35;

  QColor text;
  QColor fill;
  QColor edge;

  static CtaLook of(ColorScheme scheme, bool filled, bool enabled);
  // The capsule's size for a title `titleWidth` wide: the title widens it,
  // the height stays 44.
  static QSizeF size(double titleWidth);
  // The share of its font's size a title `titleWidth` wide keeps in a
  // capsule `width` wide, so it stands whole with the padding on both
  // sides: 1 where it fits as it is, never under `leastScale` (narrower
  // still, the title ends in "…").
  static constexpr double leastScale = 0.8;
  static double titleScale(double titleWidth, double width);
};

// The round icon button.
struct RoundIconLook {
  static constexpr double side = 44;
  static constexpr double glyph = 16;
  static constexpr double edgeWidth = 1;
  // The caption under the disc: this far below it, in the meta font.
  static constexpr double captionGap = 4;

  QColor symbol;
  QColor fill;
  QColor edge;

  static RoundIconLook of(ColorScheme scheme, bool filled);
};

// The plus disc.
struct PlusLook {
  static constexpr double frame = 44;  // the hit and hover circle
  static constexpr double disc = PlatformTouch::head;
  static constexpr double glyph = PlatformTouch::headGlyph;
  static constexpr double hoverScale = 1.06;
  static constexpr double hoverLight = 0.14;  // white over the disc
  static constexpr double hoverTime = 0.12;   // ease-out

  // `hover` runs from 0 (not hovered) to 1 (hovered), eased.
  static double scale(double hover) { return 1 + (hoverScale - 1) * hover; }
  static QColor light(double hover);
};

// The app mark.
struct MarkLook {
  // Room around the square for its shadow, the same whether it is drawn
  // or not, and in both schemes, so the layout never changes.
  static constexpr double margin = 24;

  // Corner radius at `side`: 23 at the reference side of 104, scaled.
  static double radius(double side) { return side / Theme::markSize * Theme::markRadius; }
  // The shadow to draw: the scheme's mark shadow, clear when not shadowed.
  static Theme::Shadow shadow(ColorScheme scheme, bool shadowed);
};

// A hairline with a word in its middle.
struct RuleLayout {
  static constexpr double spacing = 10;
  static constexpr double tracking = 0.6;

  QRectF leading;  // the line before the word; empty when there is no room
  QRectF word;
  QRectF trailing;

  // Lays the rule out in `width` for a word `wordSize`: the word keeps its
  // whole size and stays centred; the lines share what is left equally and
  // shrink to nothing when nothing is.
  static RuleLayout in(double width, QSizeF wordSize);
};

// The refusal card.
struct RefusalLook {
  static constexpr double padH = 14;
  static constexpr double padV = 12;
  static constexpr double spacing = 12;
  static constexpr double spacerMin = 8;
  static constexpr double signSize = 15;
  static constexpr double signTop = 1;
  static constexpr double closeGlyph = 12;
  static constexpr double closeFrame = 24;
  static constexpr double closeHit = PlatformTouch::disc;

  QColor fill;
  QColor border;

  static RefusalLook of(ColorScheme scheme);

  // Where things go in a card `width` wide, given the sign's box and a
  // function giving the text's height when wrapped to a width.
  struct Layout {
    QRectF sign;
    QRectF text;
    QRectF close;     // the 24 by 24 glyph frame
    QRectF closeHit;  // the square that answers clicks around it
    double height;
  };
  template <class TextHeight>
  static Layout layout(double width, QSizeF sign, TextHeight textHeight) {
    Layout out;
    const double textLeft = padH + sign.width() + spacing;
    const double closeLeft = std::max(textLeft + spacing + spacerMin + spacing, width - padH - closeFrame);
    const double textWidth = std::max(0.0, closeLeft - spacing - spacerMin - spacing - textLeft);
    const double textHigh = textHeight(textWidth);
    out.sign = QRectF(padH, padV + signTop, sign.width(), sign.height());
    out.text = QRectF(textLeft, padV, textWidth, textHigh);
    out.close = QRectF(closeLeft, padV, closeFrame, closeFrame);
    const double grow = (closeHit - closeFrame) / 2;
    out.closeHit = out.close.adjusted(-grow, -grow, grow, grow);
    const double row = std::max({textHigh, closeFrame, signTop + sign.height()});
    out.height = padV + row + padV;
    return out;
  }
};
