#include "link/daemon.hpp"

#include <chrono>
#include <type_traits>
#include <utility>

#include "observers/weakly.hpp"


namespace {

double ageSecs(seams::Instant now, seams::Instant since) { return std::chrono::duration<double>(now - since).count(); }

template <class Kind>
const Kind* as(const Proto::Response& response) {
  return std::get_if<Kind>(&static_cast<const Proto::Response::variant&>(response));
}

}  // namespace


Daemon::Daemon(seams::Executor executor, seams::Timeline& timeline, std::unique_ptr<Link> link,
               std::unique_ptr<WiFi> wifi)
    : executor_(std::move(executor)), timeline_(timeline), link_(std::move(link)), wifi_(std::move(wifi)) {
  // Until a view shows them, the figures are not read for their own sake.
  link_->wantFigures(false);
}

std::unique_ptr<Daemon> Daemon::make(seams::Executor executor, seams::Timeline& timeline) {
  auto link = std::make_unique<Link>(executor);
  auto wifi = std::make_unique<WiFi>(WiFi::networkManager(), timeline, executor);
  return std::make_unique<Daemon>(executor, timeline, std::move(link), std::move(wifi));
}

Daemon::~Daemon() {
  alive_.end();
  // The link goes first: its worker may still hand completions over.
  link_.reset();
}

void Daemon::setState(std::optional<Proto::State> state, TunnelSights sights) {
  // The last list shown outlives the status it came from.
  if (!lastShown_ && state_) {
    retired_ = std::make_shared<std::vector<Proto::TunnelState>>(std::move(state_->tunnels));
    lastShown_ = retired_;
  }
  state_ = std::move(state);
  reportedSights_ = state_ ? std::move(sights) : TunnelSights{};
  viewChanged(Field::state);
}

// --- The poll.

void Daemon::start() {
  if (ticking_) return;
  ticking_ = true;
  tell(Field::ticking);
  // The first connection greets the daemon with the Wi-Fi name, so the
  // first poll waits for the first reading (nmcli's limit bounds it).
  wifi_->afterFirstReading(weakly(alive_, [this] { tick(); }));
}

void Daemon::tick() {
  if (quitting_) return;
  auto name = wifi_->name();
  // The link sends nothing for the name it was last given, so the trip to
  // its thread and back (two wakeups a second) is only worth its cost while
  // a reply is still on its way: the requests that reply makes go out
  // before this status, as they would had it come a moment sooner.
  if (name == asserted_ && link_->settled()) return askStatus();
  asserted_ = name;
  link_->assertSsid(std::move(name), weakly(alive_, [this] { askStatus(); }));
}

void Daemon::askStatus() {
  // Found on the link's thread and handed over with the reply.
  struct Found {
    TunnelSights sights;
    bool repeated = false;
  };
  auto found = std::make_shared<Found>();
  link_->ask(Proto::Requests::Status{},
             weakly(alive_,
                    [this, found](Link::Outcome outcome) {
                      afterStatus(std::move(outcome), std::move(found->sights), found->repeated);
                    }),
             [found](const Proto::Response& reply, bool repeated) {
               // A report not read has no tunnels to look at.
               if (repeated) {
                 found->repeated = true;
                 return;
               }
               if (const auto* status = as<Proto::Responses::Status>(reply)) {
                 found->sights = TunnelSights::of(status->state.tunnels);
                 found->repeated = repeated;
               }
             });
}

void Daemon::afterStatus(Link::Outcome outcome, TunnelSights sights, bool repeated) {
  if (!outcome) {
    setState(std::nullopt);
    noteTrouble(outcome.error());
    endPoll();
    return;
  }
  if (auto* status = std::get_if<Proto::Responses::Status>(&static_cast<Proto::Response::variant&>(*outcome))) {
    if (repeated && state_) {
      // The report that stands, again, or moved only in figures nothing
      // shows: nothing for anyone to hear of. Its time still moves, which
      // the notices of terms ending count by.
      state_->updatedAt = status->state.updatedAt;
    } else if (repeated) {
      // Not read, yet no report stands: the line is read here.
      auto latest = link_->latestStatus();
      if (!latest) {
        noteTrouble(Trouble::silent(answeredElse));
        endPoll();
        return;
      }
      auto found = TunnelSights::of(latest->tunnels);
      setState(std::move(*latest), std::move(found));
    } else {
      // Read once on the link's thread, and moved from there on.
      setState(std::move(status->state), std::move(sights));
    }
    settled();
    noteTrouble(std::nullopt);
    watchWhileRaising(weakly(alive_, [this] { endPoll(); }));
    return;
  }
  noteTrouble(Trouble::silent(answeredElse));
  endPoll();
}

