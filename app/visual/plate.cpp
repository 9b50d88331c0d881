/*
 * Computes plate and card outlines and the timing of their sparkle and cover. PlateShape::path
 * starts from continuousRoundedRect, cuts each nearby bite, then rounds each notch where it meets
 * a straight side, using per-side frames from edgesOf. band, plainRows and flowingAround derive
 * the edge band, plain row runs and row padding from the same outline and bites. SparkleControl
 * turns sparkling and lit changes into a fading layer tween plus a keyed landing wait, and
 * PlateState feeds it the plate's inputs beside the cover tween, forwarding every change notice.
 */
#include "visual/plate.hpp"

#include "visual/pipe_views.hpp"

#include <QPainterPathStroker>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>

Bite::Intrusions Bite::intrusions(const QRectF& rect) const {
  if (!(rect.width() > 0)) return {};
  // d is the vertical distance from the centre to the rectangle's rows, 0 when the centre lies
  // level with them; the nearest row cuts the widest chord.
  const double cy = centre.y(), cx = centre.x();
  double d = 0;
  if (cy < rect.top()) {
    d = rect.top() - cy;
  } else if (cy > rect.bottom()) {
    d = cy - rect.bottom();
  }
  if (radius <= d) return {};
  // Half the chord at that row. Example: rect x 0…300, y 100…140, bite at (0, 80) radius 50: d =
  // 20, h ≈ 45.8, so leading ≈ 45.8.
  const double h = std::sqrt(radius * radius - d * d);
  const double width = rect.width();
  // A centre exactly at the middle counts as leading.
  if (cx > rect.center().x()) return {0, std::clamp(rect.right() - (cx - h), 0.0, width)};
  return {std::clamp(cx + h - rect.left(), 0.0, width), 0};
}

// Example: 10.25 becomes round(20.5) / 2 = 10.5, and −0.25 becomes −0.5.
QRectF settled(const QRectF& rect) {
  auto half = [](double v) { return std::round(2 * v) / 2; };  // std::round: halves away from zero
  return {half(rect.x()), half(rect.y()), half(rect.width()), half(rect.height())};
}

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  // An empty rectangle returns before radius is read; then a radius of 0, negative or NaN gives
  // the plain rectangle.
  if (rect.isEmpty()) return path;
  // A continuous corner starts its turn about 1.528 radii from the corner
  // and bends with control points pulled toward it, so the curvature rises
  // smoothly instead of jumping as on a circular arc; the control factor
  // puts the curve's midpoint where the circular arc's would be.
  constexpr double reachFactor = continuousReach;
  constexpr double pull = 0.178;
  const double half = std::min(rect.width(), rect.height()) / 2;
  if (!(radius > 0)) {
    path.addRect(rect);
    return path;
  }
  // Example: radius 20 needs a = 30.56 from each corner, so a rectangle under 61.12 across falls
  // back to circular corners.
  if (radius * reachFactor > half) {
    // No room for the long continuous turn: circular corners, which reach
    // a circle or capsule at half the shorter side.
    path.addRoundedRect(rect, std::min(radius, half), std::min(radius, half));
    return path;
  }
  const double a = radius * reachFactor;
  // Each corner is one cubic between the two sides at distance a from the corner, its control
  // points k along the sides from it; for radius 20, k ≈ 5.44.
  const double k = a * pull;
  const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
  path.moveTo(l + a, t);
  path.lineTo(r - a, t);
  path.cubicTo(r - k, t, r, t + k, r, t + a);
  path.lineTo(r, b - a);
  path.cubicTo(r, b - k, r - k, b, r - a, b);
  path.lineTo(l + a, b);
  path.cubicTo(l + k, b, l, b - k, l, b - a);
  path.lineTo(l, t + a);
  path.cubicTo(l, t + k, l + k, t, l + a, t);
  path.closeSubpath();
  return path;
}

namespace {

// One straight side of the rectangle in a frame of its own: n along the
// outward normal, t along the side; the plate lies at n < at.
struct Edge {
  // at is the side's coordinate along the outward normal, negated for left and top so outward
  // always means larger n; lo…hi is the side's stretch between points `corner` in from each end.
  double at, lo, hi;
  // toFrame and fromFrame are inverses: a point to (n, t) and back.
  std::function<std::pair<double, double>(QPointF)> toFrame;
  std::function<QPointF(double, double)> fromFrame;
};

std::array<Edge, 4> edgesOf(const QRectF& rect, double corner) {
  const double minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
  return {{
      {maxX, minY + corner, maxY - corner,
       [](QPointF p) {
         return std::pair{p.x(), p.y()};
       },
       [](double n, double t) { return QPointF(n, t); }},
      {-minX, minY + corner, maxY - corner,
       [](QPointF p) {
         return std::pair{-p.x(), p.y()};
       },
       [](double n, double t) { return QPointF(-n, t); }},
      {maxY, minX + corner, maxX - corner,
       [](QPointF p) {
         return std::pair{p.y(), p.x()};
       },
       [](double n, double t) { return QPointF(t, n); }},
      {-minY, minX + corner, maxX - corner,
       [](QPointF p) {
         return std::pair{-p.y(), p.x()};
       },
       [](double n, double t) { return QPointF(t, -n); }},
  }};
}

QPainterPath circle(QPointF centre, double radius) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.addEllipse(centre, radius, radius);
  return path;
}

