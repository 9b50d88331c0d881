/*
 * Holds the tunnels page's state and acts on it: each setter stores a value and tells the watchers
 * only when it changes, and every reading of the list goes through the ordering over the daemon's
 * tunnels, or over the last list shown while the daemon does not answer. Keys move the pick, open
 * cards and switch tunnels; switchTo applies the local rules before it raises a card or tells the
 * daemon anything. The history poll is a chain of passes, each started by a timer after the
 * previous reply, and it is bound to a run number that every change of showingStatus bumps. Alerts
 * come from three optional fields and show one at a time.
 */
#include "tunnels/tunnels_pane.hpp"

#include <algorithm>
#include <cmath>

#include "observers/weakly.hpp"
#include "tunnels/finding.hpp"
#include "tunnels/pane_layout.hpp"
#include "tunnels/tunnel_order.hpp"
#include "tunnels/tunnel_words.hpp"
#include "unicode/unicode.hpp"

namespace {

// The route-held rule's wider sense: a purchased tunnel carries everything too.
bool carriesEverything(const Proto::TunnelState& tunnel) { return tunnel.defaultRoute || tunnel.issued.has_value(); }

}  // namespace

// With no stored height the resting plate height starts at 0. The stored manual order, if any, is
// read once here and after that is changed only through reordered().
TunnelsPane::TunnelsPane(Parts parts)
    : daemon_(parts.daemon),
      keys_(parts.keys),
      plane_(parts.plane),
      doors_(parts.doors),
      defaults_(parts.defaults),
      timeline_(parts.timeline),
      ordering_(std::move(parts.collator)),
      appActive_(parts.appActive),
      restingPlateHeight_(parts.defaults.number(restingPlateHeightKey).value_or(0)),
      order_(parts.defaults.texts(orderKey)) {}

void TunnelsPane::tell(Field which) { changed_.tell(which); }

// Returns a freshly sorted copy on every call, so a caller that needs the list several times
// should hold one copy.
std::vector<Proto::TunnelState> TunnelsPane::tunnels() const {
  return ordering_(daemon_.state() ? daemon_.tunnels() : daemon_.lastShown(), order_);
}

// Gives the same order as tunnels(), but as pointers into the vector the daemon holds, without
// copying. They stay valid only while that vector is left unmodified.
std::vector<const Proto::TunnelState*> TunnelsPane::inOrder() const {
  const std::vector<Proto::TunnelState>& held = daemon_.state() ? daemon_.tunnels() : daemon_.lastShown();
  std::vector<const Proto::TunnelState*> out;
  out.reserve(held.size());
  // places() gives indices into `held` in display order.
  for (std::size_t at : ordering_.places(held, order_)) out.push_back(&held[at]);
  return out;
}

StatusReading TunnelsPane::status() const { return status(tunnels()); }

StatusReading TunnelsPane::status(const std::vector<Proto::TunnelState>& tunnels) const {
  return statusReader_.read(tunnels, daemon_.histories(), daemon_.historiesGeneration());
}

void TunnelsPane::setShowingStatus(bool value) {
  if (showingStatus_ == value) return;
  showingStatus_ = value;
  // Any change of the key ends the running poll; opening starts a new one
  // over the names asked now, which stay fixed while it runs.
  const std::uint64_t run = ++historyRun_;
  tell(Field::showingStatus);
  // An observer told inside tell() may have toggled the status again, which bumps historyRun_.
  // Example: opening takes run 1, an observer closes at once and makes it 2, and this opening then
  // starts no poll.
  if (!value || run != historyRun_) return;
  // Set on opening and cleared only by statusGone(), so it stays true after a close until the
  // panel has actually gone.
  statusPanel_ = true;
  std::vector<std::string> names;
  // The names are fixed for the whole run; a tunnel that appears later is polled only after the
  // status is reopened.
  for (const TunnelReading& reading : status().asked()) names.push_back(reading.id);
  historyPass(run, std::move(names));
}

