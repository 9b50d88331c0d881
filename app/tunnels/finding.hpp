#pragma once
// The graded diagnostics on a tunnel's card: the collisions that stop it
// from coming up and the warnings that degrade it, gathered from the whole
// status report. Pure functions, recomputed for every card on every redraw.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "proto/status.hpp"

namespace Tunnel {

struct Finding {
  // Ordered: the worst grade of a list is its maximum.
  enum class Grade { degrades, stops };

  struct Said {
    std::string what;
    std::optional<std::string> help;  // quieter advice under the line
    bool operator==(const Said&) const = default;
  };

  Grade grade = Grade::degrades;
  std::string heading;  // "Collisions" or "Warnings"
  std::vector<Said> said;
  bool operator==(const Finding&) const = default;
};

// A collision that concerns a tunnel, and the name of the tunnel whose
// report holds it. Refers into the list it was found in.
struct Clash {
  const Proto::Collision& collision;
  const std::string& seenFrom;
};

// The tunnel's own collisions first, then those of every other tunnel of
// `among`, in order, that are against it. A pair both report gives two.
std::vector<Clash> clashes(const Proto::TunnelState& tunnel, const std::vector<Proto::TunnelState>& among);

using WarningRefs = std::vector<std::reference_wrapper<const Proto::Warning>>;

// The tunnel's warnings once it is on: a DNS conflict with a named tunnel
// only while that tunnel is actually up. Refers into `tunnel`.
WarningRefs warningsOnceOn(const Proto::TunnelState& tunnel, const std::vector<Proto::TunnelState>& among);
// The warnings that apply now: those once on, for a tunnel wanted or up.
WarningRefs standingWarnings(const Proto::TunnelState& tunnel, const std::vector<Proto::TunnelState>& among);

// The card's findings: "Collisions" (grade stops) on an open card of a
// tunnel not actually up, then "Warnings" (grade degrades). `here` is the
// current Wi-Fi name; `among` is every tunnel of the report, this one too.
std::vector<Finding> findings(const Proto::TunnelState& tunnel, const std::vector<Proto::TunnelState>& among,
                              const std::optional<std::string>& here, bool open);

}  // namespace Tunnel
