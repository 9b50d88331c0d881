#pragma once
// How a tunnel card speaks: its note, detail rows, footnote and badges, and
// the sentences for collisions, warnings, DNS trouble and a held route. All
// pure functions of the status report's records, recomputed on every
// redraw. Texts are UTF-8.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/privacy_state.hpp"
#include "seams/timeline.hpp"
#include "proto/status.hpp"
#include "tunnels/card_badge.hpp"

namespace Tunnel {

// Turns a tunnel name into the title to show.
using Titled = std::function<std::string(const std::string& name)>;

// Over `among` (which must outlive the result): the shown title of the
// first tunnel bearing the name, else the name itself as shown.
Titled titled(const std::vector<Proto::TunnelState>& among);

// The card's second line: a purchased tunnel's remaining term (read against
// `timeline`'s wall clock), "Everything, via its peer" for an own tunnel that carries
// everything, else the allowed addresses joined by ", ".
std::string note(const Proto::TunnelState& tunnel, const seams::Timeline& timeline);

// The term of a purchased tunnel has ended.
bool termEnded(const Proto::TunnelState& tunnel);

struct Detail {
  std::string head;
  std::string body;
  bool operator==(const Detail&) const = default;
};

// The head of the detail row that names an own tunnel's interface.
inline constexpr const char* interfaceHead = "Interface";

// "Carries", then "Egress location" for a purchased tunnel, or "Interface"
// for an own one whose title is not its name.
std::vector<Detail> details(const Proto::TunnelState& tunnel);

// The state lines (failed pre-up hook, reason, DNS held, DNS overridden)
// joined by line feeds; nothing when there are none.
std::optional<std::string> footnote(const Proto::TunnelState& tunnel, const std::vector<Proto::TunnelState>& among);

// "New", "Starts on its own", then the two privacy badges of a purchased
// tunnel with private DNS on.
std::vector<CardBadge> badges(const Proto::TunnelState& tunnel, bool autoOn, bool isNew,
                              const std::optional<PrivacyState>& privacy);

// The collision concerns the network this machine is on.
bool isAboutHere(const Proto::Collision& collision);

// One sentence for a collision. `reporter` names the tunnel whose report
// holds it, `seenFrom` the tunnel whose card shows it; the card's own tunnel
// is named first. `here` is the current Wi-Fi name.
std::string says(const Proto::Collision& collision, const std::string& reporter, const std::string& seenFrom,
                 const std::optional<std::string>& here, const Titled& titled);

// One sentence for a warning in `reporter`'s report.
std::string says(const Proto::Warning& warning, const std::string& reporter, const Titled& titled);
// The advice under a warning; only DNS conflicts have one.
std::optional<std::string> help(const Proto::Warning& warning, const Titled& titled);

// Phrases without a closing full stop; `reporter` is a tunnel title as shown.
std::string says(const Proto::DnsOverride& dnsOverride, const std::string& reporter, const Titled& titled);
std::string says(Proto::DnsHeld held, const std::string& reporter);

}  // namespace Tunnel

// The alert shown when another tunnel already carries everything. Both take
// tunnel titles as shown.
struct RouteHeld {
  static std::string title(const std::string& holder);
  static std::string says(const std::string& holder, const std::string& wanted);
};
