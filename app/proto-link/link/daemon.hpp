#pragma once
// The app's model of the tunnel daemon: the one-second status poll, the
// optimistic overlays (switch, removal, rename), trouble tracking, and one
// method per request a screen or service sends. Lives on the main thread;
// observable through callbacks. Qt-free: the app plugs its event loop into
// the three seams (see seams/seams.hpp).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/material.hpp"
#include "link/link.hpp"
#include "seams/seams.hpp"
#include "link/trouble.hpp"
#include "link/wifi.hpp"
#include "proto/envelope.hpp"

class Daemon {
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

    static Installed clashing(std::vector<Proto::Collision> collisions) { return {Kind::clashes, std::move(collisions), {}}; }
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

  // The observed fields; an observer is told which one changed.
  enum class Field { state, trouble, pending, removed, watching, renamed, troubledSince, faltering, ticking, histories };
  using Observer = std::function<void(Field)>;

  // Completion callbacks run on the main thread through the executor. They
  // never run once the model is gone. Any of them may be empty.
  template <class T>
  using Done = std::function<void(T)>;

  // Everything from outside. `link` and `wifi` must have been made with the
  // same executor and clock.
  Daemon(seams::Executor executor, seams::Clock clock, seams::Scheduler scheduler,
         std::unique_ptr<Link> link, std::unique_ptr<WiFi> wifi);
  // The app's model: the socket at Link::path(), NetworkManager for Wi-Fi,
  // the system clock.
  static std::unique_ptr<Daemon> make(seams::Executor executor, seams::Scheduler scheduler);
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // Starts the poll loop: the first poll runs at once, each later one `beat`
  // after the previous one ended. A second call does nothing.
  void start();

  // Observers are called on the main thread after each change.
  std::size_t observe(Observer observer);
  void unobserve(std::size_t token);

  // The last status report; absent before the first and after a poll that
  // got no reply.
  const std::optional<Proto::State>& state() const { return state_; }
  // The trouble shown to the user: the current streak's latest failure, once
  // the streak has lasted troubleSettles.
  const std::optional<Trouble>& trouble() const { return trouble_; }
  // The latest failure of the current streak, recorded at once.
  const std::optional<Trouble>& faltering() const { return faltering_; }
  // The tunnels view as it stood after the last good status report.
  const std::vector<Proto::TunnelState>& lastShown() const { return lastShown_; }
  // Transfer samples per tunnel, as the last readHistories left them.
  const std::map<std::string, std::vector<Proto::Sample>>& histories() const { return histories_; }
  // Changes each time `histories` is replaced, so readers may keep what
  // they work out from it until then.
  std::uint64_t historiesGeneration() const { return historiesGeneration_; }
  // The reported tunnels with the overlays applied; empty while `state` is
  // absent (show lastShown then). Built anew on every call.
  std::vector<Proto::TunnelState> tunnels() const;

  // Private to the model in spirit; readable for screens that need them.
  bool watching() const { return watching_; }
  bool ticking() const { return ticking_; }
  const std::optional<seams::Instant>& troubledSince() const { return troubledSince_; }
  const std::map<std::string, Pending>& pending() const { return pending_; }
  const std::map<std::string, seams::Instant>& removed() const { return removed_; }
  const std::map<std::string, Renamed>& renamed() const { return renamed_; }

  // Shows `tunnel` switched to `up` at once; call just before force.
  void expect(const std::string& tunnel, bool up);

