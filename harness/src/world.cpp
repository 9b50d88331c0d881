/*
 * Simulates the daemon behind the product's control socket. answer() takes one request line at a
 * time: it first brings the tunnels up to the clock's current second, then decodes the line and
 * returns one encoded reply. settle() replays each elapsed second through step(); step() calls
 * reconcile() to raise or lower tunnels as decide() rules, then moves handshakes, traffic,
 * latency, loss and ten-second history samples along a deterministic number stream per tunnel.
 * handle() sends each decoded request to a respond() specialisation and reconciles afterwards.
 * changed() bumps version_, which keys the cached status text, and raises dirty_, which
 * takeDirty() reports and clears; an SSID report or a stand-down bumps version_ alone.
 */
#include "world.hpp"

#include <algorithm>
#include <ctime>
#include <set>

#include "config_text.hpp"
#include "keys.hpp"

namespace harness {
namespace {

using namespace Proto::Requests;
namespace R = Proto::Responses;

// WireGuard renews a session's handshake every two minutes while traffic flows.
constexpr std::uint64_t rekeySecs = 120;
// A handshake older than this means the peer has stopped answering.
constexpr std::uint64_t staleSecs = 180;
// One history sample every ten seconds, kept for six hours.
constexpr std::uint64_t sampleEverySecs = 10;
// 6 * 3600 = 21600 seconds. step() drops samples older than this, and settle() uses the same span
// as its catch-up limit, so even a long jump refills the whole kept history.
constexpr std::uint64_t keepSamplesSecs = 6 * 3600;
// A jump of simulated time further than this is simulated only for its end.
constexpr std::uint64_t maxCatchUpSecs = keepSamplesSecs;
// A history window of 0 asks for the last hour.
constexpr std::uint64_t defaultWindowSecs = 3600;
// The far-side ports handed out by generate_keypair start at WireGuard's usual one.
constexpr std::uint16_t firstPort = 51820;

// Every refusal is an Error response that carries only the message.
Proto::Response refuse(std::string message) { return R::Error{std::move(message)}; }
Proto::Response noTunnel(std::string_view name) { return refuse("no tunnel is named " + std::string(name)); }
// Answers remote-config requests for a tunnel that stores no far-side config.
Proto::Response notMadeHere(std::string_view name) {
  return refuse(std::string(name) + " was not made on this Mac, so its far side is not kept here");
}

// A fixed stream of numbers per tunnel and second, so that a run is repeatable.
std::uint64_t mix(std::uint64_t x) {
  // Each round multiplies and xor-shifts, so close inputs give unrelated outputs. step() feeds it
  // the tunnel's seed xored with consecutive seconds and slices the result into fields by
  // shifting.
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}
std::uint64_t seedOf(std::string_view name) {
  // Folds each byte of the name into a 64-bit hash by xor then multiply. The same name always
  // gives the same seed, so a tunnel's base latency (12 plus seed % 60) is the same in every run.
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ULL;
  return h;
}

// A config handed to the daemon as it reads, or the refusal that says why
// not; `subject` names it ("the config of wg5").
std::expected<ConfigRead, Proto::Response> taken(const std::string& text, const std::string& subject) {
  // An empty text is refused before readConfig sees it. The subject prefixes every message, giving
  // e.g. "the config of wg5 is empty".
  if (text.empty()) return std::unexpected(refuse(subject + " is empty"));
  auto read = readConfig(text);
  if (!read) return std::unexpected(refuse(subject + " " + read.error()));
  return std::move(*read);
}

// CPU time this process has used, in milliseconds: 2 s plus 345,678,901 ns gives 2345. The status
// reports it as cpuMs.
std::uint64_t cpuMillis() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

// 1 to 64 bytes, with no byte at or below space, no DEL and no slash; bytes above 0x7f are
// allowed. "wg 0" and "home/vpn" are refused.
bool acceptableName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x21 || u == 0x7f || c == '/';
  });
}

}  // namespace

