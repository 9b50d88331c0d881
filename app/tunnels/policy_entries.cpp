/*
 * Builds the panel's entries, one per tunnel the pane lists, and carries their actions back to the
 * daemon. update() compares each tunnel's state, effective policy, note and held privacy with
 * those that made its last entry, and it remakes only the entries that changed. Two generation
 * counters tell holders whether the content or only the order moved. Every entry's closures share
 * one Acting record that points back here. Writes set the pane's cached policies at once, then
 * send them to the daemon and read the policies back. Daemon and share callbacks are wrapped with
 * weakly over alive_.
 */
#include "tunnels/policy_entries.hpp"

#include <algorithm>
#include <utility>

#include "account/region.hpp"
#include "observers/weakly.hpp"
#include "tunnels/finding.hpp"
#include "tunnels/name_text.hpp"
#include "tunnels/tunnel_words.hpp"
#include "unicode/unicode.hpp"
#include "visual/symbol_names.hpp"

PolicyEntries::PolicyEntries(Parts parts)
    : pane_(parts.pane),
      daemon_(parts.pane.daemon()),
      share_(parts.share),
      plane_(parts.plane),
      clock_(parts.clock),
      views_(std::move(parts.views)) {
  // The waiting view is made once here, and entries later reach it through self.
  if (views_.waiting) waiting_ = views_.waiting(presenceToward);
  paneWatch_ = pane_.watch([this](TunnelsPane::Field field) {
    // The policies and known networks are read again each time the pane starts showing the policy
    // panel.
    if (field == TunnelsPane::Field::showingPolicy && pane_.showingPolicy()) readPolicies();
  });
}

PolicyEntries::~PolicyEntries() = default;

Proto::TunnelPolicy PolicyEntries::effective(const Proto::TunnelState& tunnel) const {
  const auto& policies = pane_.policies();
  // A stored policy wins. Without one, the tunnel's own autoOn applies with no exceptions.
  if (const auto found = policies.find(tunnel.name); found != policies.end()) return found->second;
  return Proto::TunnelPolicy(tunnel.autoOn, {});
}

std::vector<PolicyPlace> PolicyEntries::shown(const Proto::TunnelPolicy& policy) {
  std::vector<PolicyPlace> out;
  for (const Proto::Place& place : policy.except) {
    // The place's words serve as both fields, and forget() later matches exceptions by these same
    // words.
    const std::string words = place.words();
    out.push_back({words, words, place.ssid ? Symbols::wifi : Symbols::cableConnector});
  }
  return out;
}

std::vector<PolicyEntry> PolicyEntries::entries() {
  update();
  return current();
}

std::vector<PolicyEntry> PolicyEntries::current() const {
  std::vector<PolicyEntry> out;
  out.reserve(order_.size());
  // made_.at throws if a name in order_ has no made entry. Call this only after update(), which
  // leaves the two in step.
  for (const std::string& name : order_) out.push_back(made_.at(name).entry);
  return out;
}

PolicyEntries::Generation PolicyEntries::generation() {
  update();
  return generation_;
}