  // --- Requests. Confirming methods give nothing on `ok`, else the words
  // to show: the error reply's message, answeredElse or notAnswering.
  void removeTunnel(std::string tunnel, Done<std::optional<std::string>> done);
  void setLabel(std::string tunnel, std::optional<std::string> label, Done<std::optional<std::string>> done);
  void addTunnel(std::string name, std::string config, std::optional<std::string> remote,
                 Done<std::optional<std::string>> done);
  void keepIssued(Proto::Issued issued, Done<std::optional<std::string>> done);
  void installCli(Done<std::optional<std::string>> done);
  void removeCli(Done<std::optional<std::string>> done);
  void writeConfig(std::string tunnel, std::string config, bool remote, Done<std::optional<std::string>> done);
  void writeHooks(std::string tunnel, std::string hooks, Done<std::optional<std::string>> done);
  void rememberNetworks(std::vector<Proto::Place> networks, Done<std::optional<std::string>> done);
  void setPolicy(std::string tunnel, Proto::TunnelPolicy policy, Done<std::optional<std::string>> done);
  // set_override with a direction, clear_override without; true on `ok`.
  // Anything else drops the tunnel's switch overlay at once.
  void force(std::string tunnel, std::optional<Proto::Force> direction, Done<bool> done);

  // Reading methods: the text, or why there is none.
  void config(std::string tunnel, bool remote, Done<std::expected<std::string, Refused>> done);
  void hooks(std::string tunnel, Done<std::expected<std::string, Refused>> done);

  // Value methods: the value, or the empty result on any other outcome.
  void material(Done<std::optional<Material>> done);
  void policies(Done<std::optional<Proto::Policies>> done);
  void networks(Done<std::vector<Proto::Place>> done);

  void installIssued(std::string config, Proto::Issued issued, Done<Installed> done);
  // Asks history for each name in turn, then replaces `histories` as a whole.
  void readHistories(std::vector<std::string> tunnels, std::function<void()> done = {});
  // The Wi-Fi networks this machine knows, sorted and unique, read off the
  // main thread (see WiFi::knownNetworks). Sends nothing.
  void knownWifi(Done<std::vector<std::string>> done);
  // For the app's quit: stops the poll, then sends stand_down with down true
  // as the link's last exchange, bounded as a whole by `quitting` from this
  // call, whatever the link was busy with. `done` runs once that exchange
  // has ended, answered or not; a second call only runs its `done`.
  void standDown(std::function<void()> done = {});

 private:
  template <class F>
  auto guarded(F body);

  void tick();
  void afterStatus(Link::Outcome outcome);
  void endPoll();
  void watchWhileRaising(std::function<void()> then);
  void settle(const Proto::State& state);
  void noteTrouble(std::optional<Trouble> trouble);
  void showTrouble();

  void ask(Proto::Request request, std::function<void(Link::Outcome)> then);
  // `then`, run after the outcome has been recorded as trouble or its end.
  std::function<void(Link::Outcome)> recording(std::function<void(Link::Outcome)> then);
  void confirm(Proto::Request request, std::function<void(std::optional<std::string>)> then);
  void historyFrom(std::shared_ptr<std::vector<std::string>> tunnels, std::size_t next,
                   std::shared_ptr<std::map<std::string, std::vector<Proto::Sample>>> found,
                   std::function<void()> done);

  void tell(Field field);
  void setState(std::optional<Proto::State> state);

  seams::Executor executor_;
  seams::Clock clock_;
  seams::Scheduler scheduler_;

  std::optional<Proto::State> state_;
  std::optional<Trouble> trouble_;
  std::map<std::string, Pending> pending_;
  std::map<std::string, seams::Instant> removed_;
  bool watching_ = false;
  std::map<std::string, Renamed> renamed_;
  std::optional<seams::Instant> troubledSince_;
  std::optional<Trouble> faltering_;
  std::unique_ptr<Link> link_;
  std::unique_ptr<WiFi> wifi_;
  bool ticking_ = false;
  bool quitting_ = false;  // standDown has begun: the poll sends nothing more
  std::vector<Proto::TunnelState> lastShown_;
  std::map<std::string, std::vector<Proto::Sample>> histories_;
  std::uint64_t historiesGeneration_ = 0;

  std::map<std::size_t, Observer> observers_;
  std::size_t nextObserver_ = 0;
  // Callbacks hold this weakly, so none runs once the model is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
