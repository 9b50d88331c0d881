#pragma once
// Windows that fit the screen: a window is never larger than the room its
// screen leaves it (the available area, less the window's own frame) and
// never placed past that room; content longer than the room scrolls inside
// the window.

#include <QMarginsF>
#include <QRectF>

namespace WindowFit {

// The room for a window's content on a screen whose available area is
// `available`, for a window whose frame (title bar, borders) adds `frame`
// around its content.
QRectF room(const QRectF& available, const QMarginsF& frame);

// `frame` made to fit `room`: no wider or taller than the room, then moved
// as little as it must to lie inside it, so a window that fits keeps its
// place. An empty room leaves the frame as it is.
QRectF inside(const QRectF& frame, const QRectF& room);

// A frame of `size` centred in `room`, fitted to it.
QRectF centred(const QSizeF& size, const QRectF& room);

}  // namespace WindowFit