void TunnelsPane::historyPass(std::uint64_t run, std::vector<std::string> names) {
  // `names` is captured by copy here because it is moved again into the timer's callback below.
  daemon_.readHistories(names, weakly(alive_, [this, run, names]() mutable {
                          // A reply from an older run: when the panel is still up, a newer run
                          // owns the polling and is left alone.
                          if (run != historyRun_) {
                            // A pass that outlived its panel filled the histories again.
                            if (!statusPanel_) daemon_.readHistories({});
                            return;
                          }
                          // The pause counts from the end of this pass, so a slow reply delays the next.
                          timeline_.later(seams::Seconds(historyPause),
                                          weakly(alive_, [this, run, names = std::move(names)]() mutable {
                                            // A close or reopen during the pause ends the chain
                                            // here, without another pass.
                                            if (run != historyRun_) return;
                                            historyPass(run, std::move(names));
                                          }));
                        }));
}

// Ignored when the status has been shown again by then, so the newer run's histories are not
// dropped.
void TunnelsPane::statusGone() {
  if (showingStatus_) return;
  statusPanel_ = false;
  daemon_.readHistories({});
}

void TunnelsPane::setShowingPolicy(bool value) {
  if (showingPolicy_ == value) return;
  showingPolicy_ = value;
  tell(Field::showingPolicy);
  // Closing the policy panel also clears editingTunnel.
  if (!value) setEditingTunnel(std::nullopt);
}

void TunnelsPane::setOpened(std::optional<std::string> value) {
  if (opened_ == value) return;
  opened_ = std::move(value);
  tell(Field::opened);
  // An aim lives only on the open card; closing it or opening another card drops the aim.
  if (aim_ && (!opened_ || aim_->row != *opened_)) setAim(std::nullopt);
  // openedByPress_ survives only when the new open card is exactly the one a raise opened.
  if (openedByPress_ != opened_) setOpenedByPress(std::nullopt);
}

void TunnelsPane::setPolicies(std::map<std::string, Proto::TunnelPolicy> value) {
  policies_ = std::move(value);
  tell(Field::policies);
}

void TunnelsPane::setKnown(std::vector<Proto::Place> value) {
  known_ = std::move(value);
  tell(Field::known);
}

void TunnelsPane::setAim(std::optional<Aim> value) {
  if (aim_ == value) return;
  aim_ = std::move(value);
  tell(Field::aim);
  if (!aim_) return;
  // A wait ends without clearing when its aim was replaced meanwhile, so an
  // older wait never cuts a newer aim short.
  timeline_.later(seams::Seconds(Aim::hold), weakly(alive_, [this, stamp = aim_->stamp] {
                    // The stamp check makes an older timer a no-op once a newer aim has replaced
                    // this one, even when both aims are on the same card.
                    if (!aim_ || aim_->stamp != stamp) return;
                    setAim(std::nullopt);
                  }));
}

// The frame is always recorded. The height is persisted only while the daemon answers, so the
// plate drawn during loading never overwrites the remembered height that holding() reads.
void TunnelsPane::placedPlate(const QRectF& frame) {
  change(plateFrame_, frame, Field::plateFrame);
  if (!daemon_.state() || restingPlateHeight_ == frame.height()) return;
  restingPlateHeight_ = frame.height();
  defaults_.setNumber(restingPlateHeightKey, restingPlateHeight_);
  tell(Field::restingPlateHeight);
}

// Nothing removes the stored key, so the next start has no manual order. The defaults are written
// before observers are told.
void TunnelsPane::reordered(std::optional<std::vector<std::string>> order) {
  if (order) {
    defaults_.setTexts(orderKey, *order);
  } else {
    defaults_.remove(orderKey);
  }
  change(order_, std::move(order), Field::order);
}