void Daemon::settled() {
  settle(*state_);
  tunnels();
  lastShown_ = view_;
  // The list before, now shown by nothing, goes back to the link, which
  // reads the next status into its records.
  if (retired_ && retired_.use_count() == 1) link_->recycle(std::move(*retired_));
  retired_.reset();
}

DaemonFace::FiguresHold Daemon::holdFigures() {
  if ((*figureHolds_)++ == 0) figuresWanted(true);
  // The count is shared, so a hold let go after the model has gone
  // touches nothing else; the callback is weak for the same reason.
  auto release = weakly(alive_, [this] { figuresWanted(false); });
  return FiguresHold(new char(0), [holds = figureHolds_, release = std::move(release)](void* held) mutable {
    delete static_cast<char*>(held);
    if (--*holds == 0) release();
  });
}

void Daemon::figuresWanted(bool wanted) {
  link_->wantFigures(wanted);
  if (!wanted || !state_) return;
  // The report that stands may be minutes older than the line read last,
  // all of its figures with it: that line is read whole now, so what
  // starts to show them shows them current from its first frame.
  auto latest = link_->latestStatus();
  if (!latest) return;
  auto found = TunnelSights::of(latest->tunnels);
  setState(std::move(*latest), std::move(found));
  settled();
}

void Daemon::endPoll() {
  ++polled_;
  showTrouble();
  if (quitting_) return;
  // About a second: the pause may end with the clock's beat, one wakeup for
  // the two.
  timeline_.laterAbout(seams::Seconds(beat), weakly(alive_, [this] { tick(); }));
}

void Daemon::watchWhileRaising(std::function<void()> then) {
  const bool raising = sights().raising;
  if (!raising && !watching_) {
    then();
    return;
  }
  if (watching_ != raising) {
    watching_ = raising;
    tell(Field::watching);
  }
  // The outcome is not trouble tracking's business: status decides that.
  link_->ask(Proto::Requests::Watching{raising}, [then = std::move(then)](Link::Outcome) { then(); });
}

void Daemon::viewChanged(Field field) {
  viewStale_ = true;
  view_.reset();
  viewSights_.reset();
  tell(field);
}

const TunnelSights& Daemon::sights() const {
  if (!state_ || !overlaid()) return reportedSights_;
  if (!viewSights_) viewSights_ = TunnelSights::of(tunnels());
  return *viewSights_;
}

const std::vector<Proto::TunnelState>& Daemon::tunnels() const {
  static const std::vector<Proto::TunnelState> none;
  if (!state_) return none;
  if (viewStale_) {
    if (overlaid()) view_ = std::make_shared<const std::vector<Proto::TunnelState>>(build());
    viewStale_ = false;
  }
  return view_ ? *view_ : state_->tunnels;
}

const std::vector<Proto::TunnelState>& Daemon::lastShown() const {
  static const std::vector<Proto::TunnelState> none;
  if (lastShown_) return *lastShown_;
  return state_ ? state_->tunnels : none;
}

std::vector<Proto::TunnelState> Daemon::build() const {
  std::vector<Proto::TunnelState> shown;
  if (!state_) return shown;
  for (const auto& reported : state_->tunnels) {
    if (removed_.contains(reported.name)) continue;
    Proto::TunnelState tunnel = reported;
    if (auto renamed = renamed_.find(tunnel.name); renamed != renamed_.end()) tunnel.label = renamed->second.title;
    if (auto pending = pending_.find(tunnel.name); pending != pending_.end()) {
      tunnel.desiredUp = pending->second.up;
      tunnel.actuallyUp = pending->second.up;
      tunnel.reason = Proto::Reason::override;
    }
    shown.push_back(std::move(tunnel));
  }
  return shown;
}

