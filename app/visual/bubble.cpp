/*
 * Geometry and state for a pop-over that morphs from a resting disc into a panel. BubbleGeometry
 * turns a BubblePlacement and host size into a Shaped with both rects. BubbleState holds two
 * tweens: growth (disc to panel) and visibility (the resting disc). layers() and window() mix the
 * two shapes by those tweens at a given time, and Reduce Motion swaps the morph for a cross-fade.
 */
#include "visual/bubble.hpp"

#include <algorithm>

QRectF Shaped::rect(Beat beat) const {
  if (beat == Beat::open) return panel;
  // Resting is a square of `side` centred on the origin; its nose of side/2 rounds it into a disc.
  return {origin.x() - side / 2, origin.y() - side / 2, side, side};
}

double Shaped::nose(Beat beat) const { return beat == Beat::open ? corner : side / 2; }

Motion::Curve Bubbling::spring() { return Motion::Curve::spring(0.42, 0.86); }
Motion::Curve Bubbling::pop() { return Motion::Curve::spring(0.34, 0.62); }
Motion::Curve Bubbling::fade() { return Motion::Curve::easeOut(0.2); }

// An explicit point wins; push moves the disc outward, right when trailing and left otherwise.
QPointF BubbleGeometry::origin(const BubblePlacement& p, QSizeF bounds) {
  const bool trailing = p.from.horizontal == BubbleCorner::Horizontal::trailing;
  if (p.at) return {p.at->x() + (trailing ? p.push : -p.push), p.at->y()};
  // e is half the disc at rest scale (56 × 0.5 × 0.8 = 22.4), so the disc's edge meets the inset.
  // For a trailing disc in a 400-wide host with no inset or push, x = 377.6. A vertical centre
  // falls to the bottom formula, and a horizontal centre to the leading one.
  const double e = p.side * 0.5 * Bubbling::rest;
  const double x = trailing ? bounds.width() - p.inset.right() - e + p.push : e + p.inset.left() - p.push;
  const double y = p.from.vertical == BubbleCorner::Vertical::top ? e + p.inset.top()
                                                                  : bounds.height() - p.inset.bottom() - e;
  return {x, y};
}

QPointF BubbleGeometry::anchor(QPointF origin, QSizeF bounds) {
  // The negated tests also catch NaN sizes and fall back to the centre.
  if (!(bounds.width() > 0) || !(bounds.height() > 0)) return {0.5, 0.5};
  return {origin.x() / bounds.width(), origin.y() / bounds.height()};
}

double BubbleGeometry::panelWidth(double hostWidth) {
  // A host narrower than both margins gives 0 (40 − 56 clamps up), never a negative width.
  return std::min(std::max(hostWidth - 2 * Bubbling::floatMargin, 0.0), Theme::sheetWidth);
}

QMarginsF BubbleGeometry::openInset(const BubblePlacement& p, QSizeF bounds) {
  // Whatever width the panel leaves is split evenly, e.g. 400 − 344 gives 28 per side.
  const double side = std::max((bounds.width() - panelWidth(bounds.width())) / 2, 0.0);
  return {side, p.reachTop, side, Bubbling::floatMargin};
}

Shaped BubbleGeometry::shape(const BubblePlacement& p, QSizeF bounds) {
  const QMarginsF in = openInset(p, bounds);
  // Panel sizes clamp at 0 when the insets overrun the host. The last field is the open corner,
  // half the disc's side.
  return {origin(p, bounds), p.side,
          QRectF(in.left(), in.top(), std::max(bounds.width() - in.left() - in.right(), 0.0),
                 std::max(bounds.height() - in.top() - in.bottom(), 0.0)),
          p.side / 2};
}

double BubbleGeometry::squeezeScale(double squeeze) {
  // A squeeze of 0.5 gives 0.9; anything above 1 stops at 1.
  if (squeeze >= 0) return Bubbling::rest + (1 - Bubbling::rest) * std::min(squeeze, 1.0);
  return Bubbling::rest;
}

BubbleState::BubbleState(Motion::Timeline& timeline, Motion::Access access) : timeline(timeline), access(access) {}

std::optional<double> BubbleState::settlesAt() const {
  // The later of both end times when both run, else whichever runs, else none.
  const auto a = growth.doneAt(), b = visibility.doneAt();
  if (a && b) return std::max(*a, *b);
  return a ? a : b;
}

void BubbleState::setOpen(bool value) {
  // Repeated values return early, so a running animation is not restarted and `changed` does not
  // fire.
  if (value == open) return;
  open = value;
  beatNow = value ? Beat::open : Beat::resting;
  // The bubble animates its own beat, so a caller that flips `open`
  // without an animation still gets one.
  growth.set(value ? 1 : 0, timeline.now(), access.reduceMotion ? Bubbling::fade() : Bubbling::spring());
  if (changed) changed();
}

void BubbleState::setShowing(bool value) {
  if (value == shown) return;
  shown = value;
  visibility.set(value ? 1 : 0, timeline.now(), access.reduceMotion ? Bubbling::fade() : Bubbling::pop());
  if (changed) changed();
}

namespace {
QRectF lerp(const QRectF& a, const QRectF& b, double t) {
  return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
          a.height() + (b.height() - a.height()) * t};
}
}  // namespace

std::vector<BubbleState::Glass> BubbleState::layers(const Shaped& shape, double squeeze, double t) const {
  const double s = BubbleGeometry::squeezeScale(squeeze);
  const double g = growth.value(t);
  if (access.reduceMotion) {
    // Disc and panel cross-fade; nothing scales but the squeeze. A hidden
    // disc fades the whole bubble while closed.
    const double whole = open ? 1 : visibility.value(t);
    const double o = std::clamp(g, 0.0, 1.0);
    return {
        {shape.rect(Beat::resting), shape.nose(Beat::resting), s, 0, 1, (1 - o) * whole},
        {shape.rect(Beat::open), shape.nose(Beat::open), 1, 1, 0, o * whole},
    };
  }
  // The glass morphs between its two shapes as the beat animates; the
  // squeeze scale gives way to 1 as it grows, and a hidden disc shrinks to
  // nothing unless the bubble is open.
  const double v = open ? 1 : visibility.value(t);
  // With s = 0.8, g = 0.5 and v = 1, k = 0.8 + 0.2 × 0.5 = 0.9, reaching 1 at full growth.
  const double k = v * (s + (1 - s) * g);
  return {{lerp(shape.rect(Beat::resting), shape.rect(Beat::open), g),
           shape.nose(Beat::resting) + (shape.nose(Beat::open) - shape.nose(Beat::resting)) * g, k,
           std::clamp(g, 0.0, 1.0), std::clamp(1 - g, 0.0, 1.0), 1}};
}

BubbleState::Window BubbleState::window(const Shaped& shape, double squeeze, double t) const {
  const double g = growth.value(t);
  // Under Reduce Motion the window stays panel-sized at scale 1 and only fades in with growth.
  if (access.reduceMotion) {
    return {shape.rect(Beat::open), shape.nose(Beat::open), 1, std::clamp(g, 0.0, 1.0)};
  }
  const double s = BubbleGeometry::squeezeScale(squeeze);
  return {lerp(shape.rect(Beat::resting), shape.rect(Beat::open), g),
          shape.nose(Beat::resting) + (shape.nose(Beat::open) - shape.nose(Beat::resting)) * g, s + (1 - s) * g,
          std::clamp(g, 0.0, 1.0)};
}