// Escape is handled even while a panel is showing; every other key passes through to the window
// then.
bool TunnelsPane::press(Key key) {
  if (key == Key::escape) {
    escape();
    return true;
  }
  if (showingStatus_ || showingPolicy_) return false;
  switch (key) {
    case Key::down: move(1); return true;
    case Key::up: move(-1); return true;
    case Key::enter:
      if (!picked_) return false;
      toggleOpen(*picked_);
      return true;
    case Key::space: {
      if (!picked_) return false;
      const std::vector<Proto::TunnelState> list = tunnels();
      const Proto::TunnelState* tunnel = Proto::tunnelNamed(list, *picked_);
      // A tunnel whose term has ended ignores space. Otherwise space flips the state the tunnel
      // wants.
      if (!tunnel || tunnel->reason == Proto::Reason::termEnded) return false;
      switchTo(*tunnel, !tunnel->wanted());
      return true;
    }
    case Key::escape: break;
  }
  return false;
}

// When nothing is picked, or the pick is no longer listed, down picks the first card and up the
// last. Example: with [a,b,c] and c picked, +1 clamps to index 2 and stays on c.
void TunnelsPane::move(int step) {
  const std::vector<Proto::TunnelState> list = tunnels();
  if (list.empty()) return;
  const auto last = static_cast<std::ptrdiff_t>(list.size()) - 1;
  std::ptrdiff_t at = -1;
  for (std::ptrdiff_t i = 0; picked_ && i <= last; ++i) {
    if (list[static_cast<std::size_t>(i)].name == *picked_) at = i;
  }
  if (at < 0) {
    setPicked(step >= 1 ? list.front().name : list.back().name);
  } else {
    setPicked(list[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(at + step, 0, last))].name);
  }
}

void TunnelsPane::toggleOpen(const std::string& name) {
  setOpened(opened_ == name ? std::nullopt : std::optional<std::string>(name));
}

// Each press peels one layer: the open panels, then the open card, then the pick.
void TunnelsPane::escape() {
  if (showingStatus_ || showingPolicy_) {
    closeBubbles();
  } else if (!opened_) {
    setPicked(std::nullopt);
  } else {
    setOpened(std::nullopt);
  }
}

void TunnelsPane::closeBubbles() {
  setShowingStatus(false);
  setShowingPolicy(false);
}

// Does nothing while the daemon does not answer. Only turning on a tunnel that is not actually up
// is checked, in this order: route held, clashes, warnings. A held route or a stopping clash
// returns before anything is sent.
void TunnelsPane::switchTo(const Proto::TunnelState& tunnel, bool up) {
  if (!daemon_.state()) return;
  if (up && !tunnel.actuallyUp) {
    const std::vector<Proto::TunnelState> list = tunnels();
    if (carriesEverything(tunnel)) {
      for (const Proto::TunnelState& other : list) {
        if (other.name == tunnel.name || !other.actuallyUp || !carriesEverything(other)) continue;
        // Two purchased tunnels never hold the route against each other.
        if (other.issued && tunnel.issued) continue;
        setRouteHeld(RouteHeldBy{other.shownTitle(), tunnel.shownTitle()});
        return;
      }
    }
    for (const Tunnel::Clash& clash : Tunnel::clashes(tunnel, list)) {
      if (Tunnel::isAboutHere(clash.collision)) {
        raise(Raised::stop, tunnel);
        return;
      }
      // When the collision names this tunnel as `against`, the other party is the tunnel whose
      // card shows it; otherwise it is `against`.
      const std::string& otherParty = clash.collision.against == tunnel.name ? clash.seenFrom : clash.collision.against;
      const Proto::TunnelState* other = Proto::tunnelNamed(list, otherParty);
      // A clash about the network here stops the switch regardless; any other clash stops it only
      // while the other party is up.
      if (other && other->actuallyUp) {
        raise(Raised::stop, tunnel);
        return;
      }
    }
    // A warning only raises a note; the switch still goes ahead.
    if (!Tunnel::warningsOnceOn(tunnel, list).empty()) raise(Raised::note, tunnel);
  }
  if (up && tunnel.issued) plane_.seen(tunnel.issued->id);
  // Only a card a raise opened closes when its tunnel is switched off.
  if (!up && openedByPress_ == tunnel.name) {
    // A card a raise opened closes with its tunnel; one the user opened stays.
    setOpenedByPress(std::nullopt);
    setOpened(std::nullopt);
    setAim(std::nullopt);
  }
  daemon_.expect(tunnel.name, up);
  std::optional<Proto::Force> force;
  // A force is sent only when the wanted state differs from the policy. Example: policyUp true and
  // up false gives Force::off; up true sends none, which leaves the policy in charge.
  if (up != tunnel.policyUp) force = up ? Proto::Force::on : Proto::Force::off;
  daemon_.force(tunnel.name, force, {});
}

