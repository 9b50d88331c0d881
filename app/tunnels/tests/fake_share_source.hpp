/*
 * A ShareSource for tests whose results never depend on the key. The id is the text after a "# Id
 * = " marker, written() prepends such a line, mint cycles through a fixed list, and link spells
 * out its inputs as a slash-separated path that tests can compare.
 */
#pragma once
// A share source for the policy entries' unit tests.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tunnels/share_source.hpp"

namespace policytest {

// Identity helpers that work on a plain "# Id = " line and seal by writing
// what they were given, so tests can read it back.
class FakeShareSource final : public ShareSource {
 public:
  static Key keyOf(std::string_view bytes) {
    Key key(bytes.size());
    key.text().append(bytes);
    return key;
  }
  std::vector<std::string> held;
  std::optional<Key> key = keyOf("\x01\x02\x03");
  std::vector<std::string> minted = {"MINTED1", "MINTED2"};
  std::vector<std::string> reasons;

  std::vector<std::string> accounts() const override { return held; }
  void accountKey(const std::string&, const std::string& reason,
                  std::function<void(std::optional<Key>)> done) override {
    reasons.push_back(reason);
    done(key);
  }
  std::string carried(std::string_view text) const override { return std::string(text); }
  std::optional<std::string> read(std::string_view text) const override {
    const auto at = text.find("# Id = ");
    if (at == std::string_view::npos) return std::nullopt;
    const auto end = text.find('\n', at);
    // The id runs from 7 characters past the marker to the next newline or the end: "# Id = abc"
    // gives "abc".
    return std::string(text.substr(at + 7, end == std::string_view::npos ? std::string_view::npos : end - at - 7));
  }
  std::optional<std::string> mint() const override {
    if (minted.empty()) return std::nullopt;
    // mints grows on each call, and the modulo wraps it over the list: MINTED1, MINTED2, then
    // MINTED1 again.
    return minted[mints++ % minted.size()];
  }
  std::string written(std::string_view text, std::string_view id) const override {
    return "# Id = " + std::string(id) + "\n" + std::string(text);
  }
  std::optional<std::string> link(const Key&, const std::string& account, std::string_view config,
                                  std::string_view name, const TunnelConfig::Policy& policy) const override {
    const std::optional<std::string> id = read(config);
    if (!id) return std::nullopt;
    // Every exceptOn name is appended after the auto or manual part; a config with no readable id
    // gives nullopt.
    std::string out = "link/" + account + "/" + *id + "/" + std::string(name) + "/" +
                      (policy.autoOn ? "auto" : "manual");
    for (const std::string& name : policy.exceptOn) out += "/" + name;
    return out;
  }

 private:
  mutable std::size_t mints = 0;
};

}  // namespace policytest
