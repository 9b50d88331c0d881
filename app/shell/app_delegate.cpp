#include "shell/app_delegate.hpp"

#include <chrono>
#include <utility>
#include <vector>

#include "observers/weakly.hpp"
#include "shell/root_rule.hpp"
#include "unicode/quoting.hpp"

namespace {

double secondsBetween(seams::Instant later, seams::Instant earlier) {
  return std::chrono::duration<double>(later - earlier).count();
}

}  // namespace

AppDelegate::AppDelegate(Parts parts)
    : daemon_(*parts.daemon),
      notify_(std::move(parts.notify)),
      install_(parts.install ? std::move(parts.install) : std::make_shared<const Install>()),
      defaults_(*parts.defaults),
      services_(*parts.defaults, *parts.jobs, parts.harness),
      windows_(*parts.windows),
      timeline_(*parts.timeline),
      post_(std::move(parts.post)),
      errors_(std::move(parts.errors)),
      secrets_(std::move(parts.secrets)),
      presence_(std::move(parts.presence)),
      menuBar_(std::move(parts.menuBar)),
      sessionEnding_(std::move(parts.sessionEnding)),
      alerts_(parts.alerts),
      offers_(parts.offers),
      chooseFiles_(std::move(parts.chooseFiles)),
      running_(std::move(parts.running)) {
  updates_ = std::move(parts.updates);
  launchedAt_ = timeline_.wall();
  planeParts_.transport = parts.planeTransport;
  planeParts_.origin = std::move(parts.planeOrigin);
  planeParts_.log = std::move(parts.planeLog);
  planeParts_.errors = errors_;
  // The services page's ask goes the notices' one way, so leave is asked
  // for once per run, of the same server.
  services_.setNotifyAsker([this] { notify_->ask(); });
}

AppDelegate::~AppDelegate() {
  beat_.reset();
  alive_.end();
}

Keys& AppDelegate::keys() {
  if (!keys_) {
    keys_ = std::make_unique<Keys>(&daemon_, secrets_(), post_, errors_, presence_ ? presence_() : PresenceParts{});
  }
  return *keys_;
}

Plane& AppDelegate::plane() {
  if (!plane_) {
    planeParts_.daemon = &daemon_;
    plane_ = std::make_unique<Plane>(keys(), defaults_, timeline_, planeParts_);
  }
  return *plane_;
}

void AppDelegate::didFinishLaunching() {
  if (beat_) return;
  windows_.setPolicy(Windows::Policy::accessory);
  daemon_.start();

  if (menuBar_) {
    MenuBarHooks hooks;
    hooks.raise = weakly(alive_, [this] { raise(); });
    hooks.settings = weakly(alive_, [this] { showSettingsWindow(); });
    hooks.quitting = weakly(alive_, [this] { quit(); });
    hooks.checkForUpdates = weakly(alive_, [this] { checkForUpdates(); });
    hooks.showing = weakly(alive_, [this] { return windowShowing(); });
    hooks.updates = updates_.get();
    status_ = menuBar_(*this, std::move(hooks));
  }

  updates_->setInstallReady(weakly(alive_, [this](const Updates::Prepared& prepared) { installReady(prepared); }));
  updates_->setInstallRefused(weakly(alive_, [this](const std::string& words) { installRefused(words); }));

  notify_->openOn = weakly(alive_, [this](std::optional<std::string> tunnel) {
    raise();
    if (tunnel) doors_.setOpening(std::move(tunnel));
  });
  notify_->renewOn = weakly(alive_, [this](std::string tunnel) {
    raise();
    doors_.setRenewing(std::move(tunnel));
  });
  // The notice may name a version only the control plane has mentioned, so
  // no manifest may be known yet.
  notify_->downloadOn = weakly(alive_, [this] { updates_->downloadNewest(running_, Updates::Then::open); });

  beat_ = timeline_.every(beat, [this] { tick(); });
}

void AppDelegate::tick() {
  if (status_) status_->refresh();
  plane().answer(awaitingConfig());
  runCliErrand();
  fileKnownNetworks();
  offerLoginItem();
  reregisterStale();
  openAtLaunch();
  announceUpdate();
  setupOrStatusNotices();
  seconds_.tell();
}

void AppDelegate::runCliErrand() {
  if (!services_.wantsCli()) return;
  if (daemon_.trouble() || !daemon_.state()) return;
  // Cleared before asking, so the errand runs at most once.
  services_.setWantsCli(false);
  daemon_.installCli(weakly(alive_, [this](DaemonFace::Words words) {
    if (words) complain(cliFailed, *words);
  }));
}

std::vector<Proto::TunnelState> AppDelegate::awaitingConfig() const {
  // The rest the control plane has nothing to answer for; found where the
  // status was read, so no tick walks every tunnel to learn that.
  std::vector<Proto::TunnelState> awaiting;
  const auto& at = daemon_.sights().awaiting;
  if (at.empty()) return awaiting;
  const auto& tunnels = daemon_.tunnels();
  for (const std::size_t i : at) awaiting.push_back(tunnels[i]);
  return awaiting;
}

