#pragma once
// The Wi-Fi name reader: the daemon cannot read the name of the network this
// machine is on, so the app reads it and reports it (Link::assertSsid).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "seams/seams.hpp"
#include "seams/timeline.hpp"
#include "seams/worker_loop.hpp"

class WiFi {
 public:
  // The label of the reader's queue; its threads are named after it.
  static constexpr std::string_view label = "io.quillfern.bramblecot.wifi";
  // What the reader needs of the system. `interfaceSsid` and
  // `networkProfiles` are called on the reader's worker (or by `read` and
  // `knownNetworks` on their caller's thread), `watchPath` on the model's
  // thread, and `watchPath`'s callback on any thread.
  class Platform {
   public:
    virtual ~Platform() = default;
    // The network name of the default Wi-Fi interface, as reported (possibly
    // empty); nullopt when there is no interface or it is on no network.
    virtual std::optional<std::string> interfaceSsid() = 0;
    // The names of the interface's stored profiles in stored order (a profile
    // without a name gives nullopt); nullopt when there is no interface, no
    // configuration or no profiles.
    virtual std::optional<std::vector<std::optional<std::string>>> networkProfiles() = 0;
    // Starts watching network path changes. `changed` may be called on any
    // thread, once per change, until the platform object is destroyed.
    // False when changes cannot be watched: none will be told.
    virtual bool watchPath(std::function<void()> changed) = 0;
  };

  // How long a reading is reused.
  static constexpr double cacheSecs = 15.0;
  // The list of known networks is read again after a change of the network
  // path (each reading runs nmcli). Where changes cannot be watched, it is
  // read again once it is this old instead.
  static constexpr double knownSecs = 30.0;

  // Starts watching path changes at once. `executor` brings each path change
  // and each finished reading to the model's thread.
  WiFi(std::unique_ptr<Platform> platform, const seams::Timeline& timeline, seams::Executor executor);
  // Waits for a reading under way (each nmcli run is bounded) and drops its
  // result.
  ~WiFi();
  WiFi(const WiFi&) = delete;
  WiFi& operator=(const WiFi&) = delete;

  // The current Wi-Fi name (never empty), or nothing. Reads afresh, on the
  // calling thread.
  std::optional<std::string> read();

  // The last known Wi-Fi name or nothing, at once: the model's thread never
  // waits on the system for it. When the last reading (a missing name
  // included) is 15 s old, or the network path changed since, a fresh one
  // starts on the reader's worker and replaces it when done; until then the
  // last known name stands. Nothing is known before the first reading lands.
  std::optional<std::string> name();

  // Whether a reading started by `name` has not landed yet.
  bool reading() const { return cache_->reading; }

  // Runs `then` through the executor once a first reading has landed
  // (starting one if none is under way); each reading is bounded by
  // nmcli's limit. Nothing runs once the reader has gone.
  void afterFirstReading(std::function<void()> then);

  // The names of the stored Wi-Fi profiles without empty names, ordered
  // ignoring case (full Unicode lower-casing, independent of locale; ties by
  // code points of the composed forms) and without repeats (canonically
  // equivalent names are one).
  // Reads afresh, on the calling thread.
  std::vector<std::string> knownNetworks();

  using KnownAnswer = std::function<void(std::vector<std::string>)>;
  // The same list, read on the reader's worker and answered through the
  // executor, never at once. The list read last is answered again without
  // asking the system until the path changes (or, unwatched, until it is
  // `knownSecs` old); asks made while a reading is under way share its
  // answer. Nothing is answered once the reader has gone.
  void knownNetworks(KnownAnswer answer);
  // Whether knownNetworks would read the list afresh now (or none was read
  // yet): until then it answers the same list again.
  bool knownMayHaveChanged() const;

  // The same ordering and de-duplication over any list of names.
  static std::vector<std::string> sortedUnique(std::vector<std::string> names);

  // How long one run of nmcli may take; past it the run is killed and reads
  // as nothing known.
  static constexpr std::chrono::milliseconds nmcliLimit{2000};

  // Receives each complaint as one whole line, line feed included.
  using ErrorSink = std::function<void(std::string_view line)>;

  // The reader for this machine: NetworkManager through nmcli, path changes
  // from the kernel's routing socket. Path changes that cannot be watched
  // are told to `errors` (standard error when empty) once.
  static std::unique_ptr<Platform> networkManager(std::string nmcli = "nmcli",
                                                  std::chrono::milliseconds limit = nmcliLimit, ErrorSink errors = {});

 private:
  struct Held {
    std::optional<std::string> name;
    seams::Instant at;
  };
  // Model-thread state, shared with the path-change handler and the
  // readings' hand-overs, which hold it weakly.
  struct Known {
    std::vector<std::string> names;
    seams::Instant at;
  };
  struct Cache {
    std::optional<Held> held;
    bool stale = false;    // the path changed since `held` was read
    bool reading = false;  // a reading is on the worker or on its way back
    std::optional<Known> known;
    bool knownStale = false;  // the path changed since `known` was read
    // Who waits for the list being read; empty while none is.
    std::vector<KnownAnswer> knownWaiting;
    // Who waits for the first reading.
    std::vector<std::function<void()>> firstWaiting;
  };

  void startReading(seams::Instant at);
  // Whether the list read last is still the one to answer.
  bool knownHolds(seams::Instant now) const;

  std::unique_ptr<Platform> platform_;
  const seams::Timeline& timeline_;
  seams::Executor executor_;
  std::shared_ptr<Cache> cache_;
  // Path changes are told (else the known list is read again by age).
  bool watching_ = false;

  // Takes one reading at a time. Last, so it starts once everything its
  // jobs touch is in place.
  WorkerLoop loop_{label};
};
