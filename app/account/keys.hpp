#pragma once
// The app's one store of account secrets: account keys, the held index (one
// marker per account, listed without touching the keys) and control-plane
// sessions, all kept by the desktop's secret service. An observable model on
// the main thread; every store call runs on its worker and answers here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "account/keepers.hpp"
#include "account/secret_store.hpp"
#include "account/store_worker.hpp"
#include "link/seams.hpp"

class Daemon;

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

class Keys final : public AccountKeeper, public PlaneKeeper, public TunnelKeeper {
 public:
  // Receives one whole line for standard error, line feed included.
  using ErrorSink = std::function<void(std::string_view line)>;

  // Starts reading the held index at once. `daemon` (may be none) is kept
  // for the tunnel keeper; `executor` carries store results to this thread.
  Keys(Daemon* daemon, std::unique_ptr<SecretStore> store, seams::Executor executor, ErrorSink errors);
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;

  // The held account ids, ascending by byte order. Empty until the first
  // listing answers, and left as it was by a listing that fails.
  const std::vector<std::string>& accounts() const override { return accounts_; }
  // False until the first listing has answered, failed or not: until then
  // an empty `accounts` says nothing about what is held.
  bool accountsKnown() const { return known_; }
  // Observers are told after `accounts` or `accountsKnown` changes.
  std::size_t observe(std::function<void()> observer);
  void unobserve(std::size_t token);

  void keepAccount(std::string id, std::span<const std::uint8_t> key,
                   std::function<void(KeychainStatus)> done) override;
  // Deletes the account's sessions of every origin, then its key, then its
  // marker. A key that could not be deleted (other than one that was not
  // there) is named on standard error. `done` (optional) runs afterwards.
  void forgetAccount(std::string id, std::function<void()> done = {});

  void session(std::string origin, std::string id,
               std::function<void(std::optional<SecretText>)> done) override;
  // Statuses of session writes are not reported. `done` (optional) runs
  // afterwards.
  void keepSession(std::string origin, std::string id, SecretText token) override;
  void keepSession(std::string origin, std::string id, SecretText token, std::function<void()> done);
  void forgetSession(std::string origin, std::string id) override;
  void forgetSession(std::string origin, std::string id, std::function<void()> done);

  Daemon* daemon() const { return daemon_; }

 private:
  void adopt(const SecretStore::Listing& listing);

  Daemon* const daemon_;
  const ErrorSink errors_;
  std::vector<std::string> accounts_;
  bool known_ = false;
  std::map<std::size_t, std::function<void()>> observers_;
  std::size_t nextObserver_ = 0;
  // Last, so it stops before the fields its completions touch go away.
  StoreWorker worker_;
};
