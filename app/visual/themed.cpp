/*
 * Restarts the eased fade from the on-screen dark weight whenever the scheme actually changes.
 */
#include "visual/themed.hpp"

void Themed::set(ColorScheme scheme, double now) {
  if (scheme == to) return;
  fromDark = darkness(now);
  to = scheme;
  start = now;
}

double Themed::darkness(double now) const {
  const double t = Motion::Curve::easeInOut(duration).progress(now - start);
  return fromDark + (weight(to) - fromDark) * t;
}