std::string World::answer(std::uint64_t connection, std::string_view line) {
  std::uint64_t now = clock_.now();
  // Settling comes before decoding, so even a malformed request first catches the world up to now.
  settle(now);
  auto request = Proto::decodeRequest(line);
  Proto::Response response = R::Ok{};
  if (!request) {
    const std::string& message = request.error().message;
    // A decode error with this prefix means the command name was not recognised. The name after
    // the prefix is kept, so "unknown Request: frob" becomes "unknown command: frob".
    constexpr std::string_view unknown = "unknown Request: ";
    if (message.starts_with(unknown)) {
      response = refuse("unknown command: " + message.substr(unknown.size()));
    } else {
      response = refuse("the request could not be read: " + request.error().describe());
    }
  } else if (std::holds_alternative<Status>(*request)) {
    // Many clients poll at once; the report is built once per change or second.
    auto key = std::make_pair(now, version_);
    if (!cachedFor_ || *cachedFor_ != key) {
      auto text = Proto::encodeResponse(R::Status{state(now)});
      if (!text) {
        auto refusal = Proto::encodeResponse(refuse("the status could not be written: " + text.error().describe()));
        // If even the refusal cannot be encoded, a fixed literal line is sent.
        return refusal ? *refusal : R"({"result":"error","message":"the status could not be written"})";
      }
      cachedStatus_ = std::move(*text);
      cachedFor_ = key;
    }
    return cachedStatus_;
  } else {
    response = handle(connection, *request);
  }
  auto text = Proto::encodeResponse(response);
  if (text) return *text;
  // Same two-level fallback as for status: an encoded refusal first, then a fixed literal.
  auto fallback = Proto::encodeResponse(refuse("the reply could not be written: " + text.error().describe()));
  if (fallback) return *fallback;
  return R"({"result":"error","message":"the reply could not be written"})";
}

void World::connectionClosed(std::uint64_t connection) {
  // erase gives 0 when this connection never reported an SSID; then nothing changes. Otherwise
  // dropping its report can change currentSsid().
  if (ssidReports_.erase(connection) == 0) return;
  ++version_;
  // The Wi-Fi name may have decided an exception.
  reconcile(clock_.now());
}

Tunnel* World::find(std::string_view name) {
  // Exact name match; nullptr when no tunnel has that name.
  auto it = std::find_if(tunnels_.begin(), tunnels_.end(), [&](const Tunnel& t) { return t.name == name; });
  return it == tunnels_.end() ? nullptr : &*it;
}

// Lowest slot number not taken: slots {0, 1, 3} give 2.
std::uint32_t World::freeSlot() const {
  std::set<std::uint32_t> used;
  for (const auto& t : tunnels_) used.insert(t.slot);
  std::uint32_t slot = 0;
  while (used.contains(slot)) ++slot;
  return slot;
}

std::string World::freeName() const {
  // First "wgN" counting from wg0 that no tunnel uses: with wg0 and wg2 present it gives wg1.
  for (unsigned n = 0;; ++n) {
    std::string name = "wg" + std::to_string(n);
    if (std::none_of(tunnels_.begin(), tunnels_.end(), [&](const Tunnel& t) { return t.name == name; })) return name;
  }
}

void World::forget(const std::string& name) {
  // Drops the tunnel and any override kept under its name.
  std::erase_if(tunnels_, [&](const Tunnel& t) { return t.name == name; });
  overrides_.erase(name);
  // What other tunnels say about the one that is gone goes with it.
  for (auto& t : tunnels_) {
    // Collisions of kind carriesNetwork or addressOnNetwork stay even when they name the removed
    // tunnel; only the other kinds against it go.
    std::erase_if(t.collisions, [&](const Proto::Collision& c) {
      return c.against == name && c.kind != Proto::CollisionKind::carriesNetwork &&
             c.kind != Proto::CollisionKind::addressOnNetwork;
    });
    std::erase_if(t.warnings, [&](const Proto::Warning& w) { return w.other && *w.other == name; });
    // Cleared only when the DNS override names the removed tunnel.
    if (t.dnsOverriddenBy && t.dnsOverriddenBy->tunnel && *t.dnsOverriddenBy->tunnel == name) t.dnsOverriddenBy.reset();
  }
}

