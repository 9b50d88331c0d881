#pragma once
// Widgets whose animation frames repaint only themselves.

#include <QImage>
#include <QWidget>

#include <functional>

// Draws `draw` (in its own coordinates) over a picture of what lies under
// it, kept from one frame to the next, so a frame paints neither its
// parents nor the widgets beneath. Whenever something under it repaints,
// Qt paints this widget as a see-through one over the fresh pixels, and the
// picture is dropped; the next frame takes it again, unless the picture
// before was dropped as soon and something changed under it since the last
// frame: that frame repaints what lies under the layer instead, as below,
// and a picture is taken once it holds still for a frame. While another widget
// lies over the layer, or the window is not shown, a frame repaints
// everything under the layer as any see-through widget's repaint does.
class FrameLayer : public QWidget {
  Q_OBJECT
 public:
  FrameLayer(std::function<void(QPainter&)> draw, QWidget* parent);

  // Paints the next frame.
  void frame();
  // Whether the picture of what lies under it is kept.
  bool keeping() const { return !under.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool overlaid() const;
  void take();
  std::function<void(QPainter&)> draw;
  QImage under;
  bool taking = false;
  // Frames drawn from the picture kept now; whether the last picture was
  // dropped before a second frame drew from it; whether anything under
  // the layer was painted since the last frame.
  int uses = 0;
  bool wasted = false;
  bool moved = false;
};

// The frames of a widget that other widgets lie over (those after it in its
// parent, such as cards over a moving field), repainting none of them nor
// what lies under it. It stands over all its siblings, the size and place
// of `moving`. Whenever Qt paints the window's screen picture over its rect,
// the moving widget paints nothing and this one reads what Qt painted there
// (the window without the moving picture) and paints the widgets over the
// moving one alone; it then composes the moving picture between the two as
// Qt would. A frame composes the same from what it read, repainting only
// this widget (and whatever lies over it from outside its parent, which Qt
// paints over it). Anything that changes in its rect is repainted by Qt and
// read afresh. Painted into anything but the screen picture (a grab), it
// draws nothing and the moving widget paints itself.
class FrameBetween : public QWidget {
  Q_OBJECT
 public:
  // `picture` gives the moving widget's frame: a premultiplied picture of
  // its size at the scale given.
  FrameBetween(QWidget* moving, std::function<const QImage&(qreal scale)> picture);

  // Paints the next frame.
  void frame();
  // Whether a paint into `device` (the moving widget's redirected() while
  // it paints) goes to the window's screen picture, which this layer
  // composes; the moving widget then paints nothing.
  bool composes(const QPaintDevice* device) const;
  // Whether a frame can repaint this widget alone.
  bool keeping() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void read(const QImage& screen, QPoint at, const QRegion& fresh);
  QWidget* moving;
  std::function<const QImage&(qreal scale)> picture;
  // Premultiplied, per device pixel: what lies under the moving widget,
  // and what lies over it alone. The frame is above over moving over below.
  QImage below;
  QImage above;
  // Where `below` and `above` hold what the screen shows, and where this
  // widget stood in the window when they were read.
  QRegion known;
  QPoint placed;
  bool framing = false;
};
