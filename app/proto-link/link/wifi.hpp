#pragma once
// The Wi-Fi name reader: the daemon cannot read the name of the network this
// machine is on, so the app reads it and reports it (Link::assertSsid).

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/seams.hpp"

class WiFi {
 public:
  // Why no Wi-Fi name can be read.
  enum class Blocked {
    undecided,    // the user has not yet decided on location access
    denied,       // location access is denied or restricted
    servicesOff,  // location services are off for the whole machine
    notWireless,  // no Wi-Fi interface, on no network, or a nameless network
  };

  enum class Authorization { notDetermined, restricted, denied, authorized };

  // What the reader needs of the system. All calls but `watchPath`'s
  // callback are made on the model's thread.
  class Platform {
   public:
    virtual ~Platform() = default;
    virtual bool locationServicesEnabled() = 0;
    virtual Authorization authorizationStatus() = 0;
    virtual void requestWhenInUseAuthorization() = 0;
    // The network name of the default Wi-Fi interface, as reported (possibly
    // empty); nullopt when there is no interface or it is on no network.
    virtual std::optional<std::string> interfaceSsid() = 0;
    // The names of the interface's stored profiles in stored order (a profile
    // without a name gives nullopt); nullopt when there is no interface, no
    // configuration or no profiles.
    virtual std::optional<std::vector<std::optional<std::string>>> networkProfiles() = 0;
    // Starts watching network path changes. `changed` may be called on any
    // thread, once per change, until the platform object is destroyed.
    virtual void watchPath(std::function<void()> changed) = 0;
  };

  // How long a reading is reused.
  static constexpr double cacheSecs = 15.0;

  // Starts watching path changes at once. `executor` brings each path change
  // to the model's thread, where it empties the cache.
  WiFi(std::unique_ptr<Platform> platform, seams::Clock clock, seams::Executor executor);
  ~WiFi();
  WiFi(const WiFi&) = delete;
  WiFi& operator=(const WiFi&) = delete;

  // The current Wi-Fi name (never empty), or why there is none. Reads afresh;
  // asks for location authorisation at most once in the reader's life.
  std::expected<std::string, Blocked> read();

  // The current Wi-Fi name or nothing, reusing a reading (a missing name
  // included) for 15 s unless the network path changed since.
  std::optional<std::string> name();

  // The names of the stored Wi-Fi profiles without empty names, ordered
  // ignoring case (full Unicode lower-casing, independent of locale; ties by
  // code points of the composed forms) and without repeats (canonically
  // equivalent names are one).
  std::vector<std::string> knownNetworks();

  // The same ordering and de-duplication over any list of names.
  static std::vector<std::string> sortedUnique(std::vector<std::string> names);

  // How long one run of nmcli may take; past it the run is killed and reads
  // as nothing known.
  static constexpr std::chrono::milliseconds nmcliLimit{2000};

  // The reader for this machine: NetworkManager through nmcli, path changes
  // from the kernel's routing socket.
  static std::unique_ptr<Platform> networkManager(std::string nmcli = "nmcli",
                                                  std::chrono::milliseconds limit = nmcliLimit);

 private:
  struct Held {
    std::optional<std::string> name;
    seams::Instant at;
  };
  // Shared with the path-change handler, which holds it weakly.
  struct Cache {
    std::optional<Held> held;
  };

  std::unique_ptr<Platform> platform_;
  seams::Clock clock_;
  bool asked_ = false;
  std::shared_ptr<Cache> cache_;
};
