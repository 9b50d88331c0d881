#pragma once
// The app's one store of account secrets: account keys, the held index (one
// marker per account, listed without touching the keys) and control-plane
// sessions, all kept by the desktop's secret service. An observable model on
// the main thread; every store call runs on its worker and answers here.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "account/keepers.hpp"
#include "account/presence_authority.hpp"
#include "account/secret_store.hpp"
#include "account/store_worker.hpp"
#include "link/daemon_face.hpp"
#include "config/tunnel_config.hpp"
#include "seal/import_link.hpp"
#include "seams/seams.hpp"
#include "seams/timeline.hpp"
#include "presence/pending.hpp"
#include "observers/lifetime.hpp"

// Where each kind of secret lives. The names are fixed for good: items kept
// by earlier runs are found by them.
namespace items {
inline constexpr std::string_view keyService = "io.quillfern.bramblecot.menubar";
inline constexpr std::string_view heldService = "io.quillfern.bramblecot.menubar.held";
inline constexpr std::string_view sessionService = "io.quillfern.bramblecot.menubar.session";
inline constexpr std::string_view keyPrefix = "account-key:";

KeychainItem key(std::string_view id);
KeychainItem held(std::string_view id);
KeychainItem session(std::string_view origin, std::string_view id);
}  // namespace items

// The held index as the store lists it: its status, and the ids sorted by
// plain byte order when it was read (empty otherwise).
SecretStore::Listing heldIndex(SecretStore& store);

// What the account store's presence check runs on.
struct PresenceParts {
  // None: keys are read without asking, as when the authority does not
  // know this app's action.
  std::shared_ptr<PresenceAuthority> authority;
  // The clock of the presence window and the timers of the slot waits;
  // needed whenever `authority` is given.
  seams::Timeline* timeline = nullptr;
  // Whether the app is the active one, and a way to make it so again
  // (both optional).
  std::function<bool()> active;
  std::function<void()> activate;
};

class Keys final : public AccountKeeper, public PlaneKeeper, public TunnelKeeper {
 public:
  // Receives one whole line for standard error, line feed included.
  using ErrorSink = std::function<void(std::string_view line)>;


  // A granted presence is reused while it is used at least this often.
  static constexpr double presenceReuse = 1800.0;
  static constexpr const char* drawCode = "draw a tunnel's code";
  static constexpr const char* uncheckedLine =
      "bramblecot: polkit does not know the action io.quillfern.bramblecot.menubar.read-key (its policy file is not "
      "installed), so account keys are read without asking who is there\n";
  static constexpr const char* noAgentLine =
      "bramblecot: no polkit authentication agent runs in this session, so account keys cannot be read\n";
  static constexpr const char* refusedLine =
      "bramblecot: polkit answered that this user is not authorised for io.quillfern.bramblecot.menubar.read-key, "
      "so account keys cannot be read\n";
  // The line for a check or a probe that could not be made: `why`, then
  // what it means.
  static std::string unaskedLine(std::string_view why);

  // The largest file `offer` reads: no longer config could reach the daemon.
  static constexpr std::uintmax_t offerLimit = 16u << 20;

  // Starts reading the held index at once. `daemon` (may be none; it
  // outlives the store) is where the tunnel keeper adds tunnels; `executor`
  // carries store results to this thread.
  Keys(DaemonFace* daemon, std::unique_ptr<SecretStore> store, seams::Executor executor, ErrorSink errors,
       PresenceParts presence = {});
  ~Keys() override;
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;

  // The held account ids, ascending by byte order. Empty until the first
  // listing answers, and left as it was by a listing that fails.
  const std::vector<std::string>& accounts() const override { return accounts_; }
  // False until the first listing has answered, failed or not: until then
  // an empty `accounts` says nothing about what is held.
  bool accountsKnown() const { return known_; }
  // Watchers are told after `accounts`, `accountsKnown`, `offered`,
  // `offeredConfig` or `interfaces` changes.
  [[nodiscard]] Observers<>::Watch watch(std::function<void()> told) override {
    return changed_.watch(std::move(told));
  }

  void keepAccount(std::string id, std::span<const std::uint8_t> key,
                   std::function<void(KeychainStatus)> done) override;
  // Deletes the account's sessions of every origin, then its key, then its
  // marker. A key that could not be deleted (other than one that was not
  // there) is named on standard error. `done` (optional) runs afterwards.
  void forgetAccount(std::string id, std::function<void()> done = {});

