/*
 * Turns update versions and daemon states into desktop notices posted through a Centre, and routes
 * the user's responses back to the openOn, renewOn and downloadOn hooks. The permission is kept in
 * said_, set both by the centre's learnt hook and by the answer to ask, and post sends nothing
 * until it is granted. Each notice's id is built from the fact it reports: update and renewal ids
 * are stored in the defaults, DNS ids in dnsSaid_ for the run. Each callback handed to the centre
 * is bound through weakly to alive_.
 */
#include "shell/notify.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "observers/weakly.hpp"
#include "unicode/unicode.hpp"

CentreNotify::CentreNotify(std::unique_ptr<Centre> centre, Defaults& defaults, ErrorSink errors)
    : centre_(std::move(centre)), defaults_(defaults), errors_(std::move(errors)) {
  // With no centre no hooks are made and start is never called; ask and post then return at once,
  // so no notice is ever posted.
  if (!centre_) return;
  Centre::Hooks hooks;
  hooks.learnt = weakly(alive_, [this](Said said) { said_ = said; });
  hooks.responded = weakly(
      alive_, [this](const std::string& action, const std::optional<std::string>& tunnel) { respond(action, tunnel); });
  // Posting is not awaited, so a refused setup reminder would leave the
  // user with neither the reminder nor the window it stood in for.
  hooks.refused = weakly(alive_, [this](const std::string& id) {
    if (id == setupNote && openOn) openOn(std::nullopt);
  });
  centre_->start(std::move(hooks));
}

std::string CentreNotify::updateNote(std::string_view version) { return "update:" + std::string(version); }

// A tunnel "x" whose term ends at 1000 gets "renewal:x:1000"; a renewed term has a new end and so
// a new id, and is announced afresh.
std::string CentreNotify::renewalId(std::string_view tunnel, std::uint64_t termEndsAt) {
  return "renewal:" + std::string(tunnel) + ":" + std::to_string(termEndsAt);
}

// Dereferences dnsHeld, so only tunnels that have it set may be passed. upSince is part of the id,
// so the same fault after the tunnel comes up again is a new notice.
std::string CentreNotify::dnsId(const Proto::TunnelState& tunnel) {
  return "dns:" + tunnel.name + ":" + std::string(Proto::wireName(*tunnel.dnsHeld)) + ":" +
         std::to_string(tunnel.upSince.value_or(0));
}

std::string CentreNotify::when(std::uint64_t secondsLeft) {
  // Whole days, rounded down: 86399 seconds left is 0 days, "today"; 172800 is "in 2 days".
  const std::uint64_t days = secondsLeft / 86400;
  if (days == 0) return "today";
  if (days == 1) return "tomorrow";
  return "in " + std::to_string(days) + " days";
}

void CentreNotify::ask() {
  if (!centre_ || asked_) return;
  // Set before the answer arrives, so a second call while the request is pending asks nothing.
  asked_ = true;
  centre_->ask(weakly(alive_, [this](bool granted, bool failed) {
    // A request that failed granted nothing either: both lines.
    if (!granted && errors_) errors_(notAllowed);
    if (failed && errors_) errors_(askFailed);
    said_ = granted ? Said::granted : Said::refused;
  }));
}

bool CentreNotify::post(const Centre::Notice& notice) {
  // An unknown permission counts as not granted, so announcements made before the answer post
  // nothing.
  if (!centre_ || said_ != Said::granted) return false;
  centre_->post(notice);
  return true;
}

void CentreNotify::announceUpdate(const std::optional<std::string>& version) {
  if (!version) return;
  if (defaults_.text(toldUpdateKey) == *version) return;
  ask();
  const Centre::Notice notice{updateNote(*version), "Bramblecot " + *version + " is available",
                              "Download it, then drag it into Applications to update.", updateCategory, std::nullopt};
  // The version is stored only after a post, so a run without permission tries again on the next
  // call.
  if (post(notice)) defaults_.setText(toldUpdateKey, *version);
}

