/*
 * Turns a tunnel's status into the English the cards show: the second line, the detail rows, the
 * footnote, the badges, and the sentences for collisions, warnings, DNS overrides, held DNS and
 * the held default route. Every other tunnel's name reaches a sentence through a Titled function,
 * which gives the tunnel's title passed through unicode::isolated. footnote gathers its lines from
 * the pre-up hook, the reason and the DNS state, calling the DNS says overloads. The collision and
 * warning says overloads and help are called on their own, with the reporter's name and a Titled.
 */
#include "tunnels/tunnel_words.hpp"

#include <chrono>
#include <cstdint>

#include "account/term.hpp"
#include "unicode/unicode.hpp"
#include "visual/symbol_names.hpp"

namespace Tunnel {

namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// An instant before the epoch gives 0 rather than wrapping into a huge unsigned count.
std::uint64_t unixSeconds(seams::Instant at) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// An absent figure reads as "0".
std::string number(const std::optional<std::uint32_t>& figure) { return std::to_string(figure.value_or(0)); }

// Keepalives this frequent still keep NAT mappings alive and only cost radio.
constexpr std::uint32_t natKeepaliveFrom = 61;

// Unfinished sentence: help appends whose config to edit.
constexpr std::string_view dnsHelpHead =
    "If you want this tunnel's config to provide the DNS servers, remove or comment out the DNS = line in ";

}  // namespace

// The function holds `among` by reference, so it must not outlive that vector. The first tunnel
// with the name wins; a name of no listed tunnel falls back to Proto::shownName.
Titled titled(const std::vector<Proto::TunnelState>& among) {
  return [&among](const std::string& name) {
    for (const Proto::TunnelState& tunnel : among) {
      if (tunnel.name == name) return unicode::isolated(tunnel.shownTitle());
    }
    return unicode::isolated(Proto::shownName(name));
  };
}

// A purchased tunnel shows its term, measured against the timeline's wall clock in Unix seconds;
// any other shows its route, and an empty allowedIps list gives an empty note.
std::string note(const Proto::TunnelState& tunnel, const seams::Timeline& timeline) {
  if (tunnel.issued) return Term::said(tunnel.issued->termEndsAt, unixSeconds(timeline.wall()));
  if (tunnel.defaultRoute) return "Everything, via its peer";
  return joined(tunnel.allowedIps, ", ");
}

bool termEnded(const Proto::TunnelState& tunnel) { return tunnel.reason == Proto::Reason::termEnded; }

// "Carries" is always the first row. The interface name is added only when the title differs from
// it, since otherwise it would repeat the card's title.
std::vector<Detail> details(const Proto::TunnelState& tunnel) {
  std::vector<Detail> rows;
  rows.push_back(
      {"Carries", tunnel.defaultRoute ? "Everything not claimed elsewhere" : joined(tunnel.allowedIps, ", ")});
  if (tunnel.issued) {
    rows.push_back({"Egress location", tunnel.issued->regionLabel});
  } else if (tunnel.title() != tunnel.name) {
    rows.push_back({interfaceHead, tunnel.name});
  }
  return rows;
}

