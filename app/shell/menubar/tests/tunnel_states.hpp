#pragma once
// A tunnel as the daemon reports it, for the status item's tests: its name,
// its slot, whether it is up and whether it is wanted up.

#include <cstdint>
#include <string>

#include "proto/status.hpp"

namespace menubartest {

inline Proto::TunnelState tunnel(std::string name, std::uint32_t slot, bool up, bool desired = false) {
  Proto::TunnelState t;
  t.name = std::move(name);
  t.slot = slot;
  t.actuallyUp = up;
  t.desiredUp = desired;
  return t;
}

}  // namespace menubartest