void World::changed() {
  // Every persisted change goes through here, so both the status cache and the dirty flag see it.
  ++version_;
  dirty_ = true;
}

bool World::takeDirty() {
  // True when changed() has run since the last call; the flag is reset either way.
  bool was = dirty_;
  dirty_ = false;
  return was;
}

std::optional<std::string> World::currentSsid() const {
  const SsidReport* latest = nullptr;
  // The report with the highest order, the latest SetSsid, wins. Example: connection 4 said "Home"
  // at order 2 and connection 7 said "Cafe" at order 5, so the result is "Cafe"; after 7 closes it
  // is "Home". With no reports, baseSsid_ is used.
  for (const auto& [connection, report] : ssidReports_) {
    if (!latest || report.order > latest->order) latest = &report;
  }
  if (latest) return latest->ssid;
  return baseSsid_;
}

bool World::isHere(const Proto::Place& place) const {
  // A place matches by the current network's gateway MAC, or by a non-empty SSID that
  // Proto::sameText finds equal. A place with an empty SSID never matches by name.
  if (place.network && network_ && place.network->gatewayMac == network_->gatewayMac) return true;
  auto ssid = currentSsid();
  return place.ssid && !place.ssid->empty() && ssid && Proto::sameText(*place.ssid, *ssid);
}

std::vector<World::Decision> World::decide(std::uint64_t now) const {
  std::vector<Decision> decisions(tunnels_.size());
  for (std::size_t i = 0; i < tunnels_.size(); ++i) {
    const Tunnel& t = tunnels_[i];
    Decision& d = decisions[i];
    bool excepted = std::any_of(t.policy.except.begin(), t.policy.except.end(),
                                [&](const Proto::Place& p) { return isHere(p); });
    d.policyUp = t.policy.autoOn && !excepted;
    // Reasons are tried in this order, so the first that applies wins: standing down, awaiting
    // config, an ended term, an override, hand mode, an exception, and only then auto. desired is
    // set only for an override and for auto.
    if (stoodDown_) {
      d.reason = Proto::Reason::stoodDown;
    } else if (t.awaitingConfig) {
      d.reason = Proto::Reason::awaitingConfig;
    } else if (t.issued && t.issued->termEndsAt <= now) {
      d.reason = Proto::Reason::termEnded;
    } else if (auto o = overrides_.find(t.name); o != overrides_.end()) {
      d.reason = Proto::Reason::override;
      d.desired = o->second == Proto::Force::on;
    } else if (!t.policy.autoOn) {
      d.reason = Proto::Reason::byHand;
    } else if (excepted) {
      d.reason = Proto::Reason::excepted;
    } else {
      d.reason = Proto::Reason::auto_;
      d.desired = true;
    }
  }
  // Only one tunnel carries everything: one brought up by hand first, else the
  // one already up, else the first in order; the others that would come up
  // on their own wait for it.
  std::optional<std::size_t> holder;
  // A tunnel competes for the default route only if it is wanted up and its config carries that
  // route.
  auto carries = [&](std::size_t i) { return decisions[i].desired && tunnels_[i].read.carriesDefaultRoute; };
  // Three passes, each run only while no holder is found. Example: A (auto, already up) and B
  // (override on) both carry the route, so B holds; without B, A holds because it is up.
  for (std::size_t i = 0; i < tunnels_.size() && !holder; ++i) {
    if (carries(i) && decisions[i].reason == Proto::Reason::override) holder = i;
  }
  for (std::size_t i = 0; i < tunnels_.size() && !holder; ++i) {
    if (carries(i) && tunnels_[i].actuallyUp) holder = i;
  }
  for (std::size_t i = 0; i < tunnels_.size() && !holder; ++i) {
    if (carries(i)) holder = i;
  }
  if (holder) {
    for (std::size_t i = 0; i < tunnels_.size(); ++i) {
      // Only tunnels wanted up by auto yield. A second tunnel forced on by an override stays
      // desired, because the holder is just the first override found.
      if (i == *holder || !carries(i) || decisions[i].reason != Proto::Reason::auto_) continue;
      decisions[i].desired = false;
      decisions[i].reason = Proto::Reason::defaultRouteHeld;
      decisions[i].heldBy = tunnels_[*holder].name;
    }
  }
  return decisions;
}