// Lines come in a fixed order: the pre-up failure, the reason, held DNS, then the DNS override. No
// lines give nullopt, so the card shows no footnote.
std::optional<std::string> footnote(const Proto::TunnelState& tunnel, const std::vector<Proto::TunnelState>& among) {
  std::vector<std::string> lines;
  if (tunnel.preUpFailed) lines.push_back("Its pre-up hook failed: " + *tunnel.preUpFailed);
  switch (tunnel.reason) {
    case Proto::Reason::auto_:
    case Proto::Reason::byHand:
    // These reasons add no line.
    case Proto::Reason::override: break;
    case Proto::Reason::excepted: lines.emplace_back("Excepted on this network."); break;
    case Proto::Reason::stoodDown: lines.emplace_back("Stood down when Bramblecot was last quit."); break;
    case Proto::Reason::termEnded: lines.emplace_back("Its term has ended."); break;
    case Proto::Reason::awaitingConfig: lines.emplace_back("Waiting for its config."); break;
    case Proto::Reason::defaultRouteHeld: {
      // The holder's title when the status names it, a generic phrase otherwise.
      const std::string holder = tunnel.defaultRouteHeldBy ? titled(among)(*tunnel.defaultRouteHeldBy)
                                                           : std::string("another tunnel");
      lines.push_back("Everything is already carried by " + holder + ".");
      break;
    }
  }
  if (tunnel.dnsHeld || tunnel.dnsOverriddenBy) {
    // One isolated title serves both DNS sentences, which take it as the reporter without titling
    // it again.
    const std::string title = unicode::isolated(tunnel.shownTitle());
    if (tunnel.dnsHeld) lines.push_back(says(*tunnel.dnsHeld, title) + ".");
    if (tunnel.dnsOverriddenBy) lines.push_back(says(*tunnel.dnsOverriddenBy, title, titled(among)) + ".");
  }
  if (lines.empty()) return std::nullopt;
  return joined(lines, "\n");
}

// Badges come in the order new, starts on its own, private DNS, filtering. The autostart badge is
// dropped once the term has ended, and filtering shows only on a purchased tunnel with private DNS
// and at least one non-empty dns, allow or block list.
std::vector<CardBadge> badges(const Proto::TunnelState& tunnel, bool autoOn, bool isNew,
                              const std::optional<PrivacyState>& privacy) {
  std::vector<CardBadge> out;
  if (isNew) out.push_back({"", "New, not switched on yet", "New"});
  if (autoOn && !termEnded(tunnel)) out.push_back({Symbols::autostartstop, "Starts on its own", std::nullopt});
  if (tunnel.issued && privacy && privacy->privateDns) {
    out.push_back({Symbols::lockShield, "Private DNS on", std::nullopt});
    if (!privacy->dns.empty() || !privacy->allow.empty() || !privacy->block.empty()) {
      out.push_back({Symbols::line3HorizontalDecreaseCircle, "Filtering on", std::nullopt});
    }
  }
  return out;
}

bool isAboutHere(const Proto::Collision& collision) {
  return collision.kind == Proto::CollisionKind::carriesNetwork ||
         collision.kind == Proto::CollisionKind::addressOnNetwork;
}

std::string says(const Proto::Collision& collision, const std::string& reporter, const std::string& seenFrom,
                 const std::optional<std::string>& here, const Titled& titled) {
  // Shown on the card of the tunnel it is against: that tunnel comes first.
  const bool againstThisCard = seenFrom == collision.against;
  const std::string a = titled(againstThisCard ? collision.against : reporter);
  const std::string b = titled(againstThisCard ? reporter : collision.against);
  // With no known network name the sentence speaks of the current network generically.
  const std::string network = here ? *here : std::string("the network this Mac is on");
  const std::string& range = collision.range;
  const std::string against = Proto::shownName(collision.against);
  switch (collision.kind) {
    case Proto::CollisionKind::carriesNetwork:
      return a + " carries " + range + " in AllowedIPs, which covers " + network + " (" + against + ")";
    case Proto::CollisionKind::addressOnNetwork:
      return a + "'s tunnel interface address " + range + " is part of " + network + " (" + against + ")";
    case Proto::CollisionKind::addressShared:
      return a + "'s tunnel interface address " + range + " is the same as " + b + "'s";
    case Proto::CollisionKind::rangeShared: return a + " carries " + range + " in AllowedIPs, and so does " + b;
    case Proto::CollisionKind::identityShared:
      return a + " and " + b +
             " have the same PrivateKey and the same peer, so that peer sees one client and only one of them "
             "carries traffic";
    case Proto::CollisionKind::subnetShared:
      return a + "'s tunnel interface address " + range + " puts that whole range on-link, and so does " + b + "'s";
  }
  // Reached only by a kind outside the listed ones; it gives an empty string.
  return {};
}