void AppDelegate::fileKnownNetworks() {
  if (filedNetworks_ || lookingForNetworks_ || daemon_.trouble() || !daemon_.state()) return;
  // None were known, and asking again would only give the same list: each
  // fresh look runs nmcli, and the reader looks afresh only once the network
  // may have changed.
  if (noNetworksKnown_ && !daemon_.knownWifiMayHaveChanged()) return;
  lookingForNetworks_ = true;
  daemon_.knownWifi(weakly(alive_, [this](std::vector<std::string> names) {
    lookingForNetworks_ = false;
    noNetworksKnown_ = names.empty();
    if (filedNetworks_ || names.empty() || daemon_.trouble() || !daemon_.state()) return;
    std::vector<Proto::Place> places;
    for (auto& name : names) places.emplace_back(std::move(name), std::nullopt);
    // Set before the request, so a slow daemon cannot cause a second one; a
    // refusal is not retried in this run.
    filedNetworks_ = true;
    daemon_.rememberNetworks(std::move(places), weakly(alive_, [this](DaemonFace::Words words) {
                               if (words) complain(filingFailed, *words);
                             }));
  }));
}

void AppDelegate::offerLoginItem() {
  // Harness mode never registers the app.
  if (services_.harness() || services_.loginOffered() || services_.opensAtLogin()) return;
  if (daemon_.trouble() || !daemon_.state()) return;
  // Offered once in the life of the settings, whatever the outcome.
  services_.setLoginOffered(true);
  if (auto words = services_.openAtLogin()) complain(loginFailed, *words);
}

void AppDelegate::reregisterStale() {
  if (!services_.startsItself(daemon_.trouble())) return;
  const auto now = timeline_.wall();
  if (reregisteredAt_ && secondsBetween(now, *reregisteredAt_) < reregisterEvery) return;
  reregisteredAt_ = now;
  services_.restart(weakly(alive_, [this](std::optional<std::string> words) {
    if (words) complain(reregisterFailed, *words);
  }));
}

void AppDelegate::openAtLaunch() {
  if (launched_) return;
  if (!daemon_.state() && !daemon_.faltering() && secondsBetween(timeline_.wall(), launchedAt_) < launchWait) return;
  launched_ = true;
  if (services_.wantsSetup(daemon_.faltering()) && notify_->nudgeSetup()) return;
  raise();
}

void AppDelegate::announceUpdate() {
  std::optional<std::string> newest = updates_->newerThan(running_);
  if (!newest && plane().newest && Updates::newer(*plane().newest, running_)) newest = plane().newest;
  notify_->announceUpdate(newest);
}

void AppDelegate::setupOrStatusNotices() {
  if (services_.wantsSetup(daemon_.trouble())) {
    (void)notify_->nudgeSetup();
  } else if (const auto& state = daemon_.state()) {
    notify_->announceRenewals(*state, daemon_.reportedSights());
    notify_->announceDns(*state, daemon_.reportedSights());
  }
}

void AppDelegate::complain(std::string_view head, const std::string& words) {
  // Each failure is one line: line breaks in the words become spaces. The
  // words carry outside text (a handed-over file's name, a daemon's
  // refusal), so nothing in them may steer the terminal.
  std::string flat;
  for (char c : words) flat += c == '\n' || c == '\r' ? ' ' : c;
  std::string line(head);
  line += unicode::visible(flat);
  line += '\n';
  if (errors_) errors_(line);
}

void AppDelegate::hand(std::function<void()> open) {
  open_ = open ? std::move(open) : [] {};
}

void AppDelegate::raise() {
  windows_.activate();
  switch (windows_.main()) {
    case Windows::Main::visible: windows_.frontMain(); return;
    case Windows::Main::miniaturised: open_(); return;
    case Windows::Main::hidden:
    case Windows::Main::none: break;
  }
  if (!windows_.reduceMotion()) windows_.newPipes();
  open_();
}

bool AppDelegate::shouldHandleReopen(bool) {
  raise();
  return true;
}

bool AppDelegate::windowShowing() const { return windows_.main() == Windows::Main::visible; }

void AppDelegate::showSettingsWindow() {
  if (!windows_.settingsMade()) windows_.makeSettings();
  windows_.activate();
  windows_.frontSettings();
}

Windows::Policy AppDelegate::wantedPolicy(Windows::Main main, bool settingsUp) {
  const bool mainUp = main == Windows::Main::visible || main == Windows::Main::miniaturised;
  return mainUp || settingsUp ? Windows::Policy::regular : Windows::Policy::accessory;
}

void AppDelegate::followWindows() {
  const auto wanted = wantedPolicy(windows_.main(), windows_.settingsUp());
  if (windows_.policy() == wanted) return;
  windows_.setPolicy(wanted);
  if (wanted == Windows::Policy::regular) windows_.activate();
}