void PolicyEntries::update() {
  // Read where the daemon holds them: nothing here calls back into it.
  const std::vector<const Proto::TunnelState*> tunnels = pane_.inOrder();
  const std::optional<Proto::Place> here = pane_.here();
  // An entry made again, come or gone.
  bool remade = made_.empty() && !tunnels.empty();
  // A new current place or a new set of known networks changes every entry's picker. Clearing
  // made_ here means nothing below is kept.
  if (here != madeHere_ || pane_.known() != madeKnown_) {
    // Every entry's picker and the network it shows in force follow these.
    made_.clear();
    madeHere_ = here;
    madeKnown_ = pane_.known();
    remade = true;
  }
  // Each tunnel still listed is extracted from was. The leftovers, which are tunnels now gone, are
  // dropped when was goes out of scope.
  std::unordered_map<std::string, Made> was = std::exchange(made_, {});
  made_.reserve(tunnels.size());
  // A changed count counts as remade. This catches a tunnel that is gone, which the loop below
  // never visits, and it keeps order_[i] from being read out of range at the order check.
  remade = remade || tunnels.size() != order_.size();
  bool reordered = false;
  for (std::size_t i = 0; i < tunnels.size(); ++i) {
    const Proto::TunnelState& tunnel = *tunnels[i];
    Proto::TunnelPolicy policy = effective(tunnel);
    std::string note = Tunnel::note(tunnel, clock_);
    std::optional<PrivacyState> held;
    if (tunnel.issued) held = plane_.privacy(tunnel.issued->id);
    auto kept = was.extract(tunnel.name);
    bool same = false;
    if (kept) {
      Made& made = kept.mapped();
      // The live figures move with every status, and no entry reads them.
      Proto::TunnelState& was = made.acting->tunnel;
      // These figures are copied onto the kept record before the comparison. A status that changes
      // only, say, rxBytes therefore leaves same true and keeps the old entry.
      was.rxBytes = tunnel.rxBytes;
      was.txBytes = tunnel.txBytes;
      was.lastHandshakeAgeSecs = tunnel.lastHandshakeAgeSecs;
      was.latencyMs = tunnel.latencyMs;
      was.lossPermil = tunnel.lossPermil;
      same = was == tunnel && made.acting->policy == policy && made.note == note && made.held == held;
    }
    if (same) {
      made_.insert(std::move(kept));
    } else {
      auto acting = std::make_shared<Acting>(Acting{this, tunnel, std::move(policy), privacyParts(tunnel, held)});
      PolicyEntry made = entry(acting, note, here);
      made_.emplace(tunnel.name, Made{std::move(acting), std::move(note), std::move(held), std::move(made)});
      remade = true;
    }
    // The order is checked only while nothing has been remade, since a remade list rewrites order_
    // anyway.
    if (!remade && !reordered && order_[i] != tunnel.name) reordered = true;
  }
  if (!remade && !reordered) return;
  order_.clear();
  for (const Proto::TunnelState* tunnel : tunnels) order_.push_back(tunnel->name);
  // made rises only when some entry's content changed, while order rises on every change, so a
  // reorder alone bumps just order.
  if (remade) ++generation_.made;
  ++generation_.order;
}

PolicyEntry PolicyEntries::entry(const std::shared_ptr<const Acting>& on, std::string note,
                                 const std::optional<Proto::Place>& here) {
  // Every action holds the one record of what it acts on, small enough to
  // copy with the entry without a copy of its own: the panel copies the
  // entries it is handed. `this` outlives every entry it hands out.
  PolicyEntries* self = this;
  // These references point into the shared Acting, which lives as long as any closure holding on.
  const Proto::TunnelState& tunnel = on->tunnel;
  const Proto::TunnelPolicy& policy = on->policy;
  const bool purchased = tunnel.issued.has_value();

  PolicyEntry out{
      .id = tunnel.name,
      .label = tunnel.shownTitle(),
      .note = std::move(note),
      .flag = purchased ? Region::flag(tunnel.issued->region) : std::nullopt,
      .interface = Proto::shownName(tunnel.name),
      .purchased = purchased,
      .ended = tunnel.reason == Proto::Reason::termEnded,
      .endedWords = endedWords,
      .renew = [self] { self->pane_.setMissing(std::string(renewing)); },
      .autoOn = policy.autoOn,
      .except = shown(policy),
  };
  // These actions write relative to the policy captured when the entry was made. A changed policy
  // makes update() remake the entry, so a current entry's capture matches the pane's.
  out.rename = [on](const std::string& title) { return on->entries->rename(on->tunnel, title); };
  out.setAutoOn = [on](bool value) { return on->entries->setAutoOn(on->tunnel, on->policy, value); };
  out.forget = [on](const PolicyPlace& place) { on->entries->forget(on->tunnel, on->policy, place); };
  if (views_.adding) {
    out.adding = views_.adding(AddException{policy, here, pane_.known(), [on](const Proto::Place& place) {
                                              on->entries->add(on->tunnel, on->policy, place);
                                            }});
  }
  // Only a Wi-Fi place gives the entry a network name for here. A wired place leaves it unset.
  if (here && here->ssid) out.here = *here->ssid;

  // Own tunnels get a share code and the config editor. Purchased tunnels get the DNS, filter and
  // hook editor.
  if (!purchased) {
    out.code = [on](std::function<void(std::optional<std::string>)> done) {
      on->entries->link(on->tunnel, on->policy, std::move(done));
    };
    out.codeSays = codeSays;
    out.noCode = noCode;
    if (views_.waiting) out.waiting = [self] { return self->waiting_(); };
    out.editSymbol = Symbols::pencil;
    out.editSays = "Edit config";
    if (views_.ownEditor) {
      // The clash marks among the pane's tunnels as they are when the
      // editor opens: the entry may outlive changes to the others.
      out.editor = [on](std::function<void()> close, RowName name) {
        PolicyEntries& entries = *on->entries;
        return entries.views_.ownEditor(on->tunnel, clashMarks(on->tunnel, entries.pane_.tunnels()), std::move(close),
                                        std::move(name));
      };
    }
  } else {
    out.editSymbol = Symbols::sliderHorizontal3;
    out.editSays = "Edit DNS, filters and hooks";
    if (views_.purchasedEditor) {
      out.editor = [on](std::function<void()> close, RowName name) {
        // The dereference holds because privacyParts returns a value whenever the tunnel is issued
        // and purchasedEditor exists, and both are true on this branch.
        return on->entries->views_.purchasedEditor(on->tunnel, *on->privacy, std::move(close), std::move(name));
      };
    }
  }
  return out;
}

