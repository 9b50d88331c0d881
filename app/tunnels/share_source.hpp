#pragma once
// What a tunnel's share link is made from: the account and its key, and the
// identity helpers that read, mint and write a config's id line and seal
// the carried text into a link. An interface, so that the tunnels pane does
// not reach into the account layer and tests answer by hand; `KeysShareSource`
// is the app's, over the account store.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/tunnel_config.hpp"
#include "core/secret.hpp"

class Keys;

class ShareSource {
 public:
  // The account key's bytes, wiped when the last copy goes.
  using Key = SecretText;
  virtual ~ShareSource() = default;

  // The ids of the accounts held, sorted.
  virtual std::vector<std::string> accounts() const = 0;
  // The account's key, or nothing (none held, or presence not confirmed).
  virtual void accountKey(const std::string& account, const std::string& reason,
                          std::function<void(std::optional<Key>)> done) = 0;
  // The text as it travels to another machine.
  virtual std::string carried(std::string_view text) const = 0;
  // The value of the text's id line, or nothing.
  virtual std::optional<std::string> read(std::string_view text) const = 0;
  // A new id, or nothing when no random bytes could be had.
  virtual std::optional<std::string> mint() const = 0;
  // The text with its id line set.
  virtual std::string written(std::string_view text, std::string_view id) const = 0;
  // The sealed link, or nothing when the text has no id or sealing fails.
  virtual std::optional<std::string> link(const Key& secret, const std::string& account, std::string_view config,
                                          std::string_view name, const TunnelConfig::Policy& policy) const = 0;
};

// The accounts and keys `Keys` holds (a key read asks for presence first,
// worded with the reason given), and the identity line and sealing of
// `Ident`. `keys` must outlive it; an answer after it is gone is still
// delivered, so callers guard their own lifetime.
class KeysShareSource final : public ShareSource {
 public:
  explicit KeysShareSource(Keys& keys) : keys_(keys) {}

  std::vector<std::string> accounts() const override;
  void accountKey(const std::string& account, const std::string& reason,
                  std::function<void(std::optional<Key>)> done) override;
  std::string carried(std::string_view text) const override;
  std::optional<std::string> read(std::string_view text) const override;
  std::optional<std::string> mint() const override;
  std::string written(std::string_view text, std::string_view id) const override;
  std::optional<std::string> link(const Key& secret, const std::string& account, std::string_view config,
                                  std::string_view name, const TunnelConfig::Policy& policy) const override;

 private:
  Keys& keys_;
};