void CentreNotify::announceRenewals(const Proto::State& state, const TunnelSights& sights) {
  const std::uint64_t now = state.updatedAt;
  struct Ending {
    const Proto::TunnelState* tunnel;
    std::string id;
  };
  std::vector<Ending> ending;
  for (const std::size_t at : sights.purchased) {
    const Proto::TunnelState& tunnel = state.tunnels[at];
    const std::uint64_t end = tunnel.issued->termEndsAt;
    // now < end skips ended terms and keeps end - now from wrapping; exactly 2592000 seconds left
    // counts as soon, 2592001 does not.
    if (now < end && end - now <= expirySoon) ending.push_back({&tunnel, renewalId(tunnel.name, end)});
  }
  // Nothing ends soon, so nothing can be untold: the settings are not read.
  if (ending.empty()) return;
  std::vector<std::string> told = defaults_.texts(toldKey).value_or(std::vector<std::string>{});
  const auto isTold = [&](const std::string& id) { return std::ranges::find(told, id) != told.end(); };
  // When every ending term has been told already, no permission is asked for.
  if (std::ranges::all_of(ending, [&](const Ending& e) { return isTold(e.id); })) return;
  ask();
  bool posted = false;
  for (const auto& e : ending) {
    if (isTold(e.id)) continue;
    const std::uint64_t left = e.tunnel->issued->termEndsAt - now;
    const Centre::Notice notice{e.id,
                                unicode::isolated(Proto::shownName(e.tunnel->name)) + "'s term ends " + when(left),
                                "Renew it to keep this tunnel carrying traffic.", renewalCategory, e.tunnel->name};
    if (post(notice)) {
      told.push_back(e.id);
      posted = true;
    }
  }
  if (!posted) return;
  // Keeps only ids of terms still ending soon, so the stored list never holds more than the
  // current ones; it is rewritten only when something was posted.
  std::vector<std::string> kept;
  for (const auto& id : told) {
    if (std::ranges::any_of(ending, [&](const Ending& e) { return e.id == id; })) kept.push_back(id);
  }
  defaults_.setTexts(toldKey, std::move(kept));
}

void CentreNotify::announceDns(const Proto::State& state, const TunnelSights& sights) {
  std::vector<std::pair<const Proto::TunnelState*, std::string>> troubled;
  for (const std::size_t at : sights.dnsFailing) troubled.emplace_back(&state.tunnels[at], dnsId(state.tunnels[at]));
  // A fault that clears is forgotten, so it is announced again if it returns with the same id.
  std::erase_if(dnsSaid_, [&](const std::string& id) {
    return std::ranges::none_of(troubled, [&](const auto& t) { return t.second == id; });
  });
  if (std::ranges::all_of(troubled, [&](const auto& t) { return dnsSaid_.contains(t.second); })) return;
  ask();
  for (const auto& [tunnel, id] : troubled) {
    if (dnsSaid_.contains(id)) continue;
    const bool unanswering = *tunnel->dnsHeld == Proto::DnsHeld::unanswering;
    const Centre::Notice notice{
        id,
        unicode::isolated(Proto::shownName(tunnel->name)) +
            (unanswering ? "'s DNS servers aren't answering" : "'s DNS servers can't resolve names"),
        unanswering ? "This Mac is using its own DNS instead."
                    : "They answer, but every lookup fails. This Mac is using its own DNS instead.",
        "", tunnel->name};
    if (post(notice)) dnsSaid_.insert(id);
  }
}

bool CentreNotify::nudgeSetup() {
  const bool reminders = defaults_.boolean(remindersKey).value_or(false);
  // Reminders turned on ask for permission on every call, even after the one reminder has been
  // tried.
  if (reminders) ask();
  if (setupNudged_) return false;
  // Marked before the permission check, so only the first call can ever post, granted or not.
  setupNudged_ = true;
  if (!reminders || said_ != Said::granted) return false;
  return post({setupNote, "Bramblecot needs its background services",
               "Tunnels can't start until they are installed. Click to set them up.", "", std::nullopt});
}

void CentreNotify::respond(const std::string& action, const std::optional<std::string>& tunnel) {
  // An empty tunnel name counts as none, so a renew action without a tunnel falls through to
  // openOn.
  const std::optional<std::string> named = tunnel && !tunnel->empty() ? tunnel : std::nullopt;
  if (action == downloadAction) {
    if (downloadOn) downloadOn();
  } else if (action == renewAction && named) {
    if (renewOn) renewOn(*named);
  } else if (openOn) {
    openOn(named);
  }
}
