#pragma once
// Tunnel readings as the status tests write them: one tunnel named by its
// id, wanted or not, up or not, with the bytes it received and sent.

#include <cstdint>
#include <string>
#include <vector>

#include "status/status_reading.hpp"

namespace statustest {

inline TunnelReading reading(std::string id, bool wanted, bool up, std::uint64_t rx = 0, std::uint64_t tx = 0) {
  TunnelReading r;
  r.id = r.label = std::move(id);
  r.wanted = wanted;
  r.up = up;
  r.rxBytes = rx;
  r.txBytes = tx;
  return r;
}

// The ids of `readings`, in their order.
inline std::vector<std::string> ids(const std::vector<TunnelReading>& readings) {
  std::vector<std::string> out;
  for (const auto& r : readings) out.push_back(r.id);
  return out;
}

}  // namespace statustest
