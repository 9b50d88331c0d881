#pragma once
// A small widget whose animation frames repaint only itself.

#include <QImage>
#include <QWidget>

#include <functional>

// Draws `draw` (in its own coordinates) over a picture of what lies under
// it, kept from one frame to the next, so a frame paints neither its
// parents nor the widgets beneath. Whenever something under it repaints,
// Qt paints this widget as a see-through one over the fresh pixels, and the
// picture is dropped; the next frame takes it again. While another widget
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
};
