#pragma once
// The seam between the account store and the desktop's secret keeper. One
// item is a (service, account) pair of plain attributes holding one secret.
// Every operation answers a keychain status: 0 when it did what was asked,
// notFound when no item matched, else one of the fixed numbers below. A
// store is used from one thread at a time, never the main thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret.hpp"

using KeychainStatus = std::int32_t;

namespace keychain {

// The numbers a status can take. Callers show them as they are ("would not
// keep the key (-25291)"), so each cause keeps one number for good; they
// follow the keychain's own numbering where one exists for the same cause.
inline constexpr KeychainStatus stored = 0;
inline constexpr KeychainStatus notFound = -25300;
// No secret service answers on the session bus, or there is no session bus.
inline constexpr KeychainStatus noService = -25291;
// The keyring stayed locked: its unlock prompt was dismissed or could not show.
inline constexpr KeychainStatus unlockDismissed = -128;
// A listing met an item whose attributes are hidden (hashed) because its
// keyring has not been unlocked since the keeper started.
inline constexpr KeychainStatus attributesHidden = -25308;
// An item's secret could not be read.
inline constexpr KeychainStatus unreadable = -26275;
// Any other failure of the secret service or the bus.
inline constexpr KeychainStatus failed = -25293;

}  // namespace keychain

struct KeychainItem {
  std::string service;
  std::string account;
  bool operator==(const KeychainItem&) const = default;
  auto operator<=>(const KeychainItem&) const = default;
};

class SecretStore {
 public:
  struct Read {
    KeychainStatus status = keychain::notFound;
    SecretText secret;  // empty unless status is stored
  };
  struct Listing {
    KeychainStatus status = keychain::notFound;
    std::vector<std::string> accounts;  // in the keeper's order
  };

  virtual ~SecretStore() = default;

  // Stores `secret` under the item, replacing the secret of an item with the
  // same attributes. A failure leaves any earlier secret as it was.
  virtual KeychainStatus keep(const KeychainItem& item, std::span<const std::uint8_t> secret) = 0;
  // Deletes every item with these attributes; notFound when there was none.
  virtual KeychainStatus remove(const KeychainItem& item) = 0;
  // The secret of the item.
  virtual Read read(const KeychainItem& item) = 0;
  // The accounts of every item under `service`, unlocking first. stored with
  // an empty list when there are none; a listing in which any item hides its
  // account fails whole.
  virtual Listing list(std::string_view service) = 0;
  // Called from another thread while a call may be waiting (on an unlock
  // prompt, say): ends that wait soon with a failure. Later calls fail too.
  virtual void interrupt() {}
};