void AppDelegate::windowWillClose(std::string_view id) {
  if (Root::isMainWindow(id) && windows_.settingsMade()) windows_.closeSettings();
  // After the closing window is gone, so it no longer counts as visible.
  post_(weakly(alive_, [this] { followWindows(); }));
}

void AppDelegate::windowBecameKey() { followWindows(); }

void AppDelegate::quit() {
  doors_.setImporting(false);
  doors_.setShowingCode(false);
  if (quitting_) return;
  quitting_ = true;
  post_(weakly(alive_, [this] { waitForSheets(0); }));
}

void AppDelegate::waitForSheets(int pass) {
  // One look a pass: a look walks every widget of every window, thousands
  // with a long list, and nothing can close a sheet between two looks on
  // the same turn.
  if (windows_.sheetUp()) {
    if (pass < sheetPasses) {
      // The run loop keeps turning meanwhile, so the sheet can close.
      timeline_.later(seams::Seconds(sheetPause), weakly(alive_, [this, pass] { waitForSheets(pass + 1); }));
      return;
    }
    windows_.endSheets();
  }
  post_(weakly(alive_, [this] { terminate(); }));
}

void AppDelegate::terminate() {
  if (sessionEnding_ && sessionEnding_()) {
    windows_.terminate();
    return;
  }
  daemon_.standDown(weakly(alive_, [this] { windows_.terminate(); }));
}

namespace {

// The account store's keeper as the place offers go.
class KeysOffers final : public Offers {
 public:
  explicit KeysOffers(Keys& keys) : keys_(keys) {}
  std::optional<std::string> offerFile(const std::string& path) override { return keys_.offer(path); }
  void offerLink(ImportLink link) override { keys_.setOffered(std::move(link)); }

 private:
  Keys& keys_;
};

}  // namespace

Offers& AppDelegate::offers() {
  if (offers_) return *offers_;
  if (!keysOffers_) keysOffers_ = std::make_unique<KeysOffers>(keys());
  return *keysOffers_;
}

void AppDelegate::take(const std::vector<std::string>& arguments) {
  bool taken = false;
  for (const auto& argument : arguments) {
    auto thing = Opening::read(argument);
    if (auto* file = std::get_if<Opening::File>(&thing)) {
      if (auto words = offers().offerFile(file->path)) {
        complain(offerRefused, *words);
        continue;
      }
      taken = true;
    } else if (auto* link = std::get_if<ImportLink>(&thing)) {
      offers().offerLink(std::move(*link));
      taken = true;
    }
  }
  if (!taken) return;
  raise();
  doors_.setImporting(true);
}

void AppDelegate::openConfigFile() {
  if (!chooseFiles_) return;
  windows_.activate();
  auto chosen = chooseFiles_();
  // The dialog ran a loop of its own, and the beat with it: a quit may have
  // begun meanwhile (its doors closed, which taking files would open again).
  // The files are read only now, by take(), so one gone meanwhile is
  // refused there.
  if (quitting_ || chosen.empty()) return;
  take(chosen);
}

int AppDelegate::ask(const Alert& alert) {
  if (!alerts_) return -1;
  windows_.activate();
  return alerts_->run(alert);
}

void AppDelegate::checkForUpdates() {
  post_(weakly(alive_, [this] {
    updates_->check(running_, weakly(alive_, [this](Updates::Checked result) {
                      const auto reason = install_->blocked();
                      const int answer = ask(UpdateAlerts::checked(result, reason, running_));
                      // The alert ran a loop of its own, and the beat with it. `result` and
                      // `reason` are what the alert showed, so the answer maps onto them;
                      // download() itself refuses while a fetch runs; a quit begun
                      // meanwhile wins.
                      if (quitting_ || result.kind != Updates::Checked::Kind::newer) return;
                      if (!reason && answer == 0) updates_->download(Updates::Then::install);
                      if (!reason && answer == 1) updates_->download(Updates::Then::open);
                      if (reason && answer == 0) updates_->download(Updates::Then::open);
                    }));
  }));
}

void AppDelegate::installReady(const Updates::Prepared& prepared) {
  int connected = 0;
  if (const auto& state = daemon_.state()) {
    for (const auto& tunnel : state->tunnels) connected += tunnel.actuallyUp ? 1 : 0;
  }
  // The alert runs a loop of its own, and the beat with it: tunnels may
  // come or go meanwhile, but the answer is about the copy the alert named,
  // which lives in the update model's frame below this one and which only
  // this delegate discards or hands over. A quit begun meanwhile does not
  // undo an install the user asked for: the hand-over waits for this
  // process to end.
  if (connected > 0 && ask(UpdateAlerts::installReady(prepared.version, connected)) != 0) {
    install_->discard(prepared);
    updates_->setAside();
    return;
  }
  install_->handOver(prepared);
  quit();
}

void AppDelegate::installRefused(const std::string& words) {
  const int answer = ask(UpdateAlerts::installRefused(words));
  // The alert ran a loop of its own, and the beat with it: download()
  // itself refuses while a fetch runs; a quit begun meanwhile wins.
  if (answer == 0 && !quitting_) updates_->download(Updates::Then::open);
}