std::string says(const Proto::Warning& warning, const std::string& reporter, const Titled& titled) {
  const std::string r = titled(reporter);
  // Built only by the kinds whose sentence mentions the other tunnel.
  const auto other = [&] { return warning.other ? titled(*warning.other) : std::string("another tunnel"); };
  switch (warning.kind) {
    case Proto::WarningKind::peerShared: return r + " and " + other() + " are configured to the same peer";
    case Proto::WarningKind::presharedShared:
      return r + " and " + other() + " share a preshared key; each tunnel should have a unique preshared key";
    case Proto::WarningKind::peerIsSelf: return r + " is configured to talk to itself";
    case Proto::WarningKind::identityShared:
      // A figure means a count of other tunnels rather than one named tunnel.
      if (warning.figure) {
        return r + " is built on the same PrivateKey as " + number(warning.figure) +
               " other tunnels; while this works, it is against recommended security best practices";
      }
      return r + " and " + other() +
             " are built on the same PrivateKey; while this works, it is against recommended security best "
             "practices";
    case Proto::WarningKind::keepalive:
      // An interval under 61, say 25, gets the radio wording; 61 or more gets the NAT expiry
      // wording. An absent figure counts as 0.
      if (warning.figure.value_or(0) < natKeepaliveFrom) {
        return r + " sends a keepalive every " + number(warning.figure) + "s, which spends radio on nothing";
      }
      return r + " sends a keepalive every " + number(warning.figure) +
             "s, and NAT mappings commonly expire between 30 and 60";
    case Proto::WarningKind::mtu:
      // `figure` is the MTU the config sets and `instead` the one recommended.
      return r + " sets MTU " + number(warning.figure) +
             ", which is larger than this link carries \u2014 this will reduce performance (MTU " +
             number(warning.instead) + " recommended)";
    case Proto::WarningKind::dnsShared:
      if (warning.figure) return number(warning.figure) + " other tunnels' DNS configs conflict with this tunnel's";
      return other() + "'s DNS config conflicts with this tunnel's";
  }
  return {};
}

std::optional<std::string> help(const Proto::Warning& warning, const Titled& titled) {
  if (warning.kind != Proto::WarningKind::dnsShared) return std::nullopt;
  // The one other tunnel is named only when no count is given and its name is known; otherwise the
  // plural wording is used.
  if (!warning.figure && warning.other) return std::string(dnsHelpHead) + titled(*warning.other) + "'s config.";
  return std::string(dnsHelpHead) + "the other tunnels' configs.";
}

std::string says(const Proto::DnsOverride& dnsOverride, const std::string& reporter, const Titled& titled) {
  // `reporter` goes in as given, so the caller passes an already titled name.
  if (dnsOverride.tunnel) return titled(*dnsOverride.tunnel) + "'s DNS is in effect instead of " + reporter + "'s";
  return reporter + "'s DNS is not in effect; this Mac is using DNS set outside Bramblecot";
}

std::string says(Proto::DnsHeld held, const std::string& reporter) {
  switch (held) {
    case Proto::DnsHeld::handshake: return reporter + "'s DNS waits for its first handshake";
    case Proto::DnsHeld::unanswering: return reporter + "'s DNS servers aren't answering, so this Mac is using its own";
    case Proto::DnsHeld::failing:
      return reporter + "'s DNS servers answer but can't resolve names, so this Mac is using its own";
  }
  return {};
}

}  // namespace Tunnel

// The holder's name is isolated here, so callers pass a plain name.
std::string RouteHeld::title(const std::string& holder) {
  return unicode::isolated(holder) + " is carrying everything";
}

// Both names are isolated before going into the sentence.
std::string RouteHeld::says(const std::string& holder, const std::string& wanted) {
  return "Only one tunnel can carry everything at a time. Turn off " + unicode::isolated(holder) +
         " before turning on " + unicode::isolated(wanted) + ".";
}
