#pragma once
// A Gaussian-like blur of our own: Qt offers none outside QGraphicsEffect,
// and one effect per widget cannot blur single layers of a drawing.

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <array>
#include <functional>

namespace Blur {

// Blurs `image` (converted to premultiplied ARGB32 if needed) in place with
// three separable box passes approximating a Gaussian of standard deviation
// `radius` device pixels. Radius 0 or less leaves the image as it is.
void blur(QImage& image, double radius);
// The half widths of blur()'s three box passes for `radius`, in order.
std::array<int, 3> boxRadii(double radius);
// How many pixels away a pixel reaches, along a row or a column, under
// blur() with `radius`: a pixel of the result depends on no source pixel
// further off.
int reach(double radius);

// Draws what `draw` paints into `painter`, blurred by `radius` logical
// pixels, over the area `bounds` (logical). The drawing is made on a
// transparent offscreen image at the painter's device scale, padded so the
// blur is not clipped, and composited with the painter's current opacity.
void drawBlurred(QPainter& painter, const QRectF& bounds, double radius, const std::function<void(QPainter&)>& draw);

// What drawBlurred draws with a radius above 0, as a picture to keep: the
// blurred layer at the device's `scale` and where it goes (logical).
struct Layer {
  QImage image;
  QPointF at;
};
Layer blurredLayer(const QRectF& bounds, double radius, qreal scale, const std::function<void(QPainter&)>& draw);
// The same, blurred in the layer it was drawn in, without looking among the
// layers kept for drawing again or joining them: for a caller that keeps
// the result itself and asks again only for a drawing that changed, such as
// a pane's blur taken at each radius as it eases in, where the look and the
// copy kept cost more than the blur.
Layer blurredAnew(const QRectF& bounds, double radius, qreal scale, const std::function<void(QPainter&)>& draw);
// What blurredLayer gives over `bounds` for a drawing made from the one
// `small` was blurred from (over `smallBounds`, no larger than `bounds`
// either way): cut through the column and the row at `middle` (logical,
// from smallBounds' top left) and pulled apart there, the part right of
// the cut moved right by the extra width and the part below it down by the
// extra height, the gap filled with the cut's own column and row. The
// drawing must be plain around the cut: the same along each row for
// reach() of the blur (and two pixels more) either side of the column,
// and down each column likewise about the row; a blur is then the same
// pulled apart, so nothing is blurred here. A move by part of a pixel is
// shared between the two pixels either side, as an anti-aliased edge moved
// that far is.
Layer stretchedLayer(const Layer& small, const QRectF& smallBounds, const QRectF& bounds, double radius, qreal scale,
                     QPointF middle);

// Lets go of the blurred layers this thread keeps for drawing again (see
// blur.cpp); the next draw of each blurs it anew. For when the large
// layers of an open panel, its glass and what lay under it, are no longer
// on screen.
void forgetKept();

}  // namespace Blur
