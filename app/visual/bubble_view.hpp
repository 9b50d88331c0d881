#pragma once
// The bubble widget over the plain state of bubble.hpp.

#include "visual/bare_button.hpp"
#include "visual/frame_layer.hpp"
#include "visual/surface_paint.hpp"

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// The bubble widget: lay it over the whole area the panel may float in.
// The surface widget is shown inside the open panel below its 56-high
// band (or risen into it); the control is painted in the resting disc.
class BubbleView : public QWidget {
  Q_OBJECT
 public:
  explicit BubbleView(QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());
  // Has `host`, which holds `view` over its whole area, take clicks only
  // where the view does.
  static void follow(QWidget* host, BubbleView* view);

  void setPlacement(const BubblePlacement& placement);
  void setOpen(bool open);
  bool isOpen() const { return state.isOpen(); }
  void setShowing(bool showing);
  void setScheme(ColorScheme scheme);
  void setAccess(Motion::Access access);
  // `control` draws the resting control into the disc's rect; `box` is
  // the part of the disc, centred in it, where it draws (all of it when
  // empty).
  void setControl(std::function<void(QPainter&, const QRectF&)> control, QSizeF box = {});
  // Paints the next frame of a moving control. While the disc rests, a
  // layer of its own paints it, and nothing under it is painted again.
  void controlFrame();
  // The layer the resting control is painted on.
  const FrameLayer* controlLayer() const { return layer; }
  // Without a surface the bubble has closed: the open glass's kept
  // shadow, as large as the panel, goes with it. `rise` lifts the
  // surface's top into the band, under the close button, which stays
  // above it: room for what the surface draws past its content's top
  // edge, a glow, to fade out inside it.
  void setSurface(QWidget* surface, int rise = 0);
  // Where a surface is best made: one handed over from here goes into the
  // window only once the glass has grown. A widget leaving the window, or
  // one made in it and moved, first walks every widget of the window.
  QWidget* surfaceStage() const { return stage; }
  // The surface's content changed while the glass grows or shrinks over
  // its picture: the picture is taken again at the next frame.
  void surfaceChanged();
  void setPinned(QWidget* pinned);
  const BubbleState& bubble() const { return state; }
  Shaped shape() const;

 signals:
  // The disc was clicked while resting; the close button, or the shadow
  // beside the panel, while open.
  void openRequested(bool open);
  // Where the bubble takes clicks changed (in its own coordinates): the
  // disc at rest, the panel with its shadow's room when open, all of it
  // while it moves, nowhere while hidden.
  void takingChanged(const QRegion& area);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void arrange();
  QPointF anchor(const Shaped& shape) const;
  // Where the resting control draws, if the disc rests.
  std::optional<QRect> controlArea() const;
  // Where the surface lies in the panel of `shape`.
  QRect surfaceArea(const Shaped& shape) const;
  // Puts the hidden surface on the stage, or back in the bubble to be shown.
  void stageSurface(bool shown);
  void dressStage();
  // The surface's picture as it would draw in `area`, at this widget's
  // pixel ratio.
  QPixmap surfacePicture(const QRect& area) const;
  Motion::Timeline& timeline;
  BubbleState state;
  BubblePlacement placement;
  FrameClock frames;
  // Arranges once more when the glass settles, on the view's own
  // timeline, so the surface shows when that time is reached rather than on
  // whichever screen frame comes after it.
  std::unique_ptr<Motion::Ticket> settling;
  ColorScheme scheme = ColorScheme::light;
  std::function<void(QPainter&, const QRectF&)> control;
  QSizeF controlBox;
  FrameLayer* layer;
  QPointer<QWidget> surface;
  // A window of its own, never shown, that holds the surface while it is
  // hidden (the glass growing or shrinking over its picture). A picture of
  // a hidden widget first lays out every widget of its window: in the
  // app's window, every card of a long list, on every frame of the glass;
  // here, only the surface's own.
  QWidget* stage;
  int surfaceRise = 0;
  // The surface's picture through the glass's frames: taken once a growth
  // or a shrinking (a render of the panel and every row in view costs more
  // than the rest of a frame), again only when the surface changed or its
  // size did.
  QPixmap picture;
  QPointer<QWidget> pinned;
  BareButton* close;
  QRegion taken;
  SurfacePaint::BubbleKeep glass;
};
