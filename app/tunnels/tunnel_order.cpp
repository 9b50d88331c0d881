#include "tunnels/tunnel_order.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <QString>

#include "unicode/unicode.hpp"

namespace Tunnel {

namespace {

// What the comparison needs of one tunnel, worked out once instead of on
// every comparison.
struct Key {
  QString title;
  std::string name;  // NFC, so that code points compare canonically
  std::size_t at;    // place in the incoming list
};

Key keyOf(const Proto::TunnelState& tunnel, std::size_t at) {
  const std::string title = tunnel.title();
  return Key{QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
             unicode::nfc(tunnel.name).value_or(tunnel.name), at};
}

}  // namespace

QCollator titleCollator(const QLocale& locale) {
  QCollator collator(locale);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(false);
  collator.setIgnorePunctuation(false);
  return collator;
}

namespace {

// Where each tunnel of the ordered list comes from in `tunnels`, when a
// manual order names every tunnel and no two tunnels share a name: the
// order is then the manual one whatever the titles say, so nothing is
// collated. A drop in "Edit tunnels" writes such an order, and collating a
// thousand titles again after it held the window.
std::optional<std::vector<std::size_t>> namedOrder(const std::vector<Proto::TunnelState>& tunnels,
                                                   const std::vector<std::string>& manual) {
  if (manual.size() < tunnels.size()) return std::nullopt;
  std::unordered_map<std::string_view, std::size_t> at;
  at.reserve(tunnels.size());
  for (std::size_t i = 0; i < tunnels.size(); ++i) {
    if (!at.try_emplace(tunnels[i].name, i).second) return std::nullopt;
  }
  std::vector<std::size_t> order;
  order.reserve(tunnels.size());
  std::vector<bool> placed(tunnels.size(), false);
  for (const std::string& name : manual) {
    const auto found = at.find(name);
    if (found == at.end() || placed[found->second]) continue;
    placed[found->second] = true;
    order.push_back(found->second);
  }
  if (order.size() != tunnels.size()) return std::nullopt;
  return order;
}

// Where each tunnel of the ordered list comes from in `tunnels`; `collated`
// (if given) is told whether the titles were compared.
std::vector<std::size_t> orderOf(const std::vector<Proto::TunnelState>& tunnels,
                                 const std::optional<std::vector<std::string>>& manual, const QCollator& collator,
                                 bool* collated = nullptr) {
  if (manual) {
    if (auto named = namedOrder(tunnels, *manual)) {
      if (collated) *collated = false;
      return std::move(*named);
    }
  }
  if (collated) *collated = true;
  std::vector<Key> purchased, own;
  for (std::size_t i = 0; i < tunnels.size(); ++i) {
    (tunnels[i].issued ? purchased : own).push_back(keyOf(tunnels[i], i));
  }
  const auto before = [&collator](const Key& a, const Key& b) {
    const int order = collator.compare(a.title, b.title);
    if (order != 0) return order < 0;
    // UTF-8 bytes compare in code point order.
    return a.name < b.name;
  };
  std::stable_sort(purchased.begin(), purchased.end(), before);
  std::stable_sort(own.begin(), own.end(), before);

  std::vector<std::size_t> order;
  order.reserve(tunnels.size());
  for (const Key& key : purchased) order.push_back(key.at);
  for (const Key& key : own) order.push_back(key.at);

  if (manual) {
    std::unordered_map<std::string_view, std::size_t> firstNamed;
    for (std::size_t at : order) firstNamed.try_emplace(tunnels[at].name, at);
    std::vector<std::size_t> arranged;
    arranged.reserve(order.size());
    std::vector<bool> placed(tunnels.size(), false);
    for (const std::string& name : *manual) {
      const auto found = firstNamed.find(name);
      // A name listed twice by hand still places its tunnel only once.
      if (found == firstNamed.end() || placed[found->second]) continue;
      arranged.push_back(found->second);
      placed[found->second] = true;
    }
    const std::unordered_set<std::string_view> named(manual->begin(), manual->end());
    for (std::size_t at : order) {
      if (!placed[at] && !named.contains(tunnels[at].name)) arranged.push_back(at);
    }
    order = std::move(arranged);
  }
  return order;
}

std::vector<Proto::TunnelState> taken(std::vector<Proto::TunnelState> tunnels, const std::vector<std::size_t>& order) {
  std::vector<Proto::TunnelState> out;
  out.reserve(order.size());
  for (std::size_t at : order) out.push_back(std::move(tunnels[at]));
  return out;
}

}  // namespace

std::vector<Proto::TunnelState> ordered(std::vector<Proto::TunnelState> tunnels,
                                        const std::optional<std::vector<std::string>>& manual,
                                        const QCollator& collator) {
  const std::vector<std::size_t> order = orderOf(tunnels, manual, collator);
  return taken(std::move(tunnels), order);
}

std::vector<Proto::TunnelState> Ordering::operator()(std::vector<Proto::TunnelState> tunnels,
                                                     const std::optional<std::vector<std::string>>& manual) {
  places(tunnels, manual);
  return taken(std::move(tunnels), order);
}

const std::vector<std::size_t>& Ordering::places(const std::vector<Proto::TunnelState>& tunnels,
                                                 const std::optional<std::vector<std::string>>& manual) {
  std::vector<Seen> now;
  now.reserve(tunnels.size());
  for (const Proto::TunnelState& tunnel : tunnels)
    now.push_back({tunnel.title(), tunnel.name, tunnel.issued.has_value()});
  if (now != seen || manual != seenManual) {
    bool titles = false;
    order = orderOf(tunnels, manual, collator, &titles);
    seen = std::move(now);
    seenManual = manual;
    ++sorted;
    if (titles) ++collated;
  }
  return order;
}

}  // namespace Tunnel
