#pragma once
// Where in a list of tunnels to look for what the app's errands in the
// background watch each second: the menu-bar mark's switches, whether some
// tunnel is coming up, and the few tunnels that await their config, carry
// a purchased term or have DNS servers that fail. Found in one pass as a
// status is read, on the link's thread while the records are still in its
// cache, so that the main thread's errands need not walk a thousand
// tunnels each second to learn that nothing they watch has changed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "proto/status.hpp"

struct TunnelSights {
  // What the mark shows of one tunnel: its slot, and what decides how lit
  // its tile is.
  struct Switch {
    std::uint32_t slot = 0;
    bool actuallyUp = false;
    bool desiredUp = false;
    Proto::Reason reason = Proto::Reason::auto_;
    bool operator==(const Switch&) const = default;
  };

  // One per tunnel, in the list's order.
  std::vector<Switch> switches;
  // Some tunnel is raising (Proto::TunnelState::raising).
  bool raising = false;
  // Indices into the list, in its order: tunnels that await their config
  // and carry the term it is issued for.
  std::vector<std::size_t> awaiting;
  // Tunnels that carry a purchased term.
  std::vector<std::size_t> purchased;
  // Tunnels that are up while their DNS servers do not answer or fail
  // every lookup.
  std::vector<std::size_t> dnsFailing;

  static TunnelSights of(const std::vector<Proto::TunnelState>& tunnels);
  bool operator==(const TunnelSights&) const = default;
};