// The set operations in path() read operands with the non-zero rule, so the helpers here give
// every operand that rule.
QPainterPath winding(QPainterPath path) {
  path.setFillRule(Qt::WindingFill);
  return path;
}

}  // namespace

QPainterPath PlateShape::path(const QRectF& rect) const {
  const QPainterPath base = continuousRoundedRect(rect, corner);
  QPainterPath result = base;
  for (const auto& bite : bites) {
    const QPointF c = bite.centre;
    const double r = bite.radius;
    // g is the fillet radius; a fillet circle touching the bite from outside has its centre v = r
    // + g from the bite's.
    const double g = filleting * r;
    const double v = r + g;
    // A bite whose reach square misses the rectangle leaves the outline untouched; Bite::reaches
    // tests the same square.
    if (!rect.intersects(QRectF(c.x() - v, c.y() - v, 2 * v, 2 * v))) continue;
    const QPainterPath cut = circle(c, r);
    result = result.subtracted(cut.intersected(base));
    for (const auto& edge : edgesOf(rect, corner)) {
      const auto [nB, tB] = edge.toFrame(c);
      if (!(edge.at < nB + r && nB - r < edge.at)) continue;
      // q is the normal offset from the bite's centre to the line g inside the side where fillet
      // centres lie; s is how far along the side such a centre sits at distance v. Example: r =
      // 30, g = 10, centre on the side: q = −10, s ≈ 38.7.
      const double q = (edge.at - g) - nB;
      if (std::abs(q) > v) continue;
      const double s = std::sqrt(v * v - q * q);
      // nT is the normal coordinate where bite and fillet touch, r of the way along v between
      // their centres: at − 7.5 in the example.
      const double nT = nB + r * q / v;
      for (double sign : {1.0, -1.0}) {
        const double tc = tB + sign * s;
        // A fillet whose touch point on the side falls within a corner's stretch is skipped.
        if (!(edge.lo <= tc && tc <= edge.hi)) continue;
        const QPointF w = edge.fromFrame(edge.at, tc);
        const QPointF corner = edge.fromFrame(nT, tB);
        const QPointF x = edge.fromFrame(edge.at - g, tc);
        QPainterPath box;
        box.setFillRule(Qt::WindingFill);
        box.addRect(QRectF(std::min(w.x(), corner.x()), std::min(w.y(), corner.y()), std::abs(corner.x() - w.x()),
                           std::abs(corner.y() - w.y())));
        // Inside the box from the fillet's touch on the side to the bite-fillet contact level on
        // the bite's centre line, the plate left outside both circles is the sharp spur between
        // them; cutting it leaves the fillet's arc as the notch's rim.
        const QPainterPath web = box.intersected(base).subtracted(cut).subtracted(circle(x, g));
        result = result.subtracted(web);
      }
    }
  }
  return result;
}

QPainterPath PlateShape::edged(const QRectF& rect, double width) const { return band(path(rect), width); }

QPainterPath PlateShape::band(const QPainterPath& outline, double width) {
  QPainterPathStroker stroker;
  stroker.setWidth(2 * width);
  stroker.setJoinStyle(Qt::MiterJoin);
  // The stroke reaches width on both sides of the outline; intersecting with the outline keeps
  // only the inner half, width deep.
  return winding(stroker.createStroke(outline)).intersected(outline);
}

bool Bite::reaches(const QRectF& rect, double filleting) const {
  // The square the outline tests a bite against: its radius with fillets.
  const double v = radius * (1 + filleting);
  return rect.intersects(QRectF(centre.x() - v, centre.y() - v, 2 * v, 2 * v));
}

std::vector<std::pair<double, double>> PlateShape::plainRows(const QRectF& rect) const {
  // Busy spans of rows, each a corner's turn or a bite's reach with its
  // fillets (the same square the outline tests a bite against).
  const double turn = std::max(corner, 0.0) * continuousReach;
  std::vector<std::pair<double, double>> busy{{rect.top(), rect.top() + turn}, {rect.bottom() - turn, rect.bottom()}};
  for (const auto& bite : bites) {
    if (!bite.reaches(rect, filleting)) continue;
    const double v = bite.radius * (1 + filleting);
    busy.emplace_back(bite.centre.y() - v, bite.centre.y() + v);
  }
  // busy always holds the two corner spans, so front() exists; sorted by top, the spans are swept
  // once.
  std::sort(busy.begin(), busy.end());
  std::vector<std::pair<double, double>> runs;
  double reached = busy.front().second;
  for (const auto& [from, to] : busy) {
    // A gap between everything reached so far and the next span's top is a plain run; touching
    // spans leave none. Example: rows 0…400, corner 20, one bite at y 100 with r 30 and filleting
    // 1/3: busy 0…30.56, 60…140, 369.44…400 give runs 30.56…60 and 140…369.44.
    if (from > reached) runs.emplace_back(reached, from);
    reached = std::max(reached, to);
  }
  return runs;
}

