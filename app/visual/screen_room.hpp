#pragma once
// The room a window has on its screen, read from the live screen and the
// window's frame, and windows placed to fit it (window_fit.hpp).

#include <QRect>
#include <QSize>

class QWidget;

namespace ScreenRoom {

// The room on `window`'s screen for its content: the screen's available
// area less the window's frame, as far as the frame is known (before the
// window is first shown, or on a desktop that draws no frames, it is none).
// An empty rectangle when the window has no screen.
QRect of(const QWidget* window);

// Sets `window`'s geometry to `frame` fitted to its room. A window whose
// size is fixed takes the fitted size as its fixed size.
void place(QWidget* window, const QRect& frame);

// The size `window` gives the content laid in it: its hint's width and,
// where its height follows its width (wrapped notes), the height it takes
// at that width, not at the narrower width the hint reads them at. Asked
// of the widget itself, which asks its layout unless it knows better (as
// one that scrolls inside does).
QSize fitted(const QWidget* window);

}  // namespace ScreenRoom