void Daemon::settle(const Proto::State& state) {
  const seams::Instant now = timeline_.wall();
  const auto young = [&](seams::Instant since) { return ageSecs(now, since) < settling; };

  const std::size_t pendingBefore = pending_.size();
  std::erase_if(pending_, [&](const auto& entry) {
    const auto* tunnel = Proto::tunnelNamed(state.tunnels, entry.first);
    return !(tunnel && tunnel->wanted() != entry.second.up && young(entry.second.since));
  });
  if (pending_.size() != pendingBefore) viewChanged(Field::pending);

  const std::size_t removedBefore = removed_.size();
  std::erase_if(removed_, [&](const auto& entry) {
    return !(Proto::tunnelNamed(state.tunnels, entry.first) && young(entry.second));
  });
  if (removed_.size() != removedBefore) viewChanged(Field::removed);

  const std::size_t renamedBefore = renamed_.size();
  std::erase_if(renamed_, [&](const auto& entry) {
    const auto* tunnel = Proto::tunnelNamed(state.tunnels, entry.first);
    return !(tunnel && tunnel->title() != entry.second.title && young(entry.second.since));
  });
  if (renamed_.size() != renamedBefore) viewChanged(Field::renamed);
}

void Daemon::noteTrouble(std::optional<Trouble> trouble) {
  if (!trouble) {
    if (faltering_) {
      faltering_.reset();
      tell(Field::faltering);
    }
    if (troubledSince_) {
      troubledSince_.reset();
      tell(Field::troubledSince);
    }
    return;
  }
  if (!troubledSince_) {
    troubledSince_ = timeline_.wall();
    tell(Field::troubledSince);
  }
  if (faltering_ != trouble) {
    faltering_ = std::move(trouble);
    tell(Field::faltering);
  }
}

void Daemon::showTrouble() {
  std::optional<Trouble> shown;
  if (troubledSince_ && ageSecs(timeline_.wall(), *troubledSince_) >= troubleSettles) shown = faltering_;
  if (shown != trouble_) {
    trouble_ = std::move(shown);
    tell(Field::trouble);
  }
}

void Daemon::expect(const std::string& tunnel, bool up) {
  pending_[tunnel] = Pending{up, timeline_.wall()};
  viewChanged(Field::pending);
}

// --- Requests.

std::function<void(Link::Outcome)> Daemon::recording(std::function<void(Link::Outcome)> then) {
  return weakly(alive_, [this, then = std::move(then)](Link::Outcome outcome) {
    // Any reply at all, a refusal included, shows the daemon reachable.
    noteTrouble(outcome ? std::nullopt : std::optional<Trouble>(outcome.error()));
    then(std::move(outcome));
  });
}

void Daemon::ask(Proto::Request request, std::function<void(Link::Outcome)> then) {
  link_->ask(std::move(request), recording(std::move(then)));
}

void Daemon::confirm(Proto::Request request, std::function<void(std::optional<std::string>)> then) {
  ask(std::move(request), [then = std::move(then)](Link::Outcome outcome) {
    if (!outcome) return then(std::string(notAnswering));
    if (as<Proto::Responses::Ok>(*outcome)) return then(std::nullopt);
    if (const auto* error = as<Proto::Responses::Error>(*outcome)) return then(error->message);
    then(std::string(answeredElse));
  });
}

namespace {
template <class T>
void finish(const Daemon::Done<T>& done, T value) {
  if (done) done(std::move(value));
}
}  // namespace

void Daemon::removeTunnel(std::string tunnel, Done<std::optional<std::string>> done) {
  removed_[tunnel] = timeline_.wall();
  viewChanged(Field::removed);
  confirm(Proto::Requests::RemoveTunnel{tunnel},
          [this, tunnel, done = std::move(done)](std::optional<std::string> words) {
            if (words && removed_.erase(tunnel)) viewChanged(Field::removed);
            finish(done, std::move(words));
          });
}

void Daemon::setLabel(std::string tunnel, std::optional<std::string> label, Done<std::optional<std::string>> done) {
  renamed_[tunnel] = Renamed{label.value_or(tunnel), timeline_.wall()};
  viewChanged(Field::renamed);
  confirm(Proto::Requests::SetLabel{tunnel, std::move(label)},
          [this, tunnel, done = std::move(done)](std::optional<std::string> words) {
            if (words && renamed_.erase(tunnel)) viewChanged(Field::renamed);
            finish(done, std::move(words));
          });
}