// Raises what is wanted and lowers what is not, at once; handshakes and
// traffic follow in step().
void World::reconcile(std::uint64_t now) {
  auto decisions = decide(now);
  for (std::size_t i = 0; i < tunnels_.size(); ++i) {
    Tunnel& t = tunnels_[i];
    // A tunnel comes up only when wanted, with no failed pre-up and a non-empty config. Raising
    // resets its traffic counters and handshake; lowering clears timing, latency and loss but
    // keeps rx/tx until the next raise.
    bool raise = decisions[i].desired && !t.preUpFailed && !t.config.empty();
    if (raise && !t.actuallyUp) {
      t.actuallyUp = true;
      t.upSince = now;
      t.raisedAt = now;
      t.handshakeAt.reset();
      t.rxBytes = 0;
      t.txBytes = 0;
      // Each raise or lower changes the status, so the cached report must be rebuilt.
      ++version_;
    } else if (!raise && t.actuallyUp) {
      t.actuallyUp = false;
      t.upSince.reset();
      t.raisedAt.reset();
      t.handshakeAt.reset();
      t.latencyMs.reset();
      t.lossPermil.reset();
      ++version_;
    }
  }
}

void World::settle(std::uint64_t now) {
  // On the first call, or when the clock has gone backwards, now is adopted with a single
  // reconcile and no stepping.
  if (settledTo_ == 0 || now < settledTo_) {
    settledTo_ = now;
    reconcile(now);
    return;
  }
  if (now == settledTo_) return;
  std::uint64_t from = settledTo_ + 1;
  // Only the last 21600 seconds of a long jump are stepped. From settledTo_ 1000 to now 30000 the
  // gap is 29000, so seconds 8400 to 30000 are stepped.
  if (now - settledTo_ > maxCatchUpSecs) from = now - maxCatchUpSecs;
  for (std::uint64_t t = from; t <= now; ++t) step(t);
  settledTo_ = now;
  // Counters and samples moved, so the status is stale.
  ++version_;
}

void World::step(std::uint64_t t) {
  reconcile(t);
  for (auto& tunnel : tunnels_) {
    if (!tunnel.actuallyUp) continue;
    std::uint64_t comeUp = tunnel.comeUpSecs.value_or(comeUpSecs_);
    if (tunnel.peerAnswers) {
      if (!tunnel.handshakeAt) {
        // The first handshake comes comeUp seconds after the raise; raised at 100 with comeUp 5,
        // it lands at 105 and is renewed at 225, 345 and so on. A peer that stops answering gets
        // no renewals.
        auto since = tunnel.raisedAt ? tunnel.raisedAt : tunnel.upSince;
        if (since && t >= *since + comeUp) tunnel.handshakeAt = t;
      } else if (t >= *tunnel.handshakeAt + rekeySecs) {
        tunnel.handshakeAt = t;
      }
    }
    // The tunnel carries traffic while its handshake is under 180 s old: a handshake at 105
    // carries through 284 and stops at 285.
    bool carrying = tunnel.handshakeAt && t - *tunnel.handshakeAt < staleSecs;
    std::uint64_t seed = seedOf(tunnel.name);
    std::uint64_t r = mix(seed ^ t);
    if (carrying) {
      // Per second: rx grows by 2000 to 61999 bytes and tx by 500 to 15499. Latency is 12 to 71
      // plus 0 to 8 ms. Loss is zero when (r >> 44) % 100 < 90, else 0 to 24 per mil.
      tunnel.rxBytes += 2'000 + r % 60'000;
      tunnel.txBytes += 500 + (r >> 20) % 15'000;
      std::uint32_t base = 12 + static_cast<std::uint32_t>(seed % 60);
      tunnel.latencyMs = base + static_cast<std::uint32_t>((r >> 36) % 9);
      tunnel.lossPermil = static_cast<std::uint16_t>((r >> 44) % 100 < 90 ? 0 : (r >> 52) % 25);
    } else {
      tunnel.latencyMs.reset();
      tunnel.lossPermil.reset();
    }
    // Samples are taken at multiples of ten seconds. One whose at + 21600 is below t is dropped,
    // so a sample exactly 21600 s old is kept.
    if (t % sampleEverySecs == 0) {
      tunnel.samples.push_back({t, tunnel.rxBytes, tunnel.txBytes});
      while (!tunnel.samples.empty() && tunnel.samples.front().at + keepSamplesSecs < t) tunnel.samples.pop_front();
    }
  }
}

