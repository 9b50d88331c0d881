#pragma once
// The spots behind the status summary: a few soft discs pulled to the
// centre of their area, wandering a little and pushed apart. Qt-free.

#include <cstddef>
#include <functional>
#include <vector>

#include "status/plane_point.hpp"

class Spots {
 public:
  // Seconds of model time per step.
  static constexpr double step = 0.25;

  // Gives the spots these radii. A new number of spots reseeds them on an
  // ellipse round the centre; new sizes alone keep them where they are.
  void set(const std::vector<double>& radii, double w, double h);
  // Moves every spot by one step. Forces come from the positions before the
  // step; a spot may leave the area by at most 0.3 of its radius.
  void advance(double w, double h);
  // Spot i's position, or the area's centre when there is none.
  PlanePoint place(std::size_t i, double w, double h) const;

  const std::vector<PlanePoint>& positions() const { return positions_; }
  const std::vector<PlanePoint>& velocities() const { return velocities_; }
  const std::vector<double>& radii() const { return radii_; }
  const std::vector<double>& phases() const { return phases_; }
  double time() const { return time_; }
  long tick() const { return tick_; }

  // Called after a change that altered something.
  std::function<void()> changed;

 private:
  std::vector<PlanePoint> positions_;
  std::vector<PlanePoint> velocities_;
  std::vector<double> radii_;
  std::vector<double> phases_;
  double time_ = 0;
  long tick_ = 0;
};
