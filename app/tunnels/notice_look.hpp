#pragma once
// The notice card's figures and layout arithmetic: a warning sign, a
// message and its buttons in a card at most 320 wide, centred over a
// dimming scrim. Heights measured by the widget come in; rects go out.

#include <QRectF>
#include <QSizeF>

#include <vector>

#include "visual/theme.hpp"

namespace NoticeLook {

inline constexpr double blur = 10;       // behind a notice, and the blur's default
inline constexpr double maxWidth = 320;  // of the card, its padding included
inline constexpr double padding = 24;    // inside the card, all round
inline constexpr double margin = 24;     // beside the card
inline constexpr double spacing = 18;    // between sign, text and buttons
inline constexpr double symbolSize = 28;
inline constexpr double buttonSpacing = 10;
inline constexpr double buttonsTop = 4;  // above the button row
inline constexpr double shadowOpacity = 0.25;
inline constexpr double shadowRadius = 24;
inline constexpr double shadowDrop = 10;
inline constexpr double startScale = 0.97;  // of each showing, growing to 1
inline constexpr double arrival = 0.25;     // seconds, easing out
inline constexpr double blurEase = 0.25;    // seconds a blur takes to come or go

// The scrim's black: darker in the dark scheme.
double scrimOpacity(ColorScheme scheme);

// The card's width in a container `width` wide.
double cardWidth(double width);
// The width the message wraps in.
double textWidth(double width);

struct Card {
  QRectF card;    // in the container
  QRectF symbol;  // the sign's square
  QRectF text;
  std::vector<QRectF> buttons;  // in order; none: no row, and no room for it
};
// The card centred in `container`: the message `textHeight` high, then the
// buttons of these sizes in one centred row. Buttons that do not fit the
// card's width go on to further rows, so none is cut off.
Card layout(QSizeF container, double textHeight, const std::vector<QSizeF>& buttons);

}  // namespace NoticeLook
