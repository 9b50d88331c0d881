/*
 * Picks a title's scale: 1 if it fits, else the ratio, floored.
 */
#include "tunnels/pill_look.hpp"

#include <algorithm>

double PillLook::titleScale(double natural, double available) {
  if (natural <= available || natural <= 0) return 1;
  return std::max(smallest, available / natural);
}
