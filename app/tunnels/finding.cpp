/*
 * Builds a tunnel card's graded findings from the whole status report. clashes gathers collisions
 * seen from both sides of a pair. warningsOnceOn drops DNS-sharing warnings whose named tunnel is
 * not up, and standingWarnings applies that only to a tunnel wanted or up. findings puts a
 * "Collisions" finding first, only on an open card of a tunnel not actually up, then "Warnings",
 * turning each item into words through says and help.
 */
#include "tunnels/finding.hpp"

#include "tunnels/tunnel_words.hpp"

namespace Tunnel {

std::vector<Clash> clashes(const Proto::TunnelState& tunnel, const std::vector<Proto::TunnelState>& among) {
  std::vector<Clash> out;
  for (const Proto::Collision& collision : tunnel.collisions) out.push_back({collision, tunnel.name});
  for (const Proto::TunnelState& other : among) {
    // Skipping the tunnel itself by name keeps its own collisions, already added above, from being
    // listed a second time.
    if (other.name == tunnel.name) continue;
    for (const Proto::Collision& collision : other.collisions) {
      if (collision.against == tunnel.name) out.push_back({collision, other.name});
    }
  }
  return out;
}

WarningRefs warningsOnceOn(const Proto::TunnelState& tunnel, const std::vector<Proto::TunnelState>& among) {
  WarningRefs out;
  for (const Proto::Warning& warning : tunnel.warnings) {
    // A dnsShared warning that names no other tunnel is kept as is; only a named one is checked
    // against the list.
    if (warning.kind == Proto::WarningKind::dnsShared && warning.other) {
      bool otherUp = false;
      for (const Proto::TunnelState& other : among) {
        if (other.name == *warning.other && other.actuallyUp) {
          otherUp = true;
          break;
        }
      }
      // The named tunnel is down or missing from among, so the shared DNS does not bite yet and
      // the warning is left out.
      if (!otherUp) continue;
    }
    out.push_back(warning);
  }
  return out;
}

WarningRefs standingWarnings(const Proto::TunnelState& tunnel, const std::vector<Proto::TunnelState>& among) {
  // A tunnel neither wanted nor up shows no warnings at all, even ones that would hold once it is
  // on.
  if (!tunnel.wanted() && !tunnel.actuallyUp) return {};
  return warningsOnceOn(tunnel, among);
}

std::vector<Finding> findings(const Proto::TunnelState& tunnel, const std::vector<Proto::TunnelState>& among,
                              const std::optional<std::string>& here, bool open) {
  std::vector<Finding> out;
  // The titles are worked out once from the whole list and shared by every sentence below.
  const Titled title = titled(among);
  if (!tunnel.actuallyUp && open) {
    Finding collisions{Finding::Grade::stops, "Collisions", {}};
    // The clash's holder reports it; this card is where it is seen.
    for (const Clash& clash : clashes(tunnel, among)) {
      collisions.said.push_back({says(clash.collision, clash.seenFrom, tunnel.name, here, title), std::nullopt});
    }
    // An empty heading is never pushed, so a tunnel with no clashes gets no "Collisions" block.
    if (!collisions.said.empty()) out.push_back(std::move(collisions));
  }
  Finding warnings{Finding::Grade::degrades, "Warnings", {}};
  for (const Proto::Warning& warning : standingWarnings(tunnel, among)) {
    warnings.said.push_back({says(warning, tunnel.name, title), help(warning, title)});
  }
  if (!warnings.said.empty()) out.push_back(std::move(warnings));
  return out;
}

}  // namespace Tunnel
