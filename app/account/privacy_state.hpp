#pragma once
// A purchased tunnel's DNS privacy: private DNS on or off, the filter kinds
// switched on, and the domains always allowed or never allowed; the rules
// that decide what may be kept, its stored record, and the store of one
// state per purchased tunnel. Qt-free.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PrivacyState {
  bool privateDns = false;
  // Codes of the filter kinds switched on, in the order they were.
  std::vector<std::string> dns;
  std::vector<std::string> allow;
  std::vector<std::string> block;

  // The most entries one list may hold; each list on its own.
  static constexpr std::size_t mostEntries = 255;

  // What a tunnel has before anything is stored: private DNS on, no filters.
  static PrivacyState fresh() { return PrivacyState{true, {}, {}, {}}; }
  bool operator==(const PrivacyState&) const = default;

  // The first reason this state may not be kept, or none: the counts of
  // both lists, then each entry of `allow` and of `block` as a domain, then
  // an entry of `allow` that stands (exactly) in `block`. The texts carry
  // no closing full stop.
  std::optional<std::string> refusal() const;

  // Whether `text` is a domain name in ASCII form, with one optional
  // leading "*." label: two labels at least, each 1 to 63 letters, digits
  // and "-", neither beginning nor ending with "-".
  static bool looksLikeDomain(std::string_view text);

  // Whether a tunnel running with the given values resolves names as this
  // state asks: both with private DNS off, or both on with the same kinds
  // and the same lists, as sets, entries compared without a leading "*."
  // and in lower case. Symmetric.
  bool resolvesLike(bool privateDns, const std::vector<std::string>& dns, const std::vector<std::string>& allow,
                    const std::vector<std::string>& block) const;
};

// One filter kind the app offers: its code, sent to the control plane, and
// the label shown.
struct PrivacyKind {
  std::string code;
  std::string label;
  bool operator==(const PrivacyKind&) const = default;

  // The eight kinds offered, in the order they are shown to the host.
  static const std::vector<PrivacyKind>& offered();
};

// One state per purchased tunnel, by its issued id lower-cased. Read once
// from the stored object; if any part of it fails to read it starts empty.
// Every keep writes the whole object back.
class PrivacyStore {
 public:
  // `stored` is the saved object (none when absent); `save` writes it.
  PrivacyStore(std::optional<std::string> stored, std::function<void(const std::string&)> save);

  // The state kept for `id` (any case), else the fresh state.
  PrivacyState privacy(std::string_view id) const;
  void keep(std::string_view id, const PrivacyState& state);
  const std::map<std::string, PrivacyState>& states() const { return states_; }

  // The whole store as the saved object.
  std::string toJson() const;
  // The saved object read whole, or none when any part fails.
  static std::optional<std::map<std::string, PrivacyState>> read(std::string_view text);

 private:
  std::map<std::string, PrivacyState> states_;
  std::function<void(const std::string&)> save_;
};