std::optional<PolicyEntries::PrivacyParts> PolicyEntries::privacyParts(const Proto::TunnelState& tunnel,
                                                                       const std::optional<PrivacyState>& held) {
  // There are no privacy parts for own tunnels, or when no purchased editor view was given.
  if (!tunnel.issued || !views_.purchasedEditor) return std::nullopt;
  PolicyEntries* self = this;
  const std::string id = tunnel.issued->id;
  // A held state read during update() is reused. Otherwise the plane is asked for it.
  return PrivacyParts{id, held ? *held : plane_.privacy(id),
                      [self, id](const PrivacyState& state) -> Refusal {
                        // A state with a refusal is returned to the editor and never stored.
                        if (auto refusal = state.refusal()) return refusal;
                        self->plane_.keepPrivacy(id, state);
                        return std::nullopt;
                      },
                      runningAs(tunnel),
                      [self, id, name = tunnel.name](PrivacyParts::Heard heard) {
                        return self->followPrivacy(id, name, std::move(heard));
                      }};
}

PolicyEntries::Refusal PolicyEntries::rename(const Proto::TunnelState& tunnel, const std::string& title) {
  if (!title.empty()) {
    for (const Proto::TunnelState& other : pane_.tunnels()) {
      if (other.name == tunnel.name) continue;
      // The new title is checked against both the title and the interface name of every other
      // tunnel, so renaming a tunnel to another's interface name is refused. An empty title skips
      // the check, because it only clears the label.
      if (Proto::sameText(other.title(), title) || Proto::sameText(other.name, title)) {
        return "Another tunnel is already called " + unicode::isolated(title) + ".";
      }
    }
  }
  // An empty title is sent as no label, which clears it.
  daemon_.setLabel(tunnel.name, title.empty() ? std::nullopt : std::optional<std::string>(title),
                   weakly(alive_, [this](DaemonFace::Words words) {
                     if (words) pane_.setRefused(std::move(words));
                   }));
  return std::nullopt;
}

