#pragma once
// The three small faces through which `Keys` serves the passphrase screen,
// the control-plane client and the add-tunnel panel, so each of them sees
// only what it needs. `Keys` alone implements them.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "account/secret_store.hpp"
#include "config/tunnel_config.hpp"
#include "core/secret.hpp"
#include "link/material.hpp"
#include "observers/observers.hpp"
#include "seal/import_link.hpp"

class AccountKeeper {
 public:
  virtual ~AccountKeeper() = default;
  // Stores the account's key, then its held marker, and answers the status
  // through `done` on the main thread (0 when both were stored). The key is
  // copied before the call returns, so the caller may wipe its buffer then.
  virtual void keepAccount(std::string id, std::span<const std::uint8_t> key,
                           std::function<void(KeychainStatus)> done) = 0;
};

class PlaneKeeper {
 public:
  virtual ~PlaneKeeper() = default;
  // The held account ids, ascending.
  virtual const std::vector<std::string>& accounts() const = 0;
  // The account's key through `done`, after the user confirmed it is them
  // where that is asked; none when missing or not confirmed.
  virtual void accountKey(std::string id, std::string reason, std::function<void(std::optional<SecretText>)> done) = 0;
  // The session token kept for the origin and account, through `done`; none
  // when there is none or it cannot be read as UTF-8.
  virtual void session(std::string origin, std::string id, std::function<void(std::optional<SecretText>)> done) = 0;
  virtual void keepSession(std::string origin, std::string id, SecretText token) = 0;
  virtual void forgetSession(std::string origin, std::string id) = 0;
};

class TunnelKeeper {
 public:
  virtual ~TunnelKeeper() = default;
  // The held account ids, ascending.
  virtual const std::vector<std::string>& accounts() const = 0;
  // As `PlaneKeeper::accountKey`.
  virtual void accountKey(std::string id, std::string reason, std::function<void(std::optional<SecretText>)> done) = 0;
  // What was handed to the app for import; the panel clears each once taken.
  virtual const std::optional<ImportLink>& offered() const = 0;
  virtual void setOffered(std::optional<ImportLink> link) = 0;
  virtual const std::optional<TunnelConfig>& offeredConfig() const = 0;
  virtual void setOfferedConfig(std::optional<TunnelConfig> config) = 0;
  // Adds the tunnel; `done` gets none once added, else the refusal.
  virtual void keep(TunnelConfig config, std::optional<std::string> remote,
                    std::function<void(std::optional<std::string>)> done) = 0;
  // Key material for both ends of a new self-managed tunnel, or none.
  virtual void material(std::function<void(std::optional<Material>)> done) = 0;
  // The name the next tunnel will be added under.
  virtual std::string offeredName() const = 0;
  // `told` runs after the offers or the accounts change, while the watch
  // is held.
  [[nodiscard]] virtual Observers<>::Watch watch(std::function<void()> told) = 0;
};
