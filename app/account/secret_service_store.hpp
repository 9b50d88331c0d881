#pragma once
// The desktop's secret service (over D-Bus, through libsecret) as the
// account store's `SecretStore`. Every item goes to the default collection
// under one schema whose `service` and `account` attributes hold the item's
// names. The connection opens on first use and is this store's own; a call
// that finds the keeper it met gone (a restart) opens it afresh and is made
// once more.

#include <memory>

#include "account/secret_store.hpp"

class SecretServiceStore final : public SecretStore {
 public:
  SecretServiceStore();
  ~SecretServiceStore() override;

  // Each call aborts the program when made on the main thread: it may wait
  // on an unlock prompt for as long as the user takes.
  KeychainStatus keep(const KeychainItem& item, std::span<const std::uint8_t> secret) override;
  KeychainStatus remove(const KeychainItem& item) override;
  Read read(const KeychainItem& item) override;
  Listing list(std::string_view service) override;
  void interrupt() override;

 private:
  struct Session;
  std::unique_ptr<Session> session_;
};
