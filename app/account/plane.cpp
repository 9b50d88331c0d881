/*
 * Fetches and installs configs for purchased tunnels through the control plane, and lists each
 * account's tunnels into the daemon on demand. When a daemon status names a tunnel awaiting its
 * config, `answer` starts an errand: for each attempt, a fresh X25519 pair is made here and only
 * its public key is sent; hook lines are stripped from the answer, the private key is written in,
 * and the daemon installs the result. Errands and sync runs are shared objects held by every
 * pending callback, and those callbacks are tied to `alive_` through `weakly`. `holds_` keeps, per
 * tunnel id, when it may be asked again and the wait the next failure doubles from. Ids the daemon
 * did not know before a sync are kept lower-cased in `fresh_` and in the defaults until `seen`.
 */
#include "account/plane.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "account/ident.hpp"
#include "account/plane_answers.hpp"
#include "config/tunnel_config.hpp"
#include "observers/weakly.hpp"
#include "proto/issued.hpp"
#include "unicode/unicode.hpp"

// A failure whose missed cause is the account key gets the confirm-again wording; any other
// failure gets the generic one.
std::string Synced::words() const {
  switch (kind) {
    case Kind::syncing: return "Syncing purchased tunnels\u2026";
    case Kind::nothingNew: return "No new tunnels.";
    case Kind::arrived:
      return count == 1 ? std::string("1 tunnel arrived.") : std::to_string(count) + " tunnels arrived.";
    case Kind::failed:
      if (missed == Missed::key()) return "Couldn\u2019t confirm it\u2019s you. Try again, and confirm when asked.";
      return "Request failed, try again later.";
  }
  // Reached only for a kind outside the enumerators.
  return {};
}

namespace {

constexpr std::string_view issuePath = "/api/issue";
constexpr std::string_view tunnelsPath = "/api/tunnels";
// The hold's `wait` after a fixed hold, so the next failure waits 5 s.
constexpr double afterFixedHold = 2.5;

// The privacy object is stored as raw bytes under `privacyKey`; when no bytes are stored, the
// privacy store starts with none.
std::optional<std::string> storedPrivacy(const Defaults& defaults) {
  const auto data = defaults.bytes(Plane::privacyKey);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

// Fractional seconds become the instant's own duration, so 2.5 keeps its half second.
seams::Instant later(seams::Instant from, double seconds) {
  return from + std::chrono::duration_cast<seams::Instant::duration>(seams::Seconds(seconds));
}

std::string base64(const unsigned char* bytes, std::size_t size) {
  // EVP_EncodeBlock writes four characters per started group of three bytes plus a NUL: 32 bytes
  // need 44 characters and one more, and the resize drops that NUL, or everything when the call
  // reports no output.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

// A fresh X25519 pair for one issue attempt: the private key's and the
// public key's standard padded base64.
struct TunnelKey {
  SecretText privateKey{48};
  std::string publicKey;
};

// The raw private bytes are cleansed on every path, and so is the encoded copy once it has been
// moved into the secret text; both keys must come back exactly 32 bytes long.
std::optional<TunnelKey> freshTunnelKey() {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr),
                                                                      EVP_PKEY_CTX_free);
  EVP_PKEY* raw = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 || EVP_PKEY_keygen(context.get(), &raw) <= 0)
    return std::nullopt;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
  std::array<unsigned char, 32> privateBytes{};
  std::array<unsigned char, 32> publicBytes{};
  std::size_t privateSize = privateBytes.size();
  std::size_t publicSize = publicBytes.size();
  const bool read = EVP_PKEY_get_raw_private_key(key.get(), privateBytes.data(), &privateSize) > 0 &&
                    EVP_PKEY_get_raw_public_key(key.get(), publicBytes.data(), &publicSize) > 0 &&
                    privateSize == privateBytes.size() && publicSize == publicBytes.size();
  TunnelKey pair;
  if (read) {
    std::string encoded = base64(privateBytes.data(), privateBytes.size());
    pair.privateKey.text().append(encoded);
    OPENSSL_cleanse(encoded.data(), encoded.size());
    pair.publicKey = base64(publicBytes.data(), publicBytes.size());
  }
  OPENSSL_cleanse(privateBytes.data(), privateBytes.size());
  if (!read) return std::nullopt;
  return pair;
}

