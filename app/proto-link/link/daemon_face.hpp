#pragma once
// The daemon as the app's screens and services see it: the observed fields
// and one method per request. `Daemon` is the app's (the poll over the
// control socket); the link's test support holds the one fake. Adding a
// request means adding it here, to `Daemon` and to that fake.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/link.hpp"
#include "link/material.hpp"
#include "seams/seams.hpp"
#include "link/trouble.hpp"
#include "link/tunnel_sights.hpp"
#include "observers/observers.hpp"
#include "proto/envelope.hpp"

class DaemonFace {
 public:
  using Trouble = DaemonTrouble;

  // A switch overlay: the wanted state, and when it was expected.
  struct Pending {
    bool up = false;
    seams::Instant since;
    bool operator==(const Pending&) const = default;
  };
  // A rename overlay: the new title, and when it was asked.
  struct Renamed {
    std::string title;
    seams::Instant since;
    bool operator==(const Renamed&) const = default;
  };
  // Why a reading request gave no text. Callers show the words unchanged;
  // `kind` tells a daemon that said no from one that could not be heard.
  struct Refused {
    enum class Kind {
      daemonError,  // the daemon answered with its own error; words are its message
      otherReply,   // it answered with another kind of reply; words are answeredElse
      noAnswer,     // no answer came; words are notAnswering
    };
    std::string words;
    Kind kind = Kind::daemonError;
    bool operator==(const Refused&) const = default;
  };
  // The outcome of installIssued.
  struct Installed {
    enum class Kind { clashes, refused, ok };
    Kind kind = Kind::ok;
    std::vector<Proto::Collision> collisions;  // for clashes
    std::string words;                         // for refused

    static Installed clashing(std::vector<Proto::Collision> collisions) {
      return {Kind::clashes, std::move(collisions), {}};
    }
    static Installed refusing(std::string words) { return {Kind::refused, {}, std::move(words)}; }
    static Installed done() { return {Kind::ok, {}, {}}; }
  };

  // Fixed words of the request methods.
  static constexpr const char* notAnswering = Link::notAnswering;
  static constexpr const char* answeredElse = "The daemon answered something else.";

  // Seconds.
  static constexpr double beat = 1.0;             // pause after each poll
  static constexpr double settling = 6.0;         // longest life of an overlay
  static constexpr double troubleSettles = 20.0;  // a streak's age before it shows
  static constexpr double quitting = 2.0;         // the whole of stand_down at quit
  // The span of history asked for each tunnel the status panel shows: one hour.
  static constexpr std::uint64_t historyWindowSecs = 3600;

  // The observed fields; a watcher is told which one changed.
  enum class Field {
    state,
    trouble,
    pending,
    removed,
    watching,
    renamed,
    troubledSince,
    faltering,
    ticking,
    histories
  };
  using Watch = Observers<Field>::Watch;

  // Nothing on success, else the words to show.
  using Words = std::optional<std::string>;
  // Completion callbacks run on the main thread. They never run once the
  // daemon is gone. Any of them may be empty.
  template <class T>
  using Done = std::function<void(T)>;

  DaemonFace() = default;
  DaemonFace(const DaemonFace&) = delete;
  DaemonFace& operator=(const DaemonFace&) = delete;
  virtual ~DaemonFace() = default;

  // Told on the main thread after each change, for as long as the watch
  // is held.
  [[nodiscard]] Watch watch(std::function<void(Field)> told) { return observers_.watch(std::move(told)); }

  // Starts the poll: the first at once, each later one `beat` after the
  // previous one ended. A second call does nothing.
  virtual void start() = 0;

  // The last status report; absent before the first and after a poll that
  // got no reply.
  virtual const std::optional<Proto::State>& state() const = 0;
  // The trouble shown to the user: the current streak's latest failure, once
  // the streak has lasted troubleSettles.
  virtual const std::optional<Trouble>& trouble() const = 0;
  // The latest failure of the current streak, recorded at once.
  virtual const std::optional<Trouble>& faltering() const = 0;
  // The tunnels view as it stood after the last good status report.
  virtual const std::vector<Proto::TunnelState>& lastShown() const = 0;
  // Transfer samples per tunnel, as the last readHistories left them.
  virtual const std::map<std::string, std::vector<Proto::Sample>>& histories() const = 0;
  // Changes each time `histories` is replaced, so readers may keep what
  // they work out from it until then.
  virtual std::uint64_t historiesGeneration() const = 0;
  // The reported tunnels with the overlays applied; empty while `state` is
  // absent (show lastShown then). Built once per status or change of an
  // overlay, and held until the next call after such a change: copy it to
  // keep it across a call that may change them.
  virtual const std::vector<Proto::TunnelState>& tunnels() const = 0;