QMarginsF flowingAround(const std::vector<Bite>& bites, const QRectF& frame, bool stillness) {
  if (stillness || frame == QRectF()) return {};
  double lead = 0, trail = 0;
  for (const auto& bite : bites) {
    const auto in = bite.intrusions(frame);
    lead = std::max(lead, in.leading);
    trail = std::max(trail, in.trailing);
  }
  // The 6 is added only on a side that some bite actually intrudes on.
  return {lead > 0 ? lead + 6 : 0, 0, trail > 0 ? trail + 6 : 0, 0};
}

double PlateLayout::minimumContentHeight(std::optional<double> holding) {
  if (!holding) return 0;
  // 58 is the padding's top plus bottom, 30 + 28; holding 200 gives 142, and any holding under 58
  // gives 0.
  return std::max(*holding - 58, 0.0);
}

QColor PlateLayout::shadowColour(ColorScheme scheme) {
  return QColor::fromRgbF(0, 0, 0, scheme == ColorScheme::dark ? 0.8f : 0.35f);
}

SparkleControl::SparkleControl(Motion::Timeline& timeline, std::function<std::uint32_t()> draw)
    : timeline(timeline), draw(std::move(draw)), landing(timeline) {
  if (!this->draw) this->draw = [] { return QRandomGenerator::global()->generate(); };
}

// A seed of 0 never reaches walk(); a source giving only 0 keeps this loop from returning.
std::uint32_t SparkleControl::freshSeed() {
  for (;;) {
    if (auto value = draw(); value != 0) return value;
  }
}

void SparkleControl::setShowing(bool value) {
  // A repeated value returns early, so the layer's tween is not restarted mid-fade and changed
  // does not fire.
  if (value == shown) return;
  shown = value;
  layer.set(value ? 1 : 0, timeline.now(), Motion::Curve::easeOut(PipeSparkle::fading));
  if (changed) changed();
}

void SparkleControl::setLanded(std::optional<double> value) {
  landedAt = value;
  // The landing task is keyed by `landed`: a new value cancels the wait in
  // flight, and a cancelled wait still hides the layer.
  landing.run(landedAt, [this](Motion::Step step) {
    // With landed cleared there is no wait, so the layer stays as it is.
    if (!landedAt) return;
    step.wait(
        PipeSparkle::flare, [this] { setShowing(false); }, Motion::OnCancel::hurry);
  });
  // changed fires on every call, even when the value is the same.
  if (changed) changed();
}

void SparkleControl::appear(bool sparkling, bool flares, bool stillness) {
  sparklingChanged(sparkling, flares, stillness);
  // Runs the landing task once more with whatever landed value the handler left.
  setLanded(landedAt);
}

void SparkleControl::sparklingChanged(bool sparkling, bool flares, bool stillness) {
  if (sparkling) {
    // A new seed gives each sparkle its own network; clearing landed drops any pending hide.
    seed = freshSeed();
    setShowing(true);
    setLanded(std::nullopt);
  } else if (shown && flares && !stillness) {
    setLanded(timeline.date());
  } else {
    // Without a flash the layer just fades out.
    setShowing(false);
  }
}

void SparkleControl::litBecameTrue(bool stillness) {
  // A sparkle already showing keeps its seed and its landing.
  if (shown || stillness) return;
  seed = freshSeed();
  setShowing(true);
  // Shown and landed at once: one flash, then hidden after flare seconds.
  setLanded(timeline.date());
}

PlateState::PlateState(Motion::Timeline& timeline, Motion::Access access, std::function<std::uint32_t()> draw)
    : timeline(timeline), access(access), control(timeline, std::move(draw)) {
  // The forwarder reads changed when called, so it may be set after construction.
  control.changed = [this] {
    if (changed) changed();
  };
}

void PlateState::appear(bool sparklingNow, bool flares, bool behindNow) {
  sparkling = sparklingNow;
  flaring = flares;
  behind = behindNow;
  // On first appearance the cover jumps to its value instead of easing.
  covering.jump(behind ? 1 : 0);
  control.appear(sparkling, flaring, access.reduceMotion);
}

void PlateState::setSparkling(bool value) {
  if (value == sparkling) return;
  sparkling = value;
  // Uses the flares value last given by appear or setFlares; notices reach callers through the
  // control's forwarder.
  control.sparklingChanged(sparkling, flaring, access.reduceMotion);
}

void PlateState::setBehind(bool value) {
  if (value == behind) return;
  behind = value;
  covering.set(behind ? 1 : 0, timeline.now(), Motion::Curve::easeOut(0.25));
  if (changed) changed();
}

QColor PlateState::glassTint(ColorScheme scheme, bool plain) {
  return plain ? Theme::plateSolid(scheme) : Theme::plate(scheme);
}