void TunnelsPane::raise(Raised tone, const Proto::TunnelState& tunnel) {
  setPicked(tunnel.name);
  // Computed before setOpened, which forgets openedByPress_ unless it matches the new open card. A
  // card the user already had open gets nothing here, so switching its tunnel off keeps it open.
  setOpenedByPress(opened_ == tunnel.name ? std::nullopt : std::optional<std::string>(tunnel.name));
  setOpened(tunnel.name);
  // Every raise takes a new stamp, so raising the same card twice still restarts the highlight.
  setAim(Aim{tone, tunnel.name, timeline_.wall(), ++aimStamps_});
}

void TunnelsPane::remove(const Proto::TunnelState& tunnel) {
  if (opened_ == tunnel.name) setOpened(std::nullopt);
  if (tunnel.issued) plane_.seen(tunnel.issued->id);
  // The completion's words are present only on refusal; a success sets nothing.
  daemon_.removeTunnel(tunnel.name, weakly(alive_, [this](DaemonFace::Words words) {
                         if (!words) return;
                         setRefused(std::move(words));
                       }));
}

double TunnelsPane::gaugeY() const { return PaneLayout::gaugeY(scrollFrame_, plateFrame_); }

double TunnelsPane::underlap(double x, double y) const { return PaneLayout::underlap(QPointF(x, y), plateFrame_); }

std::optional<Proto::Place> TunnelsPane::here() const {
  const auto& state = daemon_.state();
  if (!state) return std::nullopt;
  return Proto::Place(state->ssid, state->network);
}

bool TunnelsPane::visibleTrouble(bool startsItself) const { return daemon_.trouble().has_value() && !startsItself; }

std::string TunnelsPane::loadingWords(bool startsItself) {
  return startsItself ? "Starting Bramblecot's daemon\u2026" : "Loading tunnels\u2026";
}

QPointF TunnelsPane::restingCentre() const { return QPointF(PaneLayout::restingX(plateFrame_), gaugeY()); }

double TunnelsPane::u() const {
  const QPointF centre = restingCentre();
  return underlap(centre.x(), centre.y());
}

double TunnelsPane::push() const { return PaneLayout::push(u()); }

std::optional<Bite> TunnelsPane::bite(const StatusReading& reading) const {
  return PaneLayout::bite(reading.quiet(), showingStatus_, plateFrame_, gaugeY(), u());
}

double TunnelsPane::topPadding() const { return PaneLayout::topMargin(scrollFrame_, plateFrame_); }

double TunnelsPane::bottomPadding(const StatusReading& reading) const {
  return PaneLayout::bottomPadding(reading.quiet());
}

std::optional<double> TunnelsPane::holding(const std::vector<Proto::TunnelState>& tunnels) const {
  return PaneLayout::holding(loading(), tunnels.empty(), restingPlateHeight_);
}

// A policy read into policies_ overrides the tunnel's own report, tunnel by tunnel.
std::set<std::string> TunnelsPane::autoOn(const std::vector<Proto::TunnelState>& tunnels) const {
  std::set<std::string> out;
  for (const Proto::TunnelState& tunnel : tunnels) {
    const auto policy = policies_.find(tunnel.name);
    if (policy == policies_.end() ? tunnel.autoOn : policy->second.autoOn) out.insert(tunnel.name);
  }
  return out;
}