  void session(std::string origin, std::string id, std::function<void(std::optional<SecretText>)> done) override;
  // Statuses of session writes are not reported. `done` (optional) runs
  // afterwards.
  void keepSession(std::string origin, std::string id, SecretText token) override;
  void keepSession(std::string origin, std::string id, SecretText token, std::function<void()> done);
  void forgetSession(std::string origin, std::string id) override;
  void forgetSession(std::string origin, std::string id, std::function<void()> done);

  // The account's key through `done`, on this thread; none when it is
  // missing or unreadable, the user did not confirm it is them, or the
  // authority could not be asked (a line on standard error says why). Where the
  // check can be made, a prompt worded with `reason` comes first unless a
  // confirmation was used within the last 1800 s. Reads are answered one at
  // a time, in order, so a read that arrives while a prompt is up waits for
  // it and may then reuse it. Every call is answered exactly once, unless
  // the store goes away first: then none is answered.
  void accountKey(std::string id, std::string reason, std::function<void(std::optional<SecretText>)> done) override;
  void accountKey(std::string id, std::function<void(std::optional<SecretText>)> done);

  // The presence request the prompt views draw and attach to.
  Presence::Pending& pending() { return pending_; }

  // --- The tunnel keeper.
  // An import link and a config file handed to the app and not yet taken.
  // Setting one leaves the other; a store of the same value tells no one.
  const std::optional<ImportLink>& offered() const override { return offered_; }
  void setOffered(std::optional<ImportLink> link) override;
  const std::optional<TunnelConfig>& offeredConfig() const override { return offeredConfig_; }
  void setOfferedConfig(std::optional<TunnelConfig> config) override;

  // Reads the file at `path` as a config, giving it a fresh id in the offered
  // text when it has none (the file itself is not changed), and offers it.
  // None on success, else the refusal to show: "<name> could not be read"
  // (not a regular file, over 16 MiB, unreadable or not UTF-8) or "<name>
  // is not a WireGuard config". One leading byte-order mark is dropped.
  std::optional<std::string> offer(const std::string& path);

  // "wg" and the first number from 0 that no tunnel of the daemon's last
  // status report is called.
  std::string offeredName() const override;
  // Adds the config under `offeredName()` without its policy lines, then
  // sets its policy; none once the daemon took the tunnel, else the
  // daemon's refusal unchanged.
  void keep(TunnelConfig config, std::optional<std::string> remote,
            std::function<void(std::optional<std::string>)> done) override;
  void material(std::function<void(std::optional<Material>)> done) override;
  // The config ids kept in this run and the names they were added under.
  const std::map<std::string, std::string>& interfaces() const { return interfaces_; }
  std::optional<std::string> interface(const std::string& configId) const;

 private:
  struct KeyRead {
    std::string id;
    std::string reason;
    std::function<void(std::optional<SecretText>)> done;
  };

  void adopt(const SecretStore::Listing& listing);
  void tell();
  void applyPolicy(const std::string& tunnel, const TunnelConfig::Policy& policy, std::function<void()> then);
  void nextRead();
  void readKey(std::function<void(std::optional<SecretText>)> then);
  void probed(PresenceAuthority::Probe answer);
  bool heldPresence();
  void askPresence();
  void decided(const std::shared_ptr<Presence::Context>& context, const PresenceAuthority::Checked& checked,
               bool wasActive);
  void answer(std::optional<SecretText> key);

  DaemonFace* const daemon_;
  const ErrorSink errors_;
  std::vector<std::string> accounts_;
  bool known_ = false;
  Observers<> changed_;

  std::optional<ImportLink> offered_;
  std::optional<TunnelConfig> offeredConfig_;
  std::map<std::string, std::string> interfaces_;

  PresenceParts presenceParts_;
  Presence::Pending pending_;
  // Whether reading a key needs the check; none until the authority has
  // answered the probe.
  std::optional<bool> protected_;
  bool probing_ = false;
  std::shared_ptr<Presence::Context> presence_;
  seams::Instant presenceAt_{};
  // The context of the prompt now up, and whether its check has started.
  std::shared_ptr<Presence::Context> asked_;
  bool evaluating_ = false;
  // The refusal last said on standard error; a check that refuses again
  // the same way says nothing more, until a check is granted.
  std::string toldRefusal_;
  std::deque<KeyRead> reads_;
  bool reading_ = false;
  // Callbacks of the authority and the slot waits hold this weakly. Not
  // last, as the worker must be: the destructor ends it first instead.
  Lifetime alive_;
  // Last, so it stops before the fields its completions touch go away.
  StoreWorker worker_;
};
