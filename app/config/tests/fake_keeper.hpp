#pragma once
// The add-tunnel panel's store by hand, and the links and configs its
// tests feed it: every answer of the store waits until the test gives it.

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "account/keepers.hpp"
#include "seal/seal.hpp"

namespace importing {

inline constexpr const char* account = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr const char* otherAccount = "ZYXWVTSRQPNMKJHGFEDCBA9876543210";

inline std::vector<std::uint8_t> keyOf(std::uint8_t fill) { return std::vector<std::uint8_t>(32, fill); }

// A config with its identity line and name.
inline std::string configText(const std::string& id, const std::string& name = "Office",
                              const std::string& extra = "") {
  return "[Interface]\n# Id = " + id + "\n# Name = " + name + "\n" + extra +
         "PrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\nAddress = 10.0.0.2/32\n\n[Peer]\n"
         "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\nAllowedIPs = 10.0.0.0/24\n";
}

// The link sealed for `forAccount` under `key`.
inline std::string linkText(const std::string& text, const std::string& forAccount = account,
                            const std::vector<std::uint8_t>& key = keyOf(7)) {
  const auto sealing = Seal::key(key);
  const auto sealed = Seal::seal(*sealing, forAccount, text);
  return std::string(ImportLink::scheme) + "/" + forAccount + "/" + *sealed;
}

inline ImportLink linkOf(const std::string& text) { return *ImportLink::read(text, ImportLink::scheme); }

inline Material material() {
  return Material("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=", "HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw=",
                  "cFZbTwFjHJFDo/qZzKZLX3ZVhSO0hs1c5eHhbIy0XHg=", "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=",
                  "10.9.0.1/32", "10.9.0.2/32", 51820, "FpCyhws9cxwWoV4xELtfJvjJN+zQVRPISllRWgeopVE=");
}

// The store by hand: every answer waits until the test gives it.
class FakeKeeper final : public TunnelKeeper {
 public:
  struct Kept {
    TunnelConfig config;
    std::optional<std::string> remote;
    std::function<void(std::optional<std::string>)> done;
  };
  struct KeyAsk {
    std::string id, reason;
    std::function<void(std::optional<SecretText>)> done;
  };

  std::vector<std::string> held;
  std::map<std::string, std::vector<std::uint8_t>> keys;
  std::optional<ImportLink> link;
  std::optional<TunnelConfig> file;
  std::deque<KeyAsk> asks;
  std::deque<Kept> keeps;
  std::deque<std::function<void(std::optional<Material>)>> materials;
  std::vector<std::string> log;
  std::string name = "wg0";
  Observers<> changed;

  // Unanswered tasks hold their panels, which let go of the store as they
  // go: they go first, while the store is whole.
  ~FakeKeeper() override {
    asks.clear();
    keeps.clear();
    materials.clear();
  }

  const std::vector<std::string>& accounts() const override { return held; }
  void accountKey(std::string id, std::string reason, std::function<void(std::optional<SecretText>)> done) override {
    log.push_back("accountKey " + id);
    asks.push_back({std::move(id), std::move(reason), std::move(done)});
  }
  const std::optional<ImportLink>& offered() const override { return link; }
  void setOffered(std::optional<ImportLink> value) override {
    if (value == link) return;
    link = std::move(value);
    tell();
  }
  const std::optional<TunnelConfig>& offeredConfig() const override { return file; }
  void setOfferedConfig(std::optional<TunnelConfig> value) override {
    if (value == file) return;
    file = std::move(value);
    tell();
  }
  void keep(TunnelConfig config, std::optional<std::string> remote,
            std::function<void(std::optional<std::string>)> done) override {
    log.push_back("keep " + config.id);
    keeps.push_back({std::move(config), std::move(remote), std::move(done)});
  }
  void material(std::function<void(std::optional<Material>)> done) override {
    log.push_back("material");
    materials.push_back(std::move(done));
  }
  std::string offeredName() const override {
    const_cast<FakeKeeper*>(this)->log.push_back("offeredName");
    return name;
  }
  Observers<>::Watch watch(std::function<void()> told) override { return changed.watch(std::move(told)); }
  void tell() { changed.tell(); }

  // Answers the oldest key request with the held key, or none.
  void answerKey(bool give = true) {
    ASSERT_FALSE(asks.empty());
    KeyAsk ask = std::move(asks.front());
    asks.pop_front();
    std::optional<SecretText> key;
    if (give && keys.contains(ask.id)) {
      const auto& bytes = keys[ask.id];
      key.emplace(bytes.size());
      key->text().assign(bytes.begin(), bytes.end());
    }
    ask.done(std::move(key));
  }
  void answerKeep(std::optional<std::string> refusal = std::nullopt) {
    ASSERT_FALSE(keeps.empty());
    auto done = std::move(keeps.front().done);
    keeps.pop_front();
    done(std::move(refusal));
  }
};

}  // namespace importing
