#pragma once
// What the status views show, built from the tunnels in the pane's order.
// Qt-free.
//
// STAND-IN: only what the tunnels pane reads: each tunnel's name and whether
// it is wanted or up, so that `quiet` and `asked` hold. The status panel's
// own work replaces it with the figures, rates and texts of every tunnel.

#include <optional>
#include <string>
#include <vector>

#include "proto/status.hpp"

struct TunnelReading {
  std::string id;  // the tunnel's name
  bool wantedOrUp = false;

  TunnelReading(const Proto::TunnelState& read, const std::vector<Proto::Sample>* history)
      : id(read.name), wantedOrUp(read.wanted() || read.actuallyUp) {
    (void)history;
  }
};

struct StatusReading {
  std::vector<TunnelReading> tunnels;

  // No tunnel is wanted or up.
  bool quiet() const {
    for (const TunnelReading& reading : tunnels) {
      if (reading.wantedOrUp) return false;
    }
    return true;
  }
  // The tunnels wanted or up, in order: the ones whose history is polled.
  std::vector<TunnelReading> asked() const {
    std::vector<TunnelReading> out;
    for (const TunnelReading& reading : tunnels) {
      if (reading.wantedOrUp) out.push_back(reading);
    }
    return out;
  }
};

// Where the status bubble sits over the pane, in points from the pane's edges.
struct StatusBubble {
  struct Inset {
    double top, leading, bottom, trailing;
  };
  static constexpr Inset inset{0, 20, 34, 0};
};