PolicyEntries::Refusal PolicyEntries::setAutoOn(const Proto::TunnelState& tunnel, const Proto::TunnelPolicy& captured,
                                                bool on) {
  // Only switching a default-route tunnel on is checked. Switching off is never refused.
  if (on && tunnel.defaultRoute) {
    for (const Proto::TunnelState& other : pane_.tunnels()) {
      // The first other default-route tunnel that is already automatic is named in the refusal.
      if (other.name == tunnel.name || !other.defaultRoute || !effective(other).autoOn) continue;
      return "Only one tunnel carrying everything can be automatic, and " + unicode::isolated(other.shownTitle()) +
             " already is.";
    }
  }
  write(tunnel.name, Proto::TunnelPolicy(on, captured.except));
  return std::nullopt;
}

void PolicyEntries::forget(const Proto::TunnelState& tunnel, const Proto::TunnelPolicy& captured,
                           const PolicyPlace& place) {
  // autoOn is kept, and every exception whose words match is removed, so duplicates with the same
  // words all go.
  Proto::TunnelPolicy kept(captured.autoOn, {});
  for (const Proto::Place& listed : captured.except) {
    if (listed.words() != place.words) kept.except.push_back(listed);
  }
  write(tunnel.name, std::move(kept));
}

void PolicyEntries::add(const Proto::TunnelState& tunnel, const Proto::TunnelPolicy& captured,
                        const Proto::Place& place) {
  Proto::TunnelPolicy grown = captured;
  grown.addException(place);
  write(tunnel.name, std::move(grown));
}

void PolicyEntries::write(const std::string& tunnel, Proto::TunnelPolicy policy) {
  // The pane's cache is written first so the panel shows the change before the daemon answers. The
  // read that follows the answer then replaces it with what the daemon holds, including after a
  // refusal.
  std::map<std::string, Proto::TunnelPolicy> cache = pane_.policies();
  cache[tunnel] = policy;
  pane_.setPolicies(std::move(cache));
  daemon_.setPolicy(tunnel, std::move(policy), weakly(alive_, [this](DaemonFace::Words words) {
                      if (words) pane_.setRefused(std::move(words));
                      readPolicies();
                    }));
}

void PolicyEntries::readPolicies(std::function<void()> done) {
  daemon_.policies(weakly(alive_, [this, done = std::move(done)](std::optional<Proto::Policies> read) mutable {
    // When no map comes, the cache is cleared to empty rather than left as it was.
    pane_.setPolicies(read ? std::move(read->policies) : std::map<std::string, Proto::TunnelPolicy>{});
    // Networks are read only after policies, and done runs once both have been set.
    daemon_.networks(weakly(alive_, [this, done = std::move(done)](std::vector<Proto::Place> places) {
      pane_.setKnown(std::move(places));
      if (done) done();
    }));
  }));
}

TunnelConfig::Policy PolicyEntries::carriedPolicy(const Proto::TunnelPolicy& policy) {
  // Only Wi-Fi exceptions are carried, trimmed and with empty names dropped. Wired places are left
  // out of the link.
  TunnelConfig::Policy out{policy.autoOn, {}};
  for (const Proto::Place& place : policy.except) {
    if (!place.ssid) continue;
    std::string name = NameText::trimmed(*place.ssid);
    if (!name.empty()) out.exceptOn.push_back(std::move(name));
  }
  return out;
}