Proto::State World::state(std::uint64_t now) {
  Proto::State s;
  s.updatedAt = now;
  s.daemonVersion = daemonVersion_;
  s.network = network_;
  s.ssid = currentSsid();
  s.cpuMs = cpuMillis();
  // Decisions are computed afresh, so reasons reflect the current SSID and overrides even between
  // steps.
  auto decisions = decide(now);
  s.tunnels.reserve(tunnels_.size());
  for (std::size_t i = 0; i < tunnels_.size(); ++i) {
    const Tunnel& t = tunnels_[i];
    const Decision& d = decisions[i];
    Proto::TunnelState ts;
    ts.name = t.name;
    ts.slot = t.slot;
    // A label set by request beats the config's own label; with neither, it is empty.
    ts.label = t.label ? *t.label : t.read.label.value_or("");
    ts.desiredUp = d.desired;
    ts.actuallyUp = t.actuallyUp;
    ts.reason = d.reason;
    ts.policyUp = d.policyUp;
    ts.autoOn = t.policy.autoOn;
    ts.allowedIps = t.read.allowedIps;
    ts.defaultRoute = t.read.carriesDefaultRoute;
    ts.defaultRouteHeldBy = d.heldBy;
    ts.collisions = t.collisions;
    ts.warnings = t.warnings;
    ts.dnsOverriddenBy = t.dnsOverriddenBy;
    ts.dnsHeld = t.dnsHeld;
    ts.preUpFailed = t.preUpFailed;
    // An age is given only for an up tunnel whose handshake is not later than now.
    if (t.actuallyUp && t.handshakeAt && *t.handshakeAt <= now) ts.lastHandshakeAgeSecs = now - *t.handshakeAt;
    ts.latencyMs = t.actuallyUp ? t.latencyMs : std::nullopt;
    ts.lossPermil = t.actuallyUp ? t.lossPermil : std::nullopt;
    ts.rxBytes = t.rxBytes;
    ts.txBytes = t.txBytes;
    ts.upSince = t.actuallyUp ? t.upSince : std::nullopt;
    ts.issued = t.issued;
    s.tunnels.push_back(std::move(ts));
  }
  return s;
}

