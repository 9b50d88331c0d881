/*
 * Turns a tunnel's report and the plate's context into the plain values its card, switch, row menu
 * and the plate's header show. cardValues gathers a card once; cardLook, warningSign, secondLine,
 * control and switchEnabled then read only that result, never the tunnel. Findings are ranked with
 * std::max, so the order of Finding::Grade decides which is worst, and only `stops` disables the
 * switch. rowMenu and plateHead build straight from the tunnel and the counts they are given.
 */
#include "tunnels/card_look.hpp"

#include <algorithm>

#include "account/region.hpp"

namespace Tunnel {

QColor gradeColour(Finding::Grade grade, ColorScheme scheme) {
  return grade == Finding::Grade::stops ? Theme::bad(scheme) : Theme::warn(scheme);
}

QColor raisedColour(Raised tone, ColorScheme scheme) {
  return tone == Raised::stop ? Theme::bad(scheme) : Theme::warn(scheme);
}

std::optional<Finding::Grade> worst(const std::vector<Finding>& findings) {
  std::optional<Finding::Grade> grade;
  // With no findings the grade stays none, and stopped() is then false, since an empty optional
  // never equals `stops`.
  for (const Finding& finding : findings) grade = grade ? std::max(*grade, finding.grade) : finding.grade;
  return grade;
}

bool stopped(const std::vector<Finding>& findings) { return worst(findings) == Finding::Grade::stops; }

std::optional<std::string> renewal(const Proto::TunnelState& tunnel) {
  if (!termEnded(tunnel)) return std::nullopt;
  return std::string("Renew now");
}

CardValues cardValues(const Proto::TunnelState& tunnel, const CardContext& context) {
  CardValues card;
  card.name = tunnel.name;
  card.title = tunnel.shownTitle();
  if (tunnel.issued) card.flag = Region::flag(tunnel.issued->region);
  card.note = note(tunnel, context.clock);
  card.details = details(tunnel);
  // The interface row names the tunnel; the row menu copies it whole.
  for (Detail& detail : card.details)
    if (detail.head == interfaceHead) detail.body = Proto::shownName(detail.body);
  card.footnote = footnote(tunnel, context.among);
  card.open = context.opened == tunnel.name;
  // Reads card.open, so it must come after the line setting it.
  card.findings = findings(tunnel, context.among, context.here, card.open);
  const auto privacy = context.privacy.find(tunnel.name);
  // A tunnel missing from the privacy map passes none rather than a default state.
  card.badges = badges(tunnel, context.autoOn.contains(tunnel.name), context.fresh.contains(tunnel.name),
                       privacy == context.privacy.end() ? std::nullopt : std::optional(privacy->second));
  card.ended = renewal(tunnel);
  // `renews` simply follows `ended` here, so control() gives `renew` for any ended card built by
  // this function.
  card.renews = card.ended.has_value();
  // Only a raise aimed at this tunnel by name colours it; otherwise the edge falls back to the
  // worst finding in cardLook.
  if (context.aim && context.aim->second == tunnel.name) card.raised = context.aim->first;
  card.raising = tunnel.raising();
  card.wanted = tunnel.wanted();
  return card;
}

std::optional<QColor> warningSign(const CardValues& card, ColorScheme scheme) {
  const auto grade = worst(card.findings);
  if (!grade) return std::nullopt;
  return gradeColour(*grade, scheme);
}

CardLook cardLook(const CardValues& card, bool hovered, ColorScheme scheme) {
  CardLook look;
  look.lit = card.wanted && !card.raising;
  look.raised = hovered;
  // A raise takes both the edge and the wash; without one the wash stays unset and only the edge
  // shows a finding's colour.
  if (card.raised) {
    look.alert = raisedColour(*card.raised, scheme);
    look.wash = look.alert;
  } else {
    look.alert = warningSign(card, scheme);
  }
  look.sparkling = card.raising;
  return look;
}

// While coming up, "Connecting…" replaces the note whatever it says.
std::string secondLine(const CardValues& card) { return card.raising ? "Connecting…" : card.note; }

CardControl control(const CardValues& card) {
  if (!card.ended) return CardControl::toggle;
  return card.renews ? CardControl::renew : CardControl::endedWords;
}

bool switchEnabled(const CardValues& card) { return !stopped(card.findings); }

std::string switchValue(bool raising, bool wanted) {
  if (raising) return "Connecting";
  return wanted ? "On" : "Off";
}

QColor switchTint(bool on, bool raising, bool goingOff, ColorScheme scheme) {
  return on && !raising && !goingOff ? Theme::accent(scheme) : Theme::muted(scheme);
}

// Only turning off a settled tunnel that is on waits a turn: to=false, on=true, raising=false
// gives nextTurn; every other case gives now.
Flip flip(bool to, bool on, bool raising) { return to || !on || raising ? Flip::now : Flip::nextTurn; }

namespace {

RowEntry entry(RowEntry::Act act, std::string title = {}) {
  RowEntry made;
  made.act = act;
  made.title = std::move(title);
  return made;
}

}  // namespace

std::vector<RowEntry> rowMenu(const Proto::TunnelState& tunnel, bool open) {
  using Act = RowEntry::Act;
  const bool wanted = tunnel.wanted();
  std::vector<RowEntry> entries;
  RowEntry toggle = entry(Act::toggle, wanted ? "Turn Off" : "Turn On");
  // Once the term has ended the entry still shows but cannot be chosen.
  toggle.enabled = !termEnded(tunnel);
  toggle.turnsOn = !wanted;
  entries.push_back(toggle);
  entries.push_back(entry(Act::details, open ? "Hide Details" : "Show Details"));
  entries.push_back(entry(Act::separator));
  for (const Detail& detail : details(tunnel)) {
    // The "Carries" detail gets no copy entry; every other detail does, in details() order.
    if (detail.head == "Carries") continue;
    RowEntry copy = entry(Act::copy, "Copy " + detail.head);
    copy.copies = detail.body;
    entries.push_back(copy);
  }
  entries.push_back(entry(Act::separator));
  RowEntry remove = entry(Act::remove, "Remove from this Mac");
  remove.destructive = true;
  entries.push_back(remove);
  return entries;
}

PlateHead plateHead(std::size_t tunnels, bool loading, const std::string& loadingWords,
                    const std::optional<std::string>& synced, bool syncing) {
  PlateHead head;
  // Loading words win, then the last sync's words, then the tagline.
  head.status = loading ? loadingWords : synced.value_or(PlateWords::tagline);
  head.pencil = tunnels > 0 && !loading;
  head.addDisc = !loading;
  // Beckons only on an empty plate that is neither loading nor syncing.
  head.beckons = !loading && tunnels == 0 && !syncing;
  return head;
}

double columnOpacity(bool loading) { return loading ? 0.45 : 1.0; }

}  // namespace Tunnel