void PolicyEntries::link(const Proto::TunnelState& tunnel, const Proto::TunnelPolicy& captured,
                         std::function<void(std::optional<std::string>)> done) {
  const auto give = [done](std::optional<std::string> link) {
    if (done) done(std::move(link));
  };
  const std::vector<std::string> accounts = share_.accounts();
  // With no account there is no link. Otherwise the first account is used.
  if (accounts.empty()) return give(std::nullopt);
  const std::string account = accounts.front();
  share_.accountKey(
      account, keyReason, weakly(alive_, [this, tunnel, captured, account, give](std::optional<ShareSource::Key> key) {
        if (!key) return give(std::nullopt);
        daemon_.config(tunnel.name, false,
                       weakly(alive_, [this, tunnel, captured, account, key = std::move(*key),
                                       give](std::expected<std::string, DaemonFace::Refused> text) mutable {
                         // A config that cannot be read gives no code, and no alert either.
                         if (!text) return give(std::nullopt);
                         // A config the share source can already read from its carried part is
                         // sealed as it stands. Otherwise a new id is minted and written into the
                         // config first.
                         if (share_.read(share_.carried(*text))) {
                           return sealed(tunnel, captured, account, std::move(key), std::move(*text), give);
                         }
                         const std::optional<std::string> id = share_.mint();
                         // Without an id the seal gives nothing: a link needs one.
                         if (!id) return sealed(tunnel, captured, account, std::move(key), std::move(*text), give);
                         std::string withId = share_.written(*text, *id);
                         daemon_.writeConfig(tunnel.name, withId, false,
                                             weakly(alive_, [this, tunnel, captured, account, key = std::move(key),
                                                             withId, give](DaemonFace::Words words) mutable {
                                               // A refused write is shown on the pane and gives no
                                               // link.
                                               if (words) {
                                                 pane_.setRefused(std::move(words));
                                                 return give(std::nullopt);
                                               }
                                               sealed(tunnel, captured, account, std::move(key), std::move(withId),
                                                      give);
                                             }));
                       }));
      }));
}

void PolicyEntries::sealed(Proto::TunnelState tunnel, Proto::TunnelPolicy captured, std::string account,
                           ShareSource::Key key, std::string text,
                           std::function<void(std::optional<std::string>)> done) {
  // The link is built from the key, the account, the config text, the tunnel's title and the
  // carried policy.
  done(share_.link(key, account, text, tunnel.title(), carriedPolicy(captured)));
}

std::vector<PolicyEntries::ClashMark> PolicyEntries::clashMarks(const Proto::TunnelState& tunnel,
                                                                const std::vector<Proto::TunnelState>& among) {
  std::vector<ClashMark> out;
  for (const Tunnel::Clash& clash : Tunnel::clashes(tunnel, among)) {
    // A clash with the current network is marked with that network's words instead of a tunnel's
    // name.
    if (Tunnel::isAboutHere(clash.collision)) {
      out.push_back({clash.collision.range, "# Collides with this network (" + clash.collision.against + ")"});
      continue;
    }
    // A clash seen from another tunnel names this one as its other party.
    const std::string& other = clash.collision.against == tunnel.name ? clash.seenFrom : clash.collision.against;
    out.push_back({clash.collision.range, "# Collides with " + unicode::isolated(other)});
  }
  return out;
}

std::shared_ptr<void> PolicyEntries::followPrivacy(std::string id, std::string name, PrivacyParts::Heard heard) {
  // Both watches end when the caller lets go of what this returns.
  struct Following {
    Observers<>::Watch stored;
    DaemonFace::Watch reported;
  };
  // Each call reads the privacy state and the running state afresh, so a change reported by either
  // watch gives current values.
  auto tell = weakly(alive_, [this, id = std::move(id), name = std::move(name), heard = std::move(heard)] {
    heard(plane_.privacy(id), runningAs(name, pane_.tunnels()));
  });
  // The returned pointer owns both watches, and releasing it ends them.
  return std::make_shared<Following>(
      Following{plane_.watch(tell), daemon_.watch([tell](DaemonFace::Field) mutable { tell(); })});
}

std::optional<PrivacyState> PolicyEntries::runningAs(const std::string& name,
                                                     const std::vector<Proto::TunnelState>& among) {
  const Proto::TunnelState* tunnel = Proto::tunnelNamed(among, name);
  // A name not found among the tunnels gives no running state.
  return tunnel ? runningAs(*tunnel) : std::nullopt;
}

std::optional<PrivacyState> PolicyEntries::runningAs(const Proto::TunnelState& tunnel) {
  // Only a tunnel that is actually up and issued reports the privacy it runs with.
  if (!tunnel.actuallyUp || !tunnel.issued) return std::nullopt;
  const Proto::Issued& issued = *tunnel.issued;
  return PrivacyState{issued.privateDns, issued.dns, issued.allow, issued.block};
}