void Daemon::force(std::string tunnel, std::optional<Proto::Force> direction, Done<bool> done) {
  Proto::Request request = direction ? Proto::Request(Proto::Requests::SetOverride{tunnel, *direction})
                                     : Proto::Request(Proto::Requests::ClearOverride{tunnel});
  confirm(std::move(request), [this, tunnel, done = std::move(done)](std::optional<std::string> words) {
    if (words) {
      if (pending_.erase(tunnel)) viewChanged(Field::pending);
      return finish(done, false);
    }
    finish(done, true);
  });
}

namespace {
std::function<void(std::optional<std::string>)> passOn(Daemon::Done<std::optional<std::string>> done) {
  return [done = std::move(done)](std::optional<std::string> words) { finish(done, std::move(words)); };
}
}  // namespace

void Daemon::addTunnel(std::string name, std::string config, std::optional<std::string> remote,
                       Done<std::optional<std::string>> done) {
  std::optional<Proto::Secret> far;
  if (remote) far = Proto::Secret(std::move(*remote));
  confirm(Proto::Requests::AddTunnel{std::move(name), Proto::Secret(std::move(config)), std::move(far)},
          passOn(std::move(done)));
}

void Daemon::keepIssued(Proto::Issued issued, Done<std::optional<std::string>> done) {
  confirm(Proto::Requests::KeepIssued{std::move(issued)}, passOn(std::move(done)));
}

void Daemon::installCli(Done<std::optional<std::string>> done) {
  confirm(Proto::Requests::InstallCli{}, passOn(std::move(done)));
}

void Daemon::removeCli(Done<std::optional<std::string>> done) {
  confirm(Proto::Requests::RemoveCli{}, passOn(std::move(done)));
}

void Daemon::writeConfig(std::string tunnel, std::string config, bool remote, Done<std::optional<std::string>> done) {
  Proto::Secret text(std::move(config));
  Proto::Request request = remote
                               ? Proto::Request(Proto::Requests::WriteRemoteConfig{std::move(tunnel), std::move(text)})
                               : Proto::Request(Proto::Requests::WriteConfig{std::move(tunnel), std::move(text)});
  confirm(std::move(request), passOn(std::move(done)));
}

void Daemon::writeHooks(std::string tunnel, std::string hooks, Done<std::optional<std::string>> done) {
  confirm(Proto::Requests::WriteHooks{std::move(tunnel), Proto::Secret(std::move(hooks))}, passOn(std::move(done)));
}

void Daemon::rememberNetworks(std::vector<Proto::Place> networks, Done<std::optional<std::string>> done) {
  confirm(Proto::Requests::RememberNetworks{std::move(networks)}, passOn(std::move(done)));
}

void Daemon::setPolicy(std::string tunnel, Proto::TunnelPolicy policy, Done<std::optional<std::string>> done) {
  confirm(Proto::Requests::SetPolicy{std::move(tunnel), std::move(policy)}, passOn(std::move(done)));
}

namespace {
using Text = std::expected<std::string, Daemon::Refused>;

// The reading step: the expected reply's text, or why there is none.
template <class Reply>
std::function<void(Link::Outcome)> reading(const Proto::Secret Reply::*text, Daemon::Done<Text> done) {
  return [text, done = std::move(done)](Link::Outcome outcome) {
    if (!outcome) {
      return finish(done, Text(std::unexpect, Daemon::Refused{Daemon::notAnswering, Daemon::Refused::Kind::noAnswer}));
    }
    if (const auto* reply = as<Reply>(*outcome)) return finish(done, Text((reply->*text).value()));
    if (const auto* error = as<Proto::Responses::Error>(*outcome)) {
      return finish(done, Text(std::unexpect, Daemon::Refused{error->message, Daemon::Refused::Kind::daemonError}));
    }
    finish(done, Text(std::unexpect, Daemon::Refused{Daemon::answeredElse, Daemon::Refused::Kind::otherReply}));
  };
}

// The value step: the expected reply's value; anything else, an error reply
// and no reply included, gives the empty result.
template <class Reply, class T, class Pick>
std::function<void(Link::Outcome)> valued(Pick pick, Daemon::Done<T> done) {
  return [pick = std::move(pick), done = std::move(done)](Link::Outcome outcome) {
    T value{};
    if (outcome) {
      if (const auto* reply = as<Reply>(*outcome)) value = pick(*reply);
    }
    finish(done, std::move(value));
  };
}
}  // namespace

