#pragma once
// The simulated daemon: every tunnel it knows, the network this machine is on,
// the Wi-Fi names its clients report, and the life of each tunnel over
// simulated time. Requests arrive as raw lines and leave as reply lines; the
// protocol's own coding (the proto library) reads and writes them.

#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "config_text.hpp"
#include "proto/proto.hpp"
#include "sim_clock.hpp"

namespace harness {

// One tunnel as the daemon keeps it.
struct Tunnel {
  // Kept across restarts.
  std::string name;
  std::uint32_t slot = 0;
  std::string config;                 // empty while a purchased tunnel awaits its config
  std::optional<std::string> remote;  // the far side's config, for a tunnel made here
  std::string hooks;
  std::optional<std::string> label;  // none: the config's name comment gives it
  Proto::TunnelPolicy policy;
  std::optional<Proto::Issued> issued;
  bool awaitingConfig = false;
  std::vector<Proto::Collision> collisions;
  std::vector<Proto::Warning> warnings;
  std::optional<Proto::DnsOverride> dnsOverriddenBy;
  std::optional<Proto::DnsHeld> dnsHeld;
  std::optional<std::string> preUpFailed;
  bool peerAnswers = true;
  std::optional<std::uint32_t> comeUpSecs;

  // What the reader reads of `config`, kept with it; nothing while there
  // is none.
  ConfigRead read;

  // Life, simulated.
  bool actuallyUp = false;
  std::optional<std::uint64_t> upSince;
  std::optional<std::uint64_t> handshakeAt;
  std::optional<std::uint64_t> raisedAt;  // since when it waits for its first handshake
  std::uint64_t rxBytes = 0;
  std::uint64_t txBytes = 0;
  std::optional<std::uint32_t> latencyMs;
  std::optional<std::uint16_t> lossPermil;
  std::deque<Proto::Sample> samples;
};

struct WorldOptions {
  bool frozen = false;  // simulated time moves only when a test advances it
};

class World {
 public:
  // Reads a fixture (or a saved state, which has the same form). The fixture
  // format is described in harness/README.md.
  static std::expected<World, std::string> fromFixture(std::string_view json, WorldOptions options);

  // The reply line (no line feed) to one request line of a connection.
  std::string answer(std::uint64_t connection, std::string_view line);
  // A connection has gone: the Wi-Fi name it reported goes with it.
  void connectionClosed(std::uint64_t connection);
  // One control line (see harness/README.md); gives "ok …" or "error …".
  std::string control(std::string_view line);

  std::uint64_t now() const { return clock_.now(); }
  // The whole state in fixture form, relative times measured from now.
  std::string snapshot();
  // True once per change that should reach the state file.
  bool takeDirty();

  // Exposed for tests of the simulation itself.
  const std::vector<Tunnel>& tunnels() const { return tunnels_; }

 private:
  World(std::uint64_t start, bool frozen) : clock_(start, frozen) {}

  struct Decision {
    bool desired = false;
    Proto::Reason reason = Proto::Reason::byHand;
    bool policyUp = false;
    std::optional<std::string> heldBy;
  };
  struct SsidReport {
    std::optional<std::string> ssid;
    std::uint64_t order = 0;
  };

  std::expected<void, std::string> applyTunnelKeys(Tunnel& tunnel, const nlohmann::json& entry, std::uint64_t now);
  Proto::Response handle(std::uint64_t connection, const Proto::Request& request);
  // The answer to one kind of request, one specialisation per kind, on a
  // connection at simulated second `now`.
  template <class Request>
  Proto::Response respond(const Request& request, std::uint64_t connection, std::uint64_t now);
  // The same for a request that names a tunnel, given the tunnel it names.
  template <class Request>
  Proto::Response respond(const Request& request, Tunnel& tunnel, std::uint64_t connection, std::uint64_t now);
  Tunnel* find(std::string_view name);
  std::uint32_t freeSlot() const;
  std::string freeName() const;
  void forget(const std::string& name);

  std::optional<std::string> currentSsid() const;
  bool isHere(const Proto::Place& place) const;
  std::vector<Decision> decide(std::uint64_t now) const;
  void reconcile(std::uint64_t now);
  void settle(std::uint64_t now);
  void step(std::uint64_t t);
  Proto::State state(std::uint64_t now);
  Proto::Material material(std::string& failure);
  void changed();

  SimClock clock_;
  std::uint64_t settledTo_ = 0;
  std::string daemonVersion_ = "1.2.0";
  std::optional<Proto::NetworkFingerprint> network_;
  std::optional<std::string> baseSsid_;  // the fixture's, when no client reports one
  std::map<std::uint64_t, SsidReport> ssidReports_;
  std::uint64_t reportOrder_ = 0;
  std::map<std::string, Proto::Force> overrides_;
  bool stoodDown_ = false;
  bool watching_ = false;
  bool cliInstalled_ = false;
  std::uint32_t comeUpSecs_ = 3;
  std::vector<Proto::Place> networks_;
  std::vector<Proto::Collision> installClashes_;
  std::vector<Tunnel> tunnels_;
  bool dirty_ = false;
  // The status reply is the same for every client until something moves.
  std::uint64_t version_ = 0;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> cachedFor_;
  std::string cachedStatus_;
};

}  // namespace harness
