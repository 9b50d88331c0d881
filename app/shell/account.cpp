/*
 * Keeps the purchased tunnels not yet switched on and each tunnel's privacy, both stored in
 * `Defaults` under the class's keys, and tells registered observers after either changes. The
 * fresh ids are read once at construction; the privacy store writes itself back through the writer
 * it is given.
 */
#include "shell/account.hpp"

#include <algorithm>

#include "unicode/unicode.hpp"

void Plane::answer(const std::vector<Proto::TunnelState>&) {
  ++answered;
  if (keys_.accounts().empty()) return;
}

std::string Synced::words() const {
  switch (kind) {
    case Kind::syncing:
      return "Syncing purchased tunnels\u2026";
    case Kind::nothingNew:
      return "No new tunnels.";
    case Kind::arrived:
      // A count of 3 gives "3 tunnels arrived."; only exactly 1 takes the singular.
      return count == 1 ? std::string("1 tunnel arrived.") : std::to_string(count) + " tunnels arrived.";
    case Kind::failed:
      return "Request failed, try again later.";
  }
  // Reached only for a value outside the enum's four kinds.
  return {};
}

namespace {

std::optional<std::string> storedPrivacy(const Defaults& defaults) {
  const auto data = defaults.bytes(Plane::privacyKey);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

}  // namespace

Plane::Plane(Keys& keys, Defaults& defaults)
    : keys_(keys),
      defaults_(defaults),
      privacy_(storedPrivacy(defaults), [&defaults](const std::string& object) {
        defaults.setBytes(privacyKey, Defaults::Bytes(object.begin(), object.end()));
      }) {
  for (const std::string& id : defaults_.texts(freshKey).value_or(std::vector<std::string>{})) {
    // Lower-cased so `seen` matches an id in any case.
    fresh_.insert(unicode::lower(id));
  }
}

void Plane::sync() { ++syncs; }

void Plane::seen(const std::string& id) {
  // An id that was not fresh writes nothing and tells no one.
  if (fresh_.erase(unicode::lower(id)) == 0) return;
  defaults_.setTexts(freshKey, std::vector<std::string>(fresh_.begin(), fresh_.end()));
  tell();
}

PrivacyState Plane::privacy(const std::string& id) const { return privacy_.privacy(id); }

void Plane::keepPrivacy(const std::string& id, const PrivacyState& state) {
  privacy_.keep(id, state);
  tell();
}

std::size_t Plane::observe(std::function<void()> observer) {
  observers_.emplace(nextObserver_, std::move(observer));
  return nextObserver_++;
}

void Plane::unobserve(std::size_t token) { observers_.erase(token); }

void Plane::tell() {
  std::vector<std::function<void()>> told;
  // Copied first, so an observer that observes or unobserves while being told does not disturb the
  // walk.
  for (const auto& [token, observer] : observers_) told.push_back(observer);
  for (const auto& observer : told) observer();
}
