#pragma once
// The purchased-tunnel model `Plane`, over the keychain store `Keys`.
//
// `Plane` asks the control plane to issue a config for every purchased
// tunnel that awaits one, adds a private key made here and installs it in
// the daemon, with a hold or a back-off after every attempt; syncs the
// purchased tunnels of every account on request; and keeps the owners, the
// tunnels that arrived but were not switched on yet, the DNS privacy of
// each purchased tunnel and the newest app version the control plane named.
// Main thread only; time comes from the injected clock and scheduler.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "account/keys.hpp"
#include "account/plane_client.hpp"
#include "account/plane_endpoint.hpp"
#include "account/privacy_state.hpp"
#include "defaults/defaults.hpp"
#include "link/daemon_face.hpp"
#include "observers/observers.hpp"
#include "observers/lifetime.hpp"
#include "seams/seams.hpp"
#include "seams/timeline.hpp"
#include "proto/status.hpp"

// The outcome of a purchased-tunnel sync.
struct Synced {
  enum class Kind { arrived, failed, syncing, nothingNew };
  Kind kind = Kind::nothingNew;
  int count = 0;                 // tunnels that arrived
  std::optional<Missed> missed;  // why it failed

  // The shortest showing of `syncing`, and how long an outcome stays.
  static constexpr double waitsAtLeast = 3.0;
  static constexpr double outcomeFor = 4.0;

  static Synced arrived(int count) { return {Kind::arrived, count, std::nullopt}; }
  static Synced failed(std::optional<Missed> missed) { return {Kind::failed, 0, missed}; }
  static Synced syncing() { return {Kind::syncing, 0, std::nullopt}; }
  static Synced nothingNew() { return {Kind::nothingNew, 0, std::nullopt}; }
  // The words shown for the outcome.
  std::string words() const;
  bool arrivedAny() const { return kind == Kind::arrived; }
  bool operator==(const Synced&) const = default;
};

// What `Plane` reaches the outside through.
struct PlaneParts {
  // None: nothing is fetched or synced (screens shown without a daemon).
  DaemonFace* daemon = nullptr;
  PlaneTransport* transport = nullptr;  // outlives the model; none as above
  std::string origin = std::string(builtInPlaneOrigin);
  // Whole lines for standard error, line feed included.
  std::function<void(std::string_view line)> errors;
  // The client's failure lines.
  PlaneClient::Log log;
};

class Plane {
 public:
  // Purchased tunnels a sync brought and that were not yet switched on or
  // removed, by lower-cased issued id.
  static constexpr const char* freshKey = "syncedNotYetOn";
  // The privacy of every purchased tunnel, one object by issued id.
  static constexpr const char* privacyKey = "tunnelPrivacy";
  // The reasons named to the client (and the presence prompt).
  static constexpr const char* issuing = "raise a purchased tunnel";
  static constexpr const char* syncing = "sync purchased tunnels";
  static constexpr const char* refusedLine = "bramblecot: a purchased config was refused: ";
  static constexpr const char* hooksLine = "bramblecot: hook lines were left out of a purchased config: ";
  // Seconds: the hold after an install, after a 409 or when no account
  // holds the tunnel, and the longest back-off step.
  static constexpr double installedHold = 10.0;
  static constexpr double longHold = 600.0;
  static constexpr double firstStep = 5.0;
  static constexpr double longestStep = 300.0;
  // Issue requests one account gets in one errand: the first and two after
  // clashes.
  static constexpr int attemptsPerAccount = 3;

  using Parts = PlaneParts;

  // Reads `fresh` and the privacy store from `defaults` once. `timeline`
  // keeps the wall clock of the holds and the sync, and times the sync's
  // waits for its showing.
  Plane(PlaneKeeper& keys, Defaults& defaults, seams::Timeline& timeline, Parts parts = {});
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;

  // Starts an issue errand for every purchased tunnel that awaits its
  // config, unless one runs for it or it is held. Returns at once; called
  // every tick.
  void answer(const std::vector<Proto::TunnelState>& tunnels);
  // How often `answer` was called.
  int answered = 0;

  // The newest app version the control plane last named.
  std::optional<std::string> newest;

  // The sync outcome on show.
  const std::optional<Synced>& synced() const { return synced_; }
  // Starts a sync of every account's purchased tunnels, unless one is
  // showing `syncing`.
  void sync();

  const std::set<std::string>& fresh() const { return fresh_; }
  // The tunnel with this issued id is no longer new; written back when it was.
  void seen(const std::string& id);
  // The privacy kept for an issued id (any case), else the fresh state.
  PrivacyState privacy(const std::string& id) const;
  // Keeps the state and writes the whole store back; checks nothing (the
  // caller asks the state's refusal first).
  void keepPrivacy(const std::string& id, const PrivacyState& state);

  // `told` runs after `synced`, `fresh`, `newest` or a privacy changes,
  // while the watch is held.
  [[nodiscard]] Observers<>::Watch watch(std::function<void()> told) { return changed_.watch(std::move(told)); }

  // The config with "PrivateKey = <key>" after its first interface header
  // (however the reader spells it), lines joined with LF; unchanged
  // without such a header.
  static std::string keyed(std::string_view config, std::string_view privateKey);
  // The host of the first Address entry of a config: the first line whose
  // key is "Address", its first comma-separated piece, before any "/";
  // none without such a line or piece.
  static std::optional<std::string> address(std::string_view config);
  // The wait after a failure, from the last step (none: no hold yet):
  // 5 s, then twice the last, at most 300 s.
  static double nextStep(std::optional<double> lastWait);

  // Whether a fetch or a hold keeps the id from being fetched now; for tests.
  bool asking(const std::string& id) const { return asking_.contains(id); }
  std::optional<seams::Instant> heldUntil(const std::string& id) const;
  std::optional<std::string> owner(const std::string& id) const;

 private:
  struct Hold {
    seams::Instant next;
    double wait = 0;
  };
  struct Errand;
  struct SyncRun;

  void fetch(const Proto::Issued& issued, std::string by);
  void attempt(std::shared_ptr<Errand> errand);
  void judge(std::shared_ptr<Errand> errand, std::optional<PlaneAnswered> answer);
  void installed(std::shared_ptr<Errand> errand, std::string config, DaemonFace::Installed outcome);
  void missed(const std::string& id);
  void hold(const std::string& id, double seconds);
  void syncAccount(std::shared_ptr<SyncRun> run);
  void keepListed(std::shared_ptr<SyncRun> run, std::shared_ptr<std::vector<Proto::Issued>> listed, std::size_t next);
  void finishSync(std::shared_ptr<SyncRun> run);
  void show(std::optional<Synced> synced);
  void saveFresh();
  void tell();


  PlaneKeeper& keys_;
  Defaults& defaults_;
  seams::Timeline& timeline_;
  Parts parts_;
  std::unique_ptr<PlaneClient> client_;
  std::optional<Synced> synced_;
  std::set<std::string> fresh_;
  PrivacyStore privacy_;
  std::set<std::string> asking_;
  std::map<std::string, Hold> holds_;
  std::map<std::string, std::string> owners_;
  Observers<> changed_;
  Lifetime alive_;
};
