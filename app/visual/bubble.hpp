#pragma once
// The bubble: a pop-over that grows from a resting glass disc into a
// floating panel and shrinks back. Geometry, springs and the open/close
// state are plain; BubbleView (bubble_view.hpp) paints them.

#include "visual/animation.hpp"
#include "visual/theme.hpp"

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

enum class Beat { resting, open };

// Opacity of the resting control at a beat: 1 resting, 0 open.
inline double marked(Beat beat) { return beat == Beat::resting ? 1 : 0; }

// The bubble's two shapes.
struct Shaped {
  QPointF origin;  // centre of the resting disc
  double side = 56;
  QRectF panel;
  double corner = 28;

  QRectF rect(Beat beat) const;
  double nose(Beat beat) const;
  bool operator==(const Shaped&) const = default;
};

namespace Bubbling {
inline constexpr double side = 56;
inline constexpr double rest = 0.8;
inline constexpr double restingHalf = side * rest / 2;  // 22.4
inline constexpr double standoff = 8;
inline constexpr double floatMargin = 28;
inline constexpr double reach = 54;
inline constexpr double closeSize = 34;
inline constexpr double band = 56;  // the clear band above the surface
// The glass's drop shadow: blur radius and how far down it falls.
inline constexpr double shadowRadius = 18;
inline constexpr double shadowY = 6;
// Opening and closing; showing or hiding the resting disc; every
// animation under Reduce Motion.
Motion::Curve spring();
Motion::Curve pop();
Motion::Curve fade();
}  // namespace Bubbling

// Where the disc sits: which corner of the host, horizontally and
// vertically (a centred alignment places the disc as leading / bottom).
struct BubbleCorner {
  enum class Horizontal { leading, centre, trailing } horizontal = Horizontal::leading;
  enum class Vertical { top, centre, bottom } vertical = Vertical::bottom;
  bool operator==(const BubbleCorner&) const = default;
};

// The bubble's placement inputs.
struct BubblePlacement {
  BubbleCorner from;
  QMarginsF inset{20, 0, 0, 34};  // left, top, right, bottom
  double reachTop = Bubbling::reach;
  double side = Bubbling::side;
  double squeeze = 0;
  std::optional<QPointF> at;
  double push = 0;
  bool operator==(const BubblePlacement&) const = default;
};

namespace BubbleGeometry {
// Centre of the resting disc in a host of `bounds`.
QPointF origin(const BubblePlacement& p, QSizeF bounds);
// The disc's scale anchor as a fraction of the host (centre when empty).
QPointF anchor(QPointF origin, QSizeF bounds);
// The open panel's width: min(max(W − 56, 0), 560).
double panelWidth(double hostWidth);
// The panel's insets: centred horizontally, reachTop at the top, 28 below.
QMarginsF openInset(const BubblePlacement& p, QSizeF bounds);
Shaped shape(const BubblePlacement& p, QSizeF bounds);
// 0.8 + 0.2 × min(squeeze, 1), or 0.8 for a negative squeeze.
double squeezeScale(double squeeze);
}  // namespace BubbleGeometry

// The bubble's state: `open` (the caller's), the beat, how far the glass
// has grown, and whether the resting disc shows. Opening and closing
// always animate, whether or not the caller animated its change.
class BubbleState {
 public:
  explicit BubbleState(Motion::Timeline& timeline, Motion::Access access = {});

  void setOpen(bool open);
  void setShowing(bool showing);
  void setAccess(Motion::Access value) { access = value; }
  bool isOpen() const { return open; }
  bool showing() const { return shown; }
  Beat beat() const { return beatNow; }
  bool stillness() const { return access.reduceMotion; }

  // 0 at the disc, 1 at the panel (a spring may overshoot a little).
  double grown(double t) const { return growth.value(t); }
  // 0 to 1: the resting disc's visibility (scale under motion, opacity
  // under Reduce Motion).
  double visible(double t) const { return visibility.value(t); }
  // The panel content is present while open, and while it shrinks away.
  bool contentPresent(double t) const { return open || growth.running(t); }
  // Clicks land while open or showing.
  bool takesClicks() const { return open || shown; }
  bool animating(double t) const { return growth.running(t) || visibility.running(t); }
  // When the running animations are all done, if any is running.
  std::optional<double> settlesAt() const;

  // The glass at `t` for `shape`: its rect and radius, its scale about the
  // anchor, the ground tint's opacity and the control's opacity. Under
  // Reduce Motion two glasses cross-fade instead (see layers()).
  struct Glass {
    QRectF rect;
    double radius;
    double scale;
    double tint;     // opacity of the ground tint (0 resting, 1 open)
    double control;  // opacity of the resting control
    double opacity;  // of the whole glass
  };
  std::vector<Glass> layers(const Shaped& shape, double squeeze, double t) const;

  // The window through which the panel content shows at `t`: rect and
  // radius, scaled about `anchor` by scale + (1 − scale) × grown.
  struct Window {
    QRectF rect;
    double radius;
    double scale;
    double opacity;
  };
  Window window(const Shaped& shape, double squeeze, double t) const;

  std::function<void()> changed;

 private:
  Motion::Timeline& timeline;
  Motion::Access access;
  bool open = false;
  bool shown = true;
  Beat beatNow = Beat::resting;
  Motion::Tween growth{0};
  Motion::Tween visibility{1};
};
