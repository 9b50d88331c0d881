#pragma once
// The plate: the large glass panel that carries a screen's content, its
// outline cut by bites (circles from outside, such as a resting bubble
// disc), and the shared machinery cards use for the same cuts. All
// arithmetic here is plain; PlateView (plate_view.hpp) only paints it.

#include "visual/animation.hpp"
#include "visual/theme.hpp"

#include <QColor>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A circle cut out of a plate's outline, given in the plate's coordinate
// space ("plate": the plate's padded box, origin at its top-left corner).
struct Bite {
  static constexpr const char* space = "plate";

  QPointF centre;
  double radius = 0;

  struct Intrusions {
    double leading = 0;
    double trailing = 0;
    bool operator==(const Intrusions&) const = default;
  };
  // How far the bite reaches into `rect` from its left side (a centre at
  // or left of the middle) or from its right side, at the rectangle's row
  // nearest the centre; each limited to 0…width.
  Intrusions intrusions(const QRectF& rect) const;

  // The same bite seen from a space whose origin lies at `origin`.
  Bite movedBy(QPointF offset) const { return {centre + offset, radius}; }
  // Whether the bite, with fillets of `filleting` times its radius, comes
  // near enough to touch the outline of a shape over `rect`.
  bool reaches(const QRectF& rect, double filleting) const;

  bool operator==(const Bite&) const = default;
};

// A measured frame rounded to half points: x, y, width and height each
// become round(2v) / 2, halves away from zero.
QRectF settled(const QRectF& rect);

// How far from a corner a continuous corner's turn starts, in radii: a
// rect less than twice that across has circular corners instead.
inline constexpr double continuousReach = 1.528;
// A rounded rectangle with continuous (curvature-smooth) corners.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

// The outline of a plate or card: a continuous rounded rectangle less its
// bites, each notch rounded by fillets where it meets a straight side.
struct PlateShape {
  double corner = Theme::plateRadius;
  std::vector<Bite> bites;  // in the shape's own coordinates
  double filleting = 1.0 / 3.0;

  // The outline for `rect`. The set operations read every operand with
  // the non-zero fill rule; the result carries the rule Qt gives it.
  QPainterPath path(const QRectF& rect) const;
  // A band `width` wide just inside the outline: the outline stroked at
  // twice the width and clipped to the shape.
  QPainterPath edged(const QRectF& rect, double width) const;
  // The same band for an outline path() already gave.
  static QPainterPath band(const QPainterPath& outline, double width);
  // The runs of rows (top and bottom y), top to bottom, over which the
  // outline for `rect` is only its two straight sides, clear of the
  // corners' turns and of every bite and its fillets: each such row of the
  // filled shape is the same. Empty when no row is.
  std::vector<std::pair<double, double>> plainRows(const QRectF& rect) const;

  bool operator==(const PlateShape&) const = default;
};

// What a plate hands down to its content, passed explicitly: the bites (in
// the plate's space), whether a panel covers the plate, and whether the
// window has the user's attention.
struct PlateContext {
  std::vector<Bite> plateBites;
  bool plateBehind = false;
  bool attentive = true;
  bool operator==(const PlateContext&) const = default;
};

// The sideways padding that keeps a row clear of the bites: the largest
// leading and trailing intrusion on the row's frame (in the plate's space)
// plus 6, or 0 without one. None with Reduce Motion, and none until the
// frame is known (a zero frame).
QMarginsF flowingAround(const std::vector<Bite>& bites, const QRectF& frame, bool stillness);

// The plate's box model.
namespace PlateLayout {
inline constexpr double maxContentWidth = 520;
inline constexpr double spacing = 18;
inline constexpr QMarginsF padding{18, 30, 18, 28};
// Least content height for a plate that keeps at least `holding` high.
double minimumContentHeight(std::optional<double> holding);
// The shadow: black, radius 30, offset (0, 24).
QColor shadowColour(ColorScheme scheme);
inline constexpr double shadowRadius = 30;
inline constexpr double shadowY = 24;
}  // namespace PlateLayout

// The sparkle control shared by plates and cards: whether the sparkle
// layer shows, its seed (`walk`) and when it was told to land. Landing
// hides the layer PipeSparkle::flare seconds later; that wait restarts
// whenever `landed` changes, and a wait cut short still hides the layer.
class SparkleControl {
 public:
  // `draw` gives raw 32-bit values for new seeds (0 is skipped).
  SparkleControl(Motion::Timeline& timeline, std::function<std::uint32_t()> draw = {});

  // First appearance: the sparkling handler runs once and the landing task
  // starts.
  void appear(bool sparkling, bool flares, bool stillness);
  // `sparkling` changed: on starts a fresh sparkle; off lands it when
  // `flares` (the card passes whether it is lit and showing) and motion is
  // allowed; otherwise hides it.
  void sparklingChanged(bool sparkling, bool flares, bool stillness);
  // A card became lit: a one-off flare that lands at once, unless a
  // sparkle already shows or motion is reduced.
  void litBecameTrue(bool stillness);

  bool showing() const { return shown; }
  std::uint32_t walk() const { return seed; }
  std::optional<double> landed() const { return landedAt; }
  // Opacity of the sparkle layer (it fades in and out over
  // PipeSparkle::fading with an ease-out).
  double opacity(double now) const { return layer.value(now); }
  bool animating(double now) const { return layer.running(now) || shown; }
  // The part of that which ends by itself: the layer fading in or out (a
  // sparkle that shows goes on for as long as it is wanted).
  bool fading(double now) const { return layer.running(now); }

  // Called after every change, so a view can repaint.
  std::function<void()> changed;

 private:
  void setShowing(bool value);
  void setLanded(std::optional<double> value);
  std::uint32_t freshSeed();

  Motion::Timeline& timeline;
  std::function<std::uint32_t()> draw;
  bool shown = false;
  std::uint32_t seed = 1;
  std::optional<double> landedAt;
  Motion::Tween layer;
  Motion::KeyedTask<std::optional<double>> landing;
};

// A plate's timed state: its sparkle and the cover that hides it while a
// panel lies over it.
class PlateState {
 public:
  explicit PlateState(Motion::Timeline& timeline, Motion::Access access = {}, std::function<std::uint32_t()> draw = {});

  // First appearance with the plate's inputs.
  void appear(bool sparkling, bool flares, bool behind);
  void setSparkling(bool sparkling);
  void setFlares(bool flares) { flaring = flares; }
  // A panel covers the plate: the opaque cover comes and goes with an
  // ease-out of 0.25 s.
  void setBehind(bool behind);
  void setAccess(Motion::Access value) { access = value; }
  Motion::Access accessibility() const { return access; }

  const SparkleControl& sparkle() const { return control; }
  double cover(double t) const { return covering.value(t); }
  bool animating(double t) const { return covering.running(t) || control.animating(t); }
  // The part of that which ends by itself, the sparkle that shows aside.
  bool settling(double t) const { return covering.running(t) || control.fading(t); }
  // The glass layer's fill and opacity: solid and opaque under Reduce
  // Transparency, else the plate tint at `veil`.
  static QColor glassTint(ColorScheme scheme, bool plain);
  static double glassOpacity(bool plain, double veil) { return plain ? 1 : veil; }

  std::function<void()> changed;

 private:
  Motion::Timeline& timeline;
  Motion::Access access;
  SparkleControl control;
  bool sparkling = false;
  bool flaring = false;
  bool behind = false;
  Motion::Tween covering;
};