  // Where to look in tunnels() for what the app's errands watch each
  // second (see TunnelSights); empty while `state` is absent. Found once per
  // status, or per change of an overlay, and held until the next.
  virtual const TunnelSights& sights() const = 0;
  // The same for the reported list, state()->tunnels.
  virtual const TunnelSights& reportedSights() const = 0;

  // Held by whatever shows the tunnels' live figures (byte counts, ages,
  // latency, loss): while none is held they may stand at an older report's
  // (each status read only for what else changed), and taking the first
  // brings them to the latest report's at once, before the call returns.
  using FiguresHold = std::shared_ptr<void>;
  [[nodiscard]] virtual FiguresHold holdFigures() { return std::make_shared<int>(0); }

  // Shows `tunnel` switched to `up` at once; call just before force.
  virtual void expect(const std::string& tunnel, bool up) = 0;

  // --- Requests. Confirming methods give nothing on `ok`, else the words
  // to show: the error reply's message, answeredElse or notAnswering.
  virtual void removeTunnel(std::string tunnel, Done<Words> done) = 0;
  // No label clears it, so the title falls back to the name.
  virtual void setLabel(std::string tunnel, std::optional<std::string> label, Done<Words> done) = 0;
  virtual void addTunnel(std::string name, std::string config, std::optional<std::string> remote, Done<Words> done) = 0;
  virtual void keepIssued(Proto::Issued issued, Done<Words> done) = 0;
  virtual void installCli(Done<Words> done) = 0;
  virtual void removeCli(Done<Words> done) = 0;
  virtual void writeConfig(std::string tunnel, std::string config, bool remote, Done<Words> done) = 0;
  virtual void writeHooks(std::string tunnel, std::string hooks, Done<Words> done) = 0;
  virtual void rememberNetworks(std::vector<Proto::Place> networks, Done<Words> done) = 0;
  virtual void setPolicy(std::string tunnel, Proto::TunnelPolicy policy, Done<Words> done) = 0;
  // set_override with a direction, clear_override without; true on `ok`.
  // Anything else drops the tunnel's switch overlay at once.
  virtual void force(std::string tunnel, std::optional<Proto::Force> direction, Done<bool> done) = 0;

  // Reading methods: the text, or why there is none.
  virtual void config(std::string tunnel, bool remote, Done<std::expected<std::string, Refused>> done) = 0;
  virtual void hooks(std::string tunnel, Done<std::expected<std::string, Refused>> done) = 0;

  // Value methods: the value, or the empty result on any other outcome.
  virtual void material(Done<std::optional<Material>> done) = 0;
  virtual void policies(Done<std::optional<Proto::Policies>> done) = 0;
  virtual void networks(Done<std::vector<Proto::Place>> done) = 0;

  virtual void installIssued(std::string config, Proto::Issued issued, Done<Installed> done) = 0;
  // Asks history for each name in turn, then replaces `histories` as a whole.
  virtual void readHistories(std::vector<std::string> tunnels, std::function<void()> done = {}) = 0;
  // The Wi-Fi networks this machine knows, sorted and unique. Sends nothing.
  virtual void knownWifi(Done<std::vector<std::string>> done) = 0;
  // Whether knownWifi may now answer other names than it last did: none was
  // read yet, the network has changed since, or the list read is old. Until
  // then asking again only hands back the same list.
  virtual bool knownWifiMayHaveChanged() const = 0;
  // For the app's quit: stops the poll, then sends stand_down with down true
  // as the last exchange, bounded as a whole by `quitting`. `done` runs once
  // that exchange has ended, answered or not; a second call only runs its
  // `done`.
  virtual void standDown(std::function<void()> done = {}) = 0;

 protected:
  void tell(Field field) const { observers_.tell(field); }
  std::size_t watchCount() const { return observers_.size(); }

 private:
  Observers<Field> observers_;
};