Proto::Material World::material(std::string& failure) {
  Proto::Material m;
  auto local = newKeyPair();
  auto remote = newKeyPair();
  auto preshared = newPresharedKey();
  // On a key failure, failure gets the first error and an empty Material is returned; the caller
  // tests failure, not the Material.
  if (!local || !remote || !preshared) {
    failure = !local ? local.error() : !remote ? remote.error() : preshared.error();
    return m;
  }
  // A /24 under 10.200.0.0/16 that no tunnel's address lies in, and a port no
  // tunnel (either side) listens on or talks to.
  std::set<std::string> usedNets;
  std::set<std::uint16_t> usedPorts;
  const auto take = [&](const ConfigRead& read) {
    for (const auto& address : read.addresses) {
      auto lastDot = address.rfind('.');
      if (lastDot != std::string::npos) usedNets.insert(address.substr(0, lastDot));
    }
    usedPorts.insert(read.ports.begin(), read.ports.end());
  };
  for (const auto& t : tunnels_) {
    take(t.read);
    if (t.remote)
      if (auto far = readConfig(*t.remote)) take(*far);
  }
  unsigned subnet = 1;
  while (subnet < 255 && usedNets.contains("10.200." + std::to_string(subnet))) ++subnet;
  // First port from 51820 that no config on either side names.
  std::uint16_t port = firstPort;
  while (usedPorts.contains(port) && port < 65535) ++port;
  std::string net = "10.200." + std::to_string(subnet);
  m.localPrivate = Proto::Secret(local->privateKey);
  m.localPublic = local->publicKey;
  m.remotePrivate = Proto::Secret(remote->privateKey);
  m.remotePublic = remote->publicKey;
  m.localAddress = net + ".2/32";
  m.remoteAddress = net + ".1/32";
  m.remotePort = port;
  m.preshared = Proto::Secret(*preshared);
  return m;
}

template <>
Proto::Response World::respond(const SetOverride& r, Tunnel&, std::uint64_t, std::uint64_t) {
  // handle() has already checked that the tunnel exists. decide() ranks the override above the
  // tunnel's policy.
  overrides_[r.tunnel] = r.force;
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const ClearOverride& r, Tunnel&, std::uint64_t, std::uint64_t) {
  overrides_.erase(r.tunnel);
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const RememberNetworks& r, std::uint64_t, std::uint64_t) {
  // New places are added onto the remembered list through TunnelPolicy::addException, so they get
  // the same handling as a policy's exceptions.
  Proto::TunnelPolicy merged(false, networks_);
  for (const auto& place : r.networks) merged.addException(place);
  networks_ = std::move(merged.except);
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const SetPolicy& r, Tunnel& t, std::uint64_t, std::uint64_t) {
  t.policy = r.policy;
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const AddTunnel& r, std::uint64_t, std::uint64_t) {
  // Name, uniqueness, config and far-side config are checked in that order, and nothing is stored
  // unless all pass.
  if (!acceptableName(r.name)) return refuse("a tunnel cannot be named " + r.name);
  if (find(r.name)) return refuse("a tunnel named " + r.name + " already exists");
  auto read = taken(r.config.value(), "the config of " + r.name);
  if (!read) return read.error();
  if (r.remote) {
    if (auto far = taken(r.remote->value(), "the far side's config of " + r.name); !far) return far.error();
  }
  Tunnel t;
  t.name = r.name;
  t.slot = freeSlot();
  t.config = r.config.value();
  t.read = std::move(*read);
  if (r.remote) t.remote = r.remote->value();
  tunnels_.push_back(std::move(t));
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const ReadConfig& r, Tunnel& t, std::uint64_t, std::uint64_t) {
  // A tunnel kept from a purchase has no config until one is written.
  if (t.awaitingConfig) return refuse(r.tunnel + " has no config yet");
  return R::Config{Proto::Secret(t.config)};
}

template <>
Proto::Response World::respond(const ReadRemoteConfig& r, Tunnel& t, std::uint64_t, std::uint64_t) {
  if (!t.remote) return notMadeHere(r.tunnel);
  return R::Config{Proto::Secret(*t.remote)};
}