std::set<std::string> TunnelsPane::fresh(const std::vector<Proto::TunnelState>& tunnels) const {
  std::set<std::string> out;
  for (const Proto::TunnelState& tunnel : tunnels) {
    // The issued id is lowercased before it is looked up in the plane's fresh set.
    if (tunnel.issued && plane_.fresh().contains(unicode::lower(tunnel.issued->id))) out.insert(tunnel.name);
  }
  return out;
}

std::map<std::string, PrivacyState> TunnelsPane::privacy(const std::vector<Proto::TunnelState>& tunnels) const {
  std::map<std::string, PrivacyState> out;
  for (const Proto::TunnelState& tunnel : tunnels) {
    // Only purchased tunnels get an entry.
    if (tunnel.issued) out.emplace(tunnel.name, plane_.privacy(tunnel.issued->id));
  }
  return out;
}

std::optional<PaneAlert> TunnelsPane::alert() const {
  // The first kind whose field holds a value wins; the rest wait until it is dismissed.
  for (const PaneAlert::Kind kind : {PaneAlert::Kind::refused, PaneAlert::Kind::routeHeld, PaneAlert::Kind::missing}) {
    if (auto shown = alert(kind)) return shown;
  }
  return std::nullopt;
}

std::optional<PaneAlert> TunnelsPane::alert(PaneAlert::Kind kind) const {
  switch (kind) {
    case PaneAlert::Kind::refused:
      if (refused_) return PaneAlert{kind, "The daemon refused it", *refused_};
      break;
    case PaneAlert::Kind::routeHeld:
      if (routeHeld_) {
        return PaneAlert{kind, RouteHeld::title(routeHeld_->holder),
                         RouteHeld::says(routeHeld_->holder, routeHeld_->wanted)};
      }
      break;
    case PaneAlert::Kind::missing:
      if (missing_) return PaneAlert{kind, "Not in this window yet", *missing_};
      break;
  }
  return std::nullopt;
}

void TunnelsPane::dismissAlert(PaneAlert::Kind kind) {
  switch (kind) {
    case PaneAlert::Kind::refused: setRefused(std::nullopt); break;
    case PaneAlert::Kind::routeHeld: setRouteHeld(std::nullopt); break;
    case PaneAlert::Kind::missing: setMissing(std::nullopt); break;
  }
}

void TunnelsPane::followDoors() {
  // Each request is cleared before it is acted on, so an observer of the
  // doors that calls back in finds nothing left to do.
  if (const std::optional<std::string> name = doors_.opening()) {
    doors_.setOpening(std::nullopt);
    const std::vector<Proto::TunnelState> list = tunnels();
    // A name missing from the list is dropped; the request has already been cleared.
    if (Proto::tunnelNamed(list, *name)) {
      setPicked(*name);
      setOpened(*name);
    }
  }
  if (const std::optional<std::string> name = doors_.renewing()) {
    doors_.setRenewing(std::nullopt);
    const std::vector<Proto::TunnelState> list = tunnels();
    if (Proto::tunnelNamed(list, *name)) {
      setPicked(*name);
      setOpened(*name);
      // A renew request opens the card and also shows the missing alert with renewWords.
      setMissing(renewWords);
    }
  }
}

bool TunnelsPane::drop(const QList<QUrl>& urls) {
  std::vector<std::string> files;
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  }
  if (files.empty()) return false;
  bool took = false;
  for (const std::string& file : files) {
    // Each refusal overwrites refused_, so only the last one shows. A single accepted file is
    // enough to open the import sheet, and true is returned even when every file was refused.
    if (std::optional<std::string> words = keys_.offer(file)) {
      setRefused(std::move(words));
    } else {
      took = true;
    }
  }
  if (took) doors_.setImporting(true);
  return true;
}
