#pragma once
// A secret store that keeps everything in memory, for unit tests only: the
// app and its tools never link it, so no key is ever kept in the clear. The
// shelf outlives the store that the model owns, so a test can look inside,
// lock it, and watch which calls came in.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/secret_store.hpp"

struct MemoryShelf {
  // Replaces the contents; for fixtures.
  void put(const KeychainItem& item, std::string_view secret);
  std::optional<std::string> secret(const KeychainItem& item) const;
  std::vector<KeychainItem> items() const;
  // While set, writes and deletes answer this status and listings fail as a
  // keyring whose attributes are hidden would; reads of items still work.
  void lock(std::optional<KeychainStatus> status);
  // The next call of that kind (on that item, when one is given) answers
  // this status and does nothing.
  enum class Call { keep, remove, read, list };
  void failNext(Call call, KeychainStatus status, std::optional<KeychainItem> item = std::nullopt);

  // Every call, in order: kind and item (service only for listings).
  struct Logged {
    Call call;
    KeychainItem item;
    std::thread::id thread;
  };
  std::vector<Logged> calls() const;

 private:
  friend class MemoryStore;
  std::optional<KeychainStatus> planned(Call call, const KeychainItem& item);

  mutable std::mutex mutex_;
  std::map<KeychainItem, std::string> secrets_;
  std::optional<KeychainStatus> locked_;
  struct Failure {
    Call call;
    std::optional<KeychainItem> item;
    KeychainStatus status;
  };
  std::vector<Failure> failures_;
  std::vector<Logged> calls_;
};

class MemoryStore final : public SecretStore {
 public:
  explicit MemoryStore(std::shared_ptr<MemoryShelf> shelf) : shelf_(std::move(shelf)) {}
  KeychainStatus keep(const KeychainItem& item, std::span<const std::uint8_t> secret) override;
  KeychainStatus remove(const KeychainItem& item) override;
  Read read(const KeychainItem& item) override;
  Listing list(std::string_view service) override;

 private:
  std::shared_ptr<MemoryShelf> shelf_;
};
