#include "account/plane.hpp"

void Plane::answer(const std::vector<Proto::TunnelState>&) {
  ++answered;
  if (keys_.accounts().empty()) return;
}