std::string_view trimBlanks(std::string_view text) {
  // Only spaces and tabs are trimmed; a text of nothing else gives an empty view.
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Pieces of `text` between `separator`, empty pieces dropped.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // `<=` lets the piece after the last separator through; "a,,b," gives "a" and "b".
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

// One issue errand: the accounts in the order they are tried, where it
// stands, and the tunnel key of the attempt on its way. Every step holds
// it; when the last lets go, however the errand ended, the id leaves
// `asking`.
struct Plane::Errand {
  // Takes the id out of `asking`, while the plane lives.
  std::function<void()> ended;
  // `by` is "policy" or "hand"; `account` indexes `accounts`; `avoid` collects addresses that
  // clashed on install and is sent with each attempt; `retries` counts clashes for the current
  // account only.
  Proto::Issued issued;
  std::string by;
  std::vector<std::string> accounts;
  std::size_t account = 0;
  std::vector<std::string> avoid;
  int retries = 0;
  SecretText privateKey{48};

  ~Errand() {
    if (ended) ended();
  }
};

// One sync: the ids the daemon knew when it started, the accounts, where
// it stands and what it found.
struct Plane::SyncRun {
  // `known` holds lower-cased ids, so membership tests ignore case; `reached` turns true once any
  // account's list was read.
  seams::Instant start;
  std::set<std::string> known;
  std::vector<std::string> accounts;
  std::size_t account = 0;
  bool reached = false;
  int count = 0;
};

Plane::Plane(PlaneKeeper& keys, Defaults& defaults, seams::Timeline& timeline, Parts parts)
    : keys_(keys),
      defaults_(defaults),
      timeline_(timeline),
      parts_(std::move(parts)),
      privacy_(storedPrivacy(defaults), [&defaults](const std::string& object) {
        defaults.setBytes(privacyKey, Defaults::Bytes(object.begin(), object.end()));
      }) {
  // Stored fresh ids are lower-cased, matching what `keepListed` and `seen` compare against.
  for (const std::string& id : defaults_.texts(freshKey).value_or(std::vector<std::string>{})) {
    fresh_.insert(unicode::lower(id));
  }
  // Without a transport there is no client, and then `answer` starts nothing and `sync` ends as
  // failed.
  if (parts_.transport) client_ = std::make_unique<PlaneClient>(parts_.origin, keys_, *parts_.transport, parts_.log);
}

void Plane::answer(const std::vector<Proto::TunnelState>& tunnels) {
  ++answered;
  if (!client_ || !parts_.daemon || keys_.accounts().empty()) return;
  const seams::Instant now = timeline_.wall();
  for (const Proto::TunnelState& tunnel : tunnels) {
    if (tunnel.reason != Proto::Reason::awaitingConfig || !tunnel.issued) continue;
    const std::string& id = tunnel.issued->id;
    // One errand per tunnel id at a time; a held id waits until its hold's time has passed.
    if (asking_.contains(id)) continue;
    if (const auto held = holds_.find(id); held != holds_.end() && held->second.next > now) continue;
    asking_.insert(id);
    fetch(*tunnel.issued, tunnel.policyUp ? "policy" : "hand");
  }
}

void Plane::fetch(const Proto::Issued& issued, std::string by) {
  auto errand = std::make_shared<Errand>();
  errand->ended = weakly(alive_, [this, id = issued.id] { asking_.erase(id); });
  errand->issued = issued;
  errand->by = std::move(by);
  errand->accounts = keys_.accounts();
  // The owner goes first, while it is still among the accounts.
  if (const auto owner = owners_.find(issued.id); owner != owners_.end()) {
    // Rotating moves only the owner to the front and keeps the others' order: [a, b, c] with owner
    // c becomes [c, a, b].
    const auto found = std::find(errand->accounts.begin(), errand->accounts.end(), owner->second);
    if (found != errand->accounts.end()) std::rotate(errand->accounts.begin(), found, found + 1);
  }
  // With no account the errand is released on return, so its `ended` takes the id out of `asking_`
  // again.
  if (errand->accounts.empty()) return hold(issued.id, longHold);
  attempt(std::move(errand));
}

void Plane::attempt(std::shared_ptr<Errand> errand) {
  std::optional<TunnelKey> key = freshTunnelKey();
  // A failed key generation counts as a miss and backs off.
  if (!key) return missed(errand->issued.id);
  errand->privateKey = std::move(key->privateKey);
  const PrivacyState state = privacy(errand->issued.id);
  const nlohmann::json body = {
      {"tunnel", errand->issued.id},     {"key", key->publicKey}, {"by", errand->by},     {"avoid", errand->avoid},
      {"private_dns", state.privateDns}, {"dns", state.dns},      {"allow", state.allow}, {"block", state.block}};
  const std::string account = errand->accounts[errand->account];
  client_->asAccount(
      account, "POST", std::string(issuePath), body, issuing,
      weakly(alive_, [this, errand](std::optional<PlaneAnswered> answer) { judge(errand, std::move(answer)); }));
}

void Plane::judge(std::shared_ptr<Errand> errand, std::optional<PlaneAnswered> answer) {
  const std::string& id = errand->issued.id;
  // No answer at all is a miss, so the id waits on the doubling backoff.
  if (!answer) return missed(id);
  switch (answer->status) {
    case 200: {
      std::optional<Issuing> issuingAnswer = readIssuing(answer->body);
      if (!issuingAnswer) {
        client_->note(Missed::unreadable(), issuing);
        return missed(id);
      }
      // The account that issued it is tried first on the next errand for this tunnel.
      owners_[id] = errand->accounts[errand->account];
      if (!issuingAnswer->appVersion.empty() && newest != issuingAnswer->appVersion) {
        newest = issuingAnswer->appVersion;
        tell();
      }
      // The config reaches the daemon as it came, so commands it could run
      // are left out here.
      std::string config = std::move(issuingAnswer->config);
      if (std::optional<std::string> kept = Ident::withoutHooks(config)) {
        config = std::move(*kept);
        if (parts_.errors) parts_.errors(std::string(hooksLine) + id + "\n");
      }
      // The private key is written into a copy only; the plain config is kept for the clash case,
      // where its address is looked up.
      std::string keyedConfig = keyed(config, errand->privateKey.view());
      parts_.daemon->installIssued(
          std::move(keyedConfig), std::move(issuingAnswer->issued),
          weakly(alive_, [this, errand, config = std::move(config)](DaemonFace::Installed outcome) mutable {
            installed(errand, std::move(config), std::move(outcome));
          }));
      return;
    }
    case 404:
      // Not found for this account: the next account starts with a clear avoid list and retry
      // count; after the last one the tunnel waits a long hold.
      if (errand->account + 1 < errand->accounts.size()) {
        ++errand->account;
        errand->avoid.clear();
        errand->retries = 0;
        return attempt(std::move(errand));
      }
      return hold(id, longHold);
    case 409: return hold(id, longHold);
    default: return missed(id);
  }
}

void Plane::installed(std::shared_ptr<Errand> errand, std::string config, DaemonFace::Installed outcome) {
  // The private key is wiped as soon as the daemon answers, whatever the outcome.
  errand->privateKey.wipe();
  const std::string& id = errand->issued.id;
  switch (outcome.kind) {
    case DaemonFace::Installed::Kind::ok: return hold(id, installedHold);
    case DaemonFace::Installed::Kind::refused:
      if (parts_.errors) parts_.errors(std::string(refusedLine) + outcome.words + "\n");
      return missed(id);
    case DaemonFace::Installed::Kind::clashes: {
      std::optional<std::string> clashed = address(config);
      if (!clashed) return missed(id);
      errand->avoid.push_back(std::move(*clashed));
      // With `attemptsPerAccount` at N, an account gets at most N attempts: the clash at retries
      // N-1 ends the errand as a miss.
      if (errand->retries == attemptsPerAccount - 1) return missed(id);
      ++errand->retries;
      return attempt(std::move(errand));
    }
  }
}

double Plane::nextStep(std::optional<double> lastWait) {
  // First failure waits `firstStep`; each later one doubles the last wait up to `longestStep`.
  return lastWait ? std::min(*lastWait * 2, longestStep) : firstStep;
}

void Plane::missed(const std::string& id) {
  const auto held = holds_.find(id);
  const double wait = nextStep(held == holds_.end() ? std::nullopt : std::optional<double>(held->second.wait));
  holds_[id] = Hold{later(timeline_.wall(), wait), wait};
}

void Plane::hold(const std::string& id, double seconds) {
  // A fixed hold resets the doubling: its stored wait of 2.5 s makes the next failure wait 5 s.
  holds_[id] = Hold{later(timeline_.wall(), seconds), afterFixedHold};
}

std::optional<seams::Instant> Plane::heldUntil(const std::string& id) const {
  const auto held = holds_.find(id);
  if (held == holds_.end()) return std::nullopt;
  return held->second.next;
}

std::optional<std::string> Plane::owner(const std::string& id) const {
  const auto found = owners_.find(id);
  if (found == owners_.end()) return std::nullopt;
  return found->second;
}

std::string Plane::keyed(std::string_view config, std::string_view privateKey) {
  return TunnelConfig::keyed(config, privateKey);
}

std::optional<std::string> Plane::address(std::string_view config) {
  for (const std::string_view line : pieces(config, '\n')) {
    std::vector<std::string_view> halves;
    if (const std::size_t equals = line.find('='); equals == std::string_view::npos) {
      halves.push_back(line);
    } else {
      for (const std::string_view half : {line.substr(0, equals), line.substr(equals + 1)})
        if (!half.empty()) halves.push_back(half);
    }
    if (halves.size() != 2 || trimBlanks(halves[0]) != "Address") continue;
    const std::vector<std::string_view> entries = pieces(trimBlanks(halves[1]), ',');
    if (entries.empty()) return std::nullopt;
    const std::vector<std::string_view> host = pieces(trimBlanks(entries[0]), '/');
    return host.empty() ? std::string() : std::string(host[0]);
  }
  return std::nullopt;
}

void Plane::sync() {
  // A sync already under way is not started again.
  if (synced_ == Synced::syncing()) return;
  auto run = std::make_shared<SyncRun>();
  run->start = timeline_.wall();
  if (parts_.daemon && parts_.daemon->state())
    for (const Proto::TunnelState& tunnel : parts_.daemon->state()->tunnels)
      if (tunnel.issued) run->known.insert(unicode::lower(tunnel.issued->id));
  run->accounts = keys_.accounts();
  show(Synced::syncing());
  // Without a client or daemon no account is asked, so the run ends at once, unreached and
  // therefore failed.
  if (!client_ || !parts_.daemon) run->accounts.clear();
  syncAccount(std::move(run));
}

void Plane::syncAccount(std::shared_ptr<SyncRun> run) {
  if (run->account >= run->accounts.size()) return finishSync(std::move(run));
  const std::string account = run->accounts[run->account];
  client_->asAccount(account, "GET", std::string(tunnelsPath), std::nullopt, syncing,
                     weakly(alive_, [this, run](std::optional<PlaneAnswered> answer) {
                       std::optional<std::vector<Proto::Issued>> listed;
                       // Any status but 200 and any unreadable body are noted, and like no answer
                       // at all they move on to the next account.
                       if (answer && answer->status != 200) {
                         client_->note(Missed::refused(answer->status), syncing);
                       } else if (answer && !(listed = readListed(answer->body))) {
                         client_->note(Missed::unreadable(), syncing);
                       }
                       if (!listed) {
                         ++run->account;
                         return syncAccount(run);
                       }
                       run->reached = true;
                       keepListed(run, std::make_shared<std::vector<Proto::Issued>>(std::move(*listed)), 0);
                     }));
}

void Plane::keepListed(std::shared_ptr<SyncRun> run, std::shared_ptr<std::vector<Proto::Issued>> listed,
                       std::size_t next) {
  // Records go to the daemon one at a time, each after the last one's answer; the list is shared
  // so each callback can index it.
  if (next >= listed->size()) {
    ++run->account;
    return syncAccount(std::move(run));
  }
  const Proto::Issued& record = (*listed)[next];
  // Ownership is recorded and any backoff cleared before the daemon answers, so the tunnel can be
  // asked for again at once.
  owners_[record.id] = run->accounts[run->account];
  holds_.erase(record.id);
  parts_.daemon->keepIssued(record, weakly(alive_, [this, run, listed, next](std::optional<std::string> refusal) {
                              const std::string id = unicode::lower((*listed)[next].id);
                              // Only a record the daemon accepted and did not know when the sync
                              // started counts as arrived.
                              if (!refusal && !run->known.contains(id)) {
                                fresh_.insert(id);
                                ++run->count;
                              }
                              keepListed(run, listed, next + 1);
                            }));
}

void Plane::finishSync(std::shared_ptr<SyncRun> run) {
  saveFresh();
  if (run->count > 0) tell();
  // `reached` is true once any account's list was read; an unreached run reports the client's last
  // missed cause.
  const Synced outcome = run->reached ? (run->count == 0 ? Synced::nothingNew() : Synced::arrived(run->count))
                                      : Synced::failed(client_ ? client_->missed() : std::nullopt);
  auto showOutcome = weakly(alive_, [this, outcome] {
    show(outcome);
    timeline_.later(seams::Seconds(Synced::outcomeFor), weakly(alive_, [this, outcome] {
                      if (synced_ == outcome) show(std::nullopt);
                    }));
  });
  // The syncing state stays up at least `waitsAtLeast` seconds from the start; the outcome then
  // shows for `outcomeFor` seconds and is cleared only if nothing replaced it.
  const double elapsed = seams::Seconds(timeline_.wall() - run->start).count();
  if (elapsed < Synced::waitsAtLeast)
    return timeline_.later(seams::Seconds(Synced::waitsAtLeast - elapsed), std::move(showOutcome));
  showOutcome();
}

void Plane::show(std::optional<Synced> synced) {
  synced_ = std::move(synced);
  tell();
}

void Plane::saveFresh() { defaults_.setTexts(freshKey, std::vector<std::string>(fresh_.begin(), fresh_.end())); }

void Plane::seen(const std::string& id) {
  // An id that was not fresh changes nothing and tells no one.
  if (fresh_.erase(unicode::lower(id)) == 0) return;
  saveFresh();
  tell();
}

PrivacyState Plane::privacy(const std::string& id) const { return privacy_.privacy(id); }

void Plane::keepPrivacy(const std::string& id, const PrivacyState& state) {
  privacy_.keep(id, state);
  tell();
}

void Plane::tell() { changed_.tell(); }