void Daemon::config(std::string tunnel, bool remote, Done<std::expected<std::string, Refused>> done) {
  Proto::Request request = remote ? Proto::Request(Proto::Requests::ReadRemoteConfig{std::move(tunnel)})
                                  : Proto::Request(Proto::Requests::ReadConfig{std::move(tunnel)});
  // A hooks reply is not what a config read expects.
  ask(std::move(request), reading(&Proto::Responses::Config::config, std::move(done)));
}

void Daemon::hooks(std::string tunnel, Done<std::expected<std::string, Refused>> done) {
  ask(Proto::Requests::ReadHooks{std::move(tunnel)}, reading(&Proto::Responses::Hooks::hooks, std::move(done)));
}

void Daemon::material(Done<std::optional<Material>> done) {
  ask(Proto::Requests::GenerateKeypair{}, valued<Proto::Responses::Keypair>(
                                              [](const Proto::Responses::Keypair& keypair) {
                                                const Proto::Material& m = keypair.material;
                                                return Material(m.localPrivate.value(), m.localPublic,
                                                                m.remotePrivate.value(), m.remotePublic, m.localAddress,
                                                                m.remoteAddress, m.remotePort, m.preshared.value());
                                              },
                                              std::move(done)));
}

void Daemon::policies(Done<std::optional<Proto::Policies>> done) {
  ask(Proto::Requests::ListPolicies{},
      valued<Proto::Responses::Policies>([](const Proto::Responses::Policies& reply) { return reply.policies; },
                                         std::move(done)));
}

void Daemon::networks(Done<std::vector<Proto::Place>> done) {
  ask(Proto::Requests::ListNetworks{},
      valued<Proto::Responses::Networks>([](const Proto::Responses::Networks& reply) { return reply.networks; },
                                         std::move(done)));
}

void Daemon::installIssued(std::string config, Proto::Issued issued, Done<Installed> done) {
  ask(Proto::Requests::InstallIssued{Proto::Secret(std::move(config)), std::move(issued)},
      [done = std::move(done)](Link::Outcome outcome) {
        if (!outcome) return finish(done, Installed::refusing(notAnswering));
        if (as<Proto::Responses::Ok>(*outcome)) return finish(done, Installed::done());
        if (const auto* error = as<Proto::Responses::Error>(*outcome))
          return finish(done, Installed::refusing(error->message));
        if (const auto* clashes = as<Proto::Responses::Clashes>(*outcome))
          return finish(done, Installed::clashing(clashes->collisions));
        finish(done, Installed::refusing(answeredElse));
      });
}

void Daemon::readHistories(std::vector<std::string> tunnels, std::function<void()> done) {
  historyFrom(std::make_shared<std::vector<std::string>>(std::move(tunnels)), 0,
              std::make_shared<std::map<std::string, std::vector<Proto::Sample>>>(), std::move(done));
}

void Daemon::historyFrom(std::shared_ptr<std::vector<std::string>> tunnels, std::size_t next,
                         std::shared_ptr<std::map<std::string, std::vector<Proto::Sample>>> found,
                         std::function<void()> done) {
  if (next == tunnels->size()) {
    histories_ = std::move(*found);
    ++historiesGeneration_;
    tell(Field::histories);
    if (done) done();
    return;
  }
  // One after another: each request waits for the previous reply.
  const std::string tunnel = (*tunnels)[next];
  ask(Proto::Requests::History{tunnel, historyWindowSecs},
      [this, tunnels, next, found, tunnel, done = std::move(done)](Link::Outcome outcome) mutable {
        if (outcome) {
          if (const auto* history = as<Proto::Responses::History>(*outcome)) (*found)[tunnel] = history->samples;
        }
        historyFrom(std::move(tunnels), next + 1, std::move(found), std::move(done));
      });
}

void Daemon::knownWifi(Done<std::vector<std::string>> done) { wifi_->knownNetworks(std::move(done)); }

bool Daemon::knownWifiMayHaveChanged() const { return wifi_->knownMayHaveChanged(); }

void Daemon::standDown(std::function<void()> done) {
  if (quitting_) {
    if (done) executor_(weakly(alive_, std::move(done)));
    return;
  }
  // Stopped first, so no poll can open a connection and tell the daemon the
  // app is present after it was told the app is going.
  quitting_ = true;
  link_->askLast(Proto::Requests::StandDown{true}, seams::Seconds(quitting),
                 recording([done = std::move(done)](Link::Outcome) {
                   if (done) done();
                 }));
}
