/*
 * Answers ShareSource over the account store and Ident. Accounts come sorted from Keys, a key read
 * is forwarded to Keys with its reason, and the id-line and sealing calls pass straight to Ident.
 */
#include "tunnels/share_source.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "account/ident.hpp"
#include "account/keys.hpp"

std::vector<std::string> KeysShareSource::accounts() const {
  std::vector<std::string> held = keys_.accounts();
  std::sort(held.begin(), held.end());
  return held;
}

void KeysShareSource::accountKey(const std::string& account, const std::string& reason,
                                 std::function<void(std::optional<Key>)> done) {
  // An empty `done` is allowed and the answer is then dropped; otherwise the key is moved into it.
  keys_.accountKey(account, reason, [done = std::move(done)](std::optional<SecretText> key) {
    if (done) done(std::move(key));
  });
}

std::string KeysShareSource::carried(std::string_view text) const { return Ident::carried(text); }

std::optional<std::string> KeysShareSource::read(std::string_view text) const { return Ident::read(text); }

std::optional<std::string> KeysShareSource::mint() const { return Ident::mint(); }

std::string KeysShareSource::written(std::string_view text, std::string_view id) const {
  return Ident::written(text, id);
}

std::optional<std::string> KeysShareSource::link(const Key& secret, const std::string& account, std::string_view config,
                                                 std::string_view name, const TunnelConfig::Policy& policy) const {
  // Ident::link takes bytes, so the key's text view is reinterpreted as unsigned bytes of the same
  // length.
  const std::string_view bytes = secret.view();
  return Ident::link(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                     account, config, name, policy);
}