template <>
Proto::Response World::respond(const WriteRemoteConfig& r, Tunnel& t, std::uint64_t, std::uint64_t) {
  if (!t.remote) return notMadeHere(r.tunnel);
  // The new far side is read before the old text is replaced.
  if (auto far = taken(r.config.value(), "the far side's config of " + r.tunnel); !far) return far.error();
  t.remote = r.config.value();
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const WriteConfig& r, Tunnel& t, std::uint64_t, std::uint64_t) {
  auto read = taken(r.config.value(), "the config of " + r.tunnel);
  if (!read) return read.error();
  t.config = r.config.value();
  t.read = std::move(*read);
  // Clearing awaitingConfig lets decide() and reconcile() consider the tunnel.
  t.awaitingConfig = false;
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const RemoveTunnel& r, Tunnel&, std::uint64_t, std::uint64_t) {
  // The tunnel reference is not touched after this, because forget() removes that tunnel.
  forget(r.tunnel);
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const SetLabel& r, Tunnel& t, std::uint64_t, std::uint64_t) {
  t.label = r.label;
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const SetSsid& r, std::uint64_t connection, std::uint64_t) {
  // The report is per connection, and reportOrder_ only grows, so the latest report wins in
  // currentSsid(). It is not persisted (no changed()).
  ssidReports_[connection] = {r.ssid, ++reportOrder_};
  ++version_;
  return R::Ok{};
}

template <>
Proto::Response World::respond(const Watching& r, std::uint64_t, std::uint64_t) {
  // Changes nothing the status shows, so version_ stays.
  watching_ = r.on;
  return R::Ok{};
}

template <>
Proto::Response World::respond(const StandDown& r, std::uint64_t, std::uint64_t) {
  // Bumps version_ but not dirty_, so standing down is not persisted.
  stoodDown_ = r.down;
  ++version_;
  return R::Ok{};
}

template <>
Proto::Response World::respond(const History& r, Tunnel& t, std::uint64_t, std::uint64_t now) {
  // A window of 0 means 3600; a window at least now starts from 0. With now 10000 and window 0,
  // samples with at in (6400, 10000] are returned.
  std::uint64_t window = r.windowSecs == 0 ? defaultWindowSecs : r.windowSecs;
  std::uint64_t from = window >= now ? 0 : now - window;
  R::History h;
  for (const auto& sample : t.samples) {
    if (sample.at > from && sample.at <= now) h.samples.push_back(sample);
  }
  return h;
}

template <>
Proto::Response World::respond(const ReadHooks&, Tunnel& t, std::uint64_t, std::uint64_t) {
  return R::Hooks{Proto::Secret(t.hooks)};
}

template <>
Proto::Response World::respond(const WriteHooks& r, Tunnel& t, std::uint64_t, std::uint64_t) {
  t.hooks = r.hooks.value();
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const InstallIssued& r, std::uint64_t, std::uint64_t) {
  // Configured clashes refuse the install before the config is even read.
  if (!installClashes_.empty()) return R::Clashes{installClashes_};
  auto read = taken(r.config.value(), "the config of the purchased tunnel");
  if (!read) return read.error();
  auto same = std::find_if(tunnels_.begin(), tunnels_.end(),
                           [&](const Tunnel& t) { return t.issued && t.issued->id == r.issued.id; });
  // A tunnel with the same issued id is updated in place; otherwise a new one gets the first free
  // name and slot.
  if (same == tunnels_.end()) {
    Tunnel t;
    t.name = freeName();
    t.slot = freeSlot();
    tunnels_.push_back(std::move(t));
    same = std::prev(tunnels_.end());
  }
  same->config = r.config.value();
  same->read = std::move(*read);
  same->issued = r.issued;
  same->awaitingConfig = false;
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const KeepIssued& r, std::uint64_t, std::uint64_t) {
  auto same = std::find_if(tunnels_.begin(), tunnels_.end(),
                           [&](const Tunnel& t) { return t.issued && t.issued->id == r.issued.id; });
  // A new purchase becomes a placeholder that waits for its config; a known one only has its
  // issued data refreshed.
  if (same == tunnels_.end()) {
    Tunnel t;
    t.name = freeName();
    t.slot = freeSlot();
    t.awaitingConfig = true;
    t.issued = r.issued;
    tunnels_.push_back(std::move(t));
  } else {
    same->issued = r.issued;
  }
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const Denominate& r, std::uint64_t, std::uint64_t) {
  // Echoes the requested amount back as the denominated figure.
  return R::Denominated{r.owed};
}

