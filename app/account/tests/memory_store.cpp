/*
 * Implements the in-memory shelf and the store that works on it, with every shown method holding
 * the shelf's one mutex. Each of the store's four calls first goes through planned, which logs the
 * call and may answer with a queued failure or the lock status instead. Only when planned returns
 * nothing does the call touch the secrets map. Tests use the shelf's own methods to seed it, look
 * inside it and arrange failures, without going through the store.
 */
#include "memory_store.hpp"

void MemoryShelf::put(const KeychainItem& item, std::string_view secret) {
  std::lock_guard lock(mutex_);
  secrets_[item] = std::string(secret);
}

std::optional<std::string> MemoryShelf::secret(const KeychainItem& item) const {
  std::lock_guard lock(mutex_);
  auto found = secrets_.find(item);
  if (found == secrets_.end()) return std::nullopt;
  return found->second;
}

std::vector<KeychainItem> MemoryShelf::items() const {
  std::lock_guard lock(mutex_);
  std::vector<KeychainItem> all;
  for (const auto& [item, secret] : secrets_) all.push_back(item);
  return all;
}

void MemoryShelf::lock(std::optional<KeychainStatus> status) {
  std::lock_guard lock(mutex_);
  locked_ = status;
}

void MemoryShelf::failNext(Call call, KeychainStatus status, std::optional<KeychainItem> item) {
  std::lock_guard lock(mutex_);
  failures_.push_back({call, std::move(item), status});
}

std::vector<MemoryShelf::Logged> MemoryShelf::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Called with the mutex held.
std::optional<KeychainStatus> MemoryShelf::planned(Call call, const KeychainItem& item) {
  // The call is logged before any failure check, so a call answered by a planned failure or by the
  // lock still shows in calls().
  calls_.push_back({call, item, std::this_thread::get_id()});
  // Only the first matching failure is used, and it is erased before returning, so the loop never
  // steps a stale iterator. A failure with no item matches any item of its kind, so two failNext
  // calls for the same kind answer the next two such calls.
  for (auto failure = failures_.begin(); failure != failures_.end(); ++failure) {
    if (failure->call != call || (failure->item && *failure->item != item)) continue;
    const KeychainStatus status = failure->status;
    failures_.erase(failure);
    return status;
  }
  // Planned failures are checked first, so they win over the lock. A locked shelf fails listings
  // with attributesHidden rather than the lock status, and lets reads through.
  if (locked_ && call == Call::list) return keychain::attributesHidden;
  if (locked_ && call != Call::read) return locked_;
  return std::nullopt;
}

KeychainStatus MemoryStore::keep(const KeychainItem& item, std::span<const std::uint8_t> secret) {
  std::lock_guard lock(shelf_->mutex_);
  if (auto status = shelf_->planned(MemoryShelf::Call::keep, item)) return *status;
  // This replaces any earlier secret of the same item, as put does.
  shelf_->secrets_[item] = std::string(reinterpret_cast<const char*>(secret.data()), secret.size());
  return keychain::stored;
}

KeychainStatus MemoryStore::remove(const KeychainItem& item) {
  std::lock_guard lock(shelf_->mutex_);
  if (auto status = shelf_->planned(MemoryShelf::Call::remove, item)) return *status;
  // erase returns the number of entries removed: 1 answers stored, 0 answers notFound.
  return shelf_->secrets_.erase(item) ? keychain::stored : keychain::notFound;
}

SecretStore::Read MemoryStore::read(const KeychainItem& item) {
  std::lock_guard lock(shelf_->mutex_);
  if (auto status = shelf_->planned(MemoryShelf::Call::read, item)) return {*status, {}};
  auto found = shelf_->secrets_.find(item);
  if (found == shelf_->secrets_.end()) return {keychain::notFound, {}};
  Read read{keychain::stored, SecretText(found->second.size())};
  read.secret.text() = found->second;
  return read;
}

SecretStore::Listing MemoryStore::list(std::string_view service) {
  std::lock_guard lock(shelf_->mutex_);
  // A listing is logged and matched as an item with only the service filled in, so a failNext for
  // list that names an item must name it the same way.
  if (auto status = shelf_->planned(MemoryShelf::Call::list, {std::string(service), {}})) return {*status, {}};
  Listing listing{keychain::stored, {}};
  for (const auto& [item, secret] : shelf_->secrets_)
    if (item.service == service) listing.accounts.push_back(item.account);
  return listing;
}
