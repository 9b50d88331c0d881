#pragma once
// What a tunnel card, its switch, the tunnels plate and the row menu show,
// as plain values: the card surface's flags, the header's words and
// control, the switch's tint and how a flip is handed on, the plate's
// header, and the row menu's entries. The widgets paint exactly these.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QColor>

#include "account/privacy_state.hpp"
#include "seams/timeline.hpp"
#include "proto/status.hpp"
#include "tunnels/card_badge.hpp"
#include "tunnels/finding.hpp"
#include "tunnels/raised.hpp"
#include "tunnels/tunnel_words.hpp"
#include "visual/card.hpp"
#include "visual/theme.hpp"

namespace Tunnel {

// The colour a finding's grade is drawn in.
QColor gradeColour(Finding::Grade grade, ColorScheme scheme);
// The colour a raise tone is drawn in.
QColor raisedColour(Raised tone, ColorScheme scheme);

// The worst grade among the findings, none without findings.
std::optional<Finding::Grade> worst(const std::vector<Finding>& findings);
// Some finding keeps the tunnel from coming up.
bool stopped(const std::vector<Finding>& findings);

// Everything a card shows, from the daemon's report and the pane's state.
struct CardValues {
  std::string name;  // the tunnel's, which keys the card
  std::string title;
  std::optional<std::string> flag;
  std::string note;
  std::vector<Detail> details;
  std::optional<std::string> footnote;
  std::string forgetLabel = "Remove from this Mac";
  std::vector<Finding> findings;
  std::vector<CardBadge> badges;
  // A purchased tunnel whose term ended: the words of its renew control;
  // `renews` is false when no renew action is at hand (plain words then).
  std::optional<std::string> ended;
  bool renews = false;
  std::optional<Raised> raised;
  bool raising = false;
  bool wanted = false;
  bool open = false;
  bool editable = true;  // an "Edit…" action is at hand
  bool operator==(const CardValues&) const = default;
};

// The words of a purchased tunnel's renew control once its term has
// ended, none before.
std::optional<std::string> renewal(const Proto::TunnelState& tunnel);

// What the plate knows beyond the tunnel itself.
struct CardContext {
  const std::vector<Proto::TunnelState>& among;
  const std::optional<std::string>& here;    // the current Wi-Fi name
  const std::optional<std::string>& opened;  // the open card's tunnel
  const std::set<std::string>& autoOn;
  const std::set<std::string>& fresh;
  const std::map<std::string, PrivacyState>& privacy;
  std::optional<std::pair<Raised, std::string>> aim;  // tone and the raised tunnel
  const seams::Timeline& clock;                       // its wall clock dates the term
};

// The card of `tunnel` as the plate builds it.
CardValues cardValues(const Proto::TunnelState& tunnel, const CardContext& context);

// The card surface's flags: lit once a wanted tunnel settles; `raised` is
// the pointer hovering; the edge takes the raise tone, else the worst
// finding; only a raise washes the card; a tunnel coming up sparkles.
CardLook cardLook(const CardValues& card, bool hovered, ColorScheme scheme);

// The warning sign's colour in the header: the worst finding's, even while
// a raise colours the edge; none without findings.
std::optional<QColor> warningSign(const CardValues& card, ColorScheme scheme);

// The line under the title.
std::string secondLine(const CardValues& card);

// The control at the right of the header.
enum class CardControl { toggle, renew, endedWords };
CardControl control(const CardValues& card);

// The switch: disabled while a finding stops the tunnel (a click then
// still asks to turn it on), its accessible value, its tint.
bool switchEnabled(const CardValues& card);
std::string switchValue(bool raising, bool wanted);
QColor switchTint(bool on, bool raising, bool goingOff, ColorScheme scheme);

// How a flip of the switch to `to` reaches the pane: at once for every
// turn-on and for a tunnel not on or still coming up; a settled tunnel
// that is on first mutes the switch and is told one event-loop turn later,
// so the switch answers before the pane's work starts.
enum class Flip { now, nextTurn };
Flip flip(bool to, bool on, bool raising);

// One entry of a tunnel's row menu.
struct RowEntry {
  enum class Act { separator, toggle, details, copy, remove };
  Act act = Act::separator;
  std::string title;
  bool enabled = true;
  bool destructive = false;
  bool turnsOn = false;  // for `toggle`: the wanted state it asks for
  std::string copies;    // for `copy`: the text put on the clipboard
  bool operator==(const RowEntry&) const = default;
};

// The row menu of `tunnel`, whose card is open or not: turning it on or
// off (not once its term ended), showing or hiding details, copying each
// detail but what it carries, and removing it.
std::vector<RowEntry> rowMenu(const Proto::TunnelState& tunnel, bool open);

// The plate's header.
namespace PlateWords {
inline constexpr const char* brand = "Bramblecot";
inline constexpr const char* tagline = "Network-aware Private VPN for macOS.";
inline constexpr const char* add = "Add";
inline constexpr const char* sync = "Sync purchased tunnels";
inline constexpr const char* addTunnel = "Add tunnel…";
inline constexpr const char* addPassphrase = "Add passphrase to another device…";
inline constexpr const char* editTunnels = "Edit tunnels";
}  // namespace PlateWords

struct PlateHead {
  std::string status;   // the status line
  bool pencil = false;  // the "Edit tunnels" button shows
  bool addDisc = true;  // else an empty square of the same size
  bool beckons = false;
  bool operator==(const PlateHead&) const = default;
};
PlateHead plateHead(std::size_t tunnels, bool loading, const std::string& loadingWords,
                    const std::optional<std::string>& synced, bool syncing);

// The card column's opacity: dimmed while loading.
double columnOpacity(bool loading);

}  // namespace Tunnel
