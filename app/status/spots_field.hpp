#pragma once
// The summary card's background: a soft field of coloured spots, or a glow
// when nothing is live. Each drawn spot glides 0.5 s (ease-in-out) from
// where it is drawn now to the model's place; a new number of spots is
// drawn at once. Only the field's rect repaints, at most 30 times a second,
// and in a parent a frame repaints neither the cards over the field nor
// what lies under it (see FrameBetween).

#include <QColor>
#include <QPainter>
#include <QWidget>

#include <memory>
#include <vector>

#include "status/plane_point.hpp"
#include "visual/frame_layer.hpp"
#include "visual/animation.hpp"
#include "visual/theme.hpp"

struct DrawnSpot {
  QColor colour;
  double diameter = 0;
  PlanePoint centre;
};

class SpotsField : public QWidget {
  Q_OBJECT
 public:
  explicit SpotsField(QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());

  void setScheme(ColorScheme scheme);
  // The spots as the model places them now.
  void setSpots(const std::vector<DrawnSpot>& spots);
  // Where spot i is drawn at `t`.
  DrawnSpot drawn(std::size_t i, double t) const;
  std::size_t count() const { return glides.size(); }
  // Whether a spot drawn at `t` would stand more than `by` points apart
  // from where it was last painted (or differ in colour). Frames glide on
  // without painting until a spot has moved `unseen`: the field is blurred,
  // so smaller moves cannot be told, and the spots mostly creep far slower
  // than a point a frame.
  bool movedSincePainted(double t, double by = unseen) const;
  static constexpr double unseen = 0.75;
  // The widget reaches this far past the field on every side, so the blur
  // fades out instead of ending at an edge: three times the glow's blur
  // radius (9) from the glow's edge, which lies 4 points inside the field.
  static constexpr double spread = 24;
  QSizeF fieldSize() const { return QSizeF(width() - 2 * spread, height() - 2 * spread); }

  // The field in `size`: spots blurred and faded, or the glow. The blur
  // works on a small picture scaled up, as the field is soft anyway.
  static void paint(QPainter& painter, QSizeF size, const std::vector<DrawnSpot>& spots, ColorScheme scheme);
  // The same into `out`, a picture of the whole widget (the field and the
  // spread around it) at `scale`, the field faded to `opacity`.
  static void picture(QImage& out, QSizeF size, qreal scale, const std::vector<DrawnSpot>& spots, ColorScheme scheme,
                      double opacity = 1);
  // A frame whose soft picture stays within this many levels of the one on
  // screen in every channel is not painted: scaled up, it differs as little.
  static constexpr int unseenLevels = 1;
  // What paints its frames, in a parent.
  const FrameBetween* frameLayer() const { return layer; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  struct Glide {
    QColor colour;
    Motion::Tween x, y, diameter;
  };
  void frame();
  // The field drawn small and soft (before it is scaled up to the screen).
  static QImage softPicture(QSizeF size, qreal scale, const std::vector<DrawnSpot>& spots, double opacity);
  // A soft picture scaled up by hand to the whole widget at `scale`.
  static void scaledUp(const QImage& soft, QImage& out, QSizeF size, qreal scale);
  // The whole widget's device pixels for a field of `size`.
  static QSize pixelsOf(QSizeF size, qreal scale);
  // The spots as drawn at `t`.
  std::vector<DrawnSpot> drawnAt(double t) const;
  // Whether a spot stands further than `by(now, then)` from where it was
  // painted, or differs in colour.
  template <typename Bound>
  bool movedBeyond(double t, Bound by) const;
  // Whether a spot may have moved far enough from where it was painted to
  // change its picture by a level: `unseen`, or more for a softer spot.
  bool creptIntoSight(double t) const;
  // Whether the spots at `t` would look as the picture on screen does.
  bool looksAsShown(double t);
  // The whole field now at `scale`, noted as shown.
  const QImage& frameAt(qreal scale, double opacity);
  // Draws the field as it stands at the timeline's now.
  void paintNow(QPainter& painter);
  Motion::Timeline& timeline;
  ColorScheme scheme = ColorScheme::light;
  std::vector<Glide> glides;
  std::vector<DrawnSpot> painted;  // as the last paint drew them
  std::unique_ptr<Motion::Ticket> next;
  FrameBetween* layer = nullptr;
  QImage frameImage;  // the latest frame of the field
  QImage shown;       // its soft picture
  QImage candidate;   // the soft picture last looked at, at candidateAt
  double candidateAt = -1;
  qreal shownScale = 1;
  double shownOpacity = 1;
};