template <>
Proto::Response World::respond(const GasBalance&, std::uint64_t, std::uint64_t) {
  // Fixed answers: the simulated world keeps no funds, so these return constants or echo the
  // amount asked about.
  return R::Gas{"0.0042", true};
}

template <>
Proto::Response World::respond(const Confirmations&, std::uint64_t, std::uint64_t) {
  return R::Confirmations{3, 12, 108};
}

template <>
Proto::Response World::respond(const Balance& r, std::uint64_t, std::uint64_t) {
  return R::Held{r.owed, true};
}

template <>
Proto::Response World::respond(const WritePrivacy& r, Tunnel& t, std::uint64_t, std::uint64_t) {
  // Only purchased tunnels carry privacy settings.
  if (!t.issued) return refuse(r.tunnel + " is not a purchased tunnel");
  t.issued->legs = r.legs;
  t.issued->privateDns = r.privateDns;
  t.issued->dns = r.dns;
  t.issued->allow = r.allow;
  t.issued->block = r.block;
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const Status&, std::uint64_t, std::uint64_t now) {
  return R::Status{state(now)};
}

template <>
Proto::Response World::respond(const ListPolicies&, std::uint64_t, std::uint64_t) {
  R::Policies p;
  for (const auto& t : tunnels_) p.policies.policies[t.name] = t.policy;
  return p;
}

template <>
Proto::Response World::respond(const InstallCli&, std::uint64_t, std::uint64_t) {
  cliInstalled_ = true;
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const RemoveCli&, std::uint64_t, std::uint64_t) {
  cliInstalled_ = false;
  changed();
  return R::Ok{};
}

template <>
Proto::Response World::respond(const ListNetworks&, std::uint64_t, std::uint64_t) {
  return R::Networks{networks_};
}

template <>
Proto::Response World::respond(const GenerateKeypair&, std::uint64_t, std::uint64_t) {
  std::string failure;
  auto m = material(failure);
  if (!failure.empty()) return refuse(failure);
  return R::Keypair{std::move(m)};
}

template <>
Proto::Response World::respond(const IdentifyNetwork&, std::uint64_t, std::uint64_t) {
  return R::Network{network_};
}

template <>
Proto::Response World::respond(const PurchaseOffer&, std::uint64_t, std::uint64_t) {
  // A single fixed offer: one region, a 365-day term, one leg.
  Proto::Offer offer;
  Proto::Region region;
  region.code = "nl";
  region.label = "Amsterdam";
  region.lat = 52.37;
  region.lon = 4.9;
  offer.regions.push_back(region);
  offer.termDays = 365;
  offer.price = "36.00";
  offer.legs = 1;
  return R::Offer{std::move(offer)};
}

template <>
Proto::Response World::respond(const ListAbsent&, std::uint64_t, std::uint64_t) {
  return R::Absent{};
}

template <>
Proto::Response World::respond(const Account&, std::uint64_t, std::uint64_t) {
  return R::Account{std::nullopt};
}

template <>
Proto::Response World::respond(const Authenticate&, std::uint64_t, std::uint64_t) {
  return R::Ok{};
}

Proto::Response World::handle(std::uint64_t connection, const Proto::Request& request) {
  const std::uint64_t now = clock_.now();
  auto result = std::visit(
      [&](const auto& r) -> Proto::Response {
        // Every request that names a tunnel is refused first when there is
        // none of that name.
        if constexpr (requires { std::string_view(r.tunnel); }) {
          Tunnel* t = find(r.tunnel);
          if (!t) return noTunnel(r.tunnel);
          return respond(r, *t, connection, now);
        } else {
          return respond(r, connection, now);
        }
      },
      static_cast<const Proto::Request::variant&>(request));
  // Reconciling after every request means the next status already shows a tunnel raised or lowered
  // by this change.
  reconcile(now);
  return result;
}

}  // namespace harness
