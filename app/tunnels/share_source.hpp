#pragma once
// What a tunnel's share link is made from: the account and its key, and the
// identity helpers that read, mint and write a config's id line and seal
// the carried text into a link. An interface, so that the tunnels pane does
// not reach into the account layer and tests answer by hand.
//
// `StandInShareSource` is the app's until the account layer offers these:
// it lists the accounts `Keys` holds but reads no key (there is no presence
// check yet), so no link is ever made and the row shows its `noCode` words.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/keys.hpp"
#include "config/tunnel_config.hpp"

class ShareSource {
 public:
  using Key = std::vector<std::uint8_t>;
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

class StandInShareSource final : public ShareSource {
 public:
  explicit StandInShareSource(Keys& keys) : keys_(keys) {}

  std::vector<std::string> accounts() const override { return keys_.accounts(); }
  void accountKey(const std::string&, const std::string&, std::function<void(std::optional<Key>)> done) override {
    if (done) done(std::nullopt);
  }
  std::string carried(std::string_view text) const override { return std::string(text); }
  std::optional<std::string> read(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> mint() const override { return std::nullopt; }
  std::string written(std::string_view text, std::string_view) const override { return std::string(text); }
  std::optional<std::string> link(const Key&, const std::string&, std::string_view, std::string_view,
                                  const TunnelConfig::Policy&) const override {
    return std::nullopt;
  }

 private:
  Keys& keys_;
};
