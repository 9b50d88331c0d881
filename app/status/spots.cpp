/*
 * Runs the small motion model behind the status spots. set reseeds the per-spot arrays when the
 * count changes and stores new radii. advance adds up, for each spot, a pull to the centre, a
 * wander that changes with model time and the pushes of overlapping neighbours, then updates
 * damped velocities and clamps positions. positions_, velocities_, phases_ and radii_ are
 * index-aligned; advance relies on set having given all four the same length. changed fires after
 * any advance and after any set that altered something.
 */
#include "status/spots.hpp"

#include <algorithm>
#include <cmath>

void Spots::set(const std::vector<double>& radii, double w, double h) {
  bool moved = false;
  if (radii.size() != radii_.size()) {
    const std::size_t n = radii.size();
    // All arrays are refilled, so a new count starts every spot at rest.
    positions_.assign(n, {});
    velocities_.assign(n, {});
    phases_.assign(n, 0);
    for (std::size_t j = 0; j < n; ++j) {
      // 2.4 rad apart, near the golden angle, so no two spots start close.
      const double angle = 2.4 * static_cast<double>(j);
      // Spot 0, at angle 0, starts at (0.75 w, h / 2); each next spot lies 2.4 rad further round
      // the ellipse.
      positions_[j] = {w / 2 + w * std::cos(angle) * 0.25, h / 2 + h * std::sin(angle) * 0.25};
      phases_[j] = 1.7 * static_cast<double>(j);
    }
    moved = true;
  }
  // The same count with equal radii leaves moved false, so changed is not called.
  if (radii != radii_) {
    radii_ = radii;
    moved = true;
  }
  if (moved && changed) changed();
}

void Spots::advance(double w, double h) {
  time_ += step;
  const std::size_t n = positions_.size();
  std::vector<PlanePoint> force(n);
  // Starting at 1 keeps r / largest finite when every radius is zero; radii below 1 are measured
  // against 1.
  double largest = 1;
  for (double r : radii_) largest = std::max(largest, r);

  for (std::size_t i = 0; i < n; ++i) {
    const double r = radii_[i];
    const double k = r / largest;
    const PlanePoint p = positions_[i];
    // The largest spot (k = 1) is pulled at 3.6, and a spot of no size at 0.6.
    const double pull = 3 * k + 0.6;
    force[i].x += pull * (w / 2 - p.x);
    force[i].y += pull * (h / 2 - p.y);
    // Smaller spots wander further.
    const double wander = 1.1 - k;
    const double phase = phases_[i];
    force[i].x += wander * w * std::cos(0.15 * time_ + phase) * 0.18;
    force[i].y += wander * h * std::sin(0.2 * time_ + 1.3 * phase) * 0.24;

    for (std::size_t j = i + 1; j < n; ++j) {
      const double rj = radii_[j];
      const PlanePoint d{positions_[j].x - p.x, positions_[j].y - p.y};
      // Floored at 1, so the division below never divides by zero.
      const double dist = std::max(std::hypot(d.x, d.y), 1.0);
      double overlap = r + rj - dist;
      if (overlap <= 0) continue;
      // Spots nearly on top of each other spring apart hard.
      overlap *= dist < 0.35 * std::max(r, rj) ? 6 : 0.6;
      const PlanePoint push{d.x / dist * overlap, d.y / dist * overlap};
      const double mine = r * r, theirs = rj * rj, both = mine + theirs;
      // The larger spot takes the smaller part of the push; two spots of no
      // size split it evenly.
      const double toMe = both > 0 ? theirs / both : 0.5;
      const double toThem = both > 0 ? mine / both : 0.5;
      force[i].x -= push.x * toMe;
      force[i].y -= push.y * toMe;
      force[j].x += push.x * toThem;
      force[j].y += push.y * toThem;
    }
  }

  for (std::size_t i = 0; i < n; ++i) {
    PlanePoint& v = velocities_[i];
    PlanePoint& p = positions_[i];
    // Velocity keeps 0.8 of itself each step as damping, and the position moves by half of
    // velocity × step.
    v.x = (v.x + force[i].x * step) * 0.8;
    v.y = (v.y + force[i].y * step) * 0.8;
    p.x += v.x * step * 0.5;
    p.y += v.y * step * 0.5;
    const double margin = 0.3 * radii_[i];
    // A spot of radius 20 may sit from −6 to w + 6 across.
    p.x = std::clamp(p.x, -margin, w + margin);
    p.y = std::clamp(p.y, -margin, h + margin);
  }
  ++tick_;
  if (changed) changed();
}

PlanePoint Spots::place(std::size_t i, double w, double h) const {
  // An index past the spots gives the centre.
  if (i < positions_.size()) return positions_[i];
  return {w / 2, h / 2};
}
