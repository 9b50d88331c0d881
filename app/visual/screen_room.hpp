#pragma once
// The room a window has on its screen, read from the live screen and the
// window's frame, and windows placed to fit it (window_fit.hpp).

#include <QRect>
#include <QSize>

#include <optional>

class QScreen;
class QWidget;

namespace ScreenRoom {

// The work area the desktop leaves on `screen`: its available area, no
// taller than the height `limitHeight` last set. A desktop's panels take
// the rest of the screen; the screens tour stands in for them, to see the
// windows at each height a work area may have.
QRect available(const QScreen* screen);
// Caps every screen's work area at `height` (none: the screen's own).
// Windows are fitted to it when next placed.
void limitHeight(std::optional<int> height);

// The room on `window`'s screen for its content: the screen's available
// area less the window's frame, as far as the frame is known (before the
// window is first shown, or on a desktop that draws no frames, it is none).
// An empty rectangle when the window has no screen.
QRect of(const QWidget* window);

// Sets `window`'s geometry to `frame` fitted to its room. A window whose
// size is fixed takes the fitted size as its fixed size; a least size the
// room cannot hold yields to the room, and comes back once the room holds
// it again.
void place(QWidget* window, const QRect& frame);

// The size `window` gives the content laid in it: its hint's width and,
// where its height follows its width (wrapped notes), the height it takes
// at that width, not at the narrower width the hint reads them at. Asked
// of the widget itself, which asks its layout unless it knows better (as
// one that scrolls inside does).
QSize fitted(const QWidget* window);

}  // namespace ScreenRoom
