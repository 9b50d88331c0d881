#include "link/wifi.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "unicode/unicode.hpp"

WiFi::WiFi(std::unique_ptr<Platform> platform, seams::Clock clock, seams::Executor executor)
    : platform_(std::move(platform)), clock_(std::move(clock)), cache_(std::make_shared<Cache>()) {
  std::weak_ptr<Cache> weak = cache_;
  platform_->watchPath([weak, executor = std::move(executor)] {
    executor([weak] {
      if (auto cache = weak.lock()) cache->held.reset();
    });
  });
}

WiFi::~WiFi() {
  // Stops the path watcher before the cache it points at goes away.
  platform_.reset();
}

std::expected<std::string, WiFi::Blocked> WiFi::read() {
  if (!platform_->locationServicesEnabled()) return std::unexpected(Blocked::servicesOff);
  switch (platform_->authorizationStatus()) {
    case Authorization::restricted:
    case Authorization::denied:
      return std::unexpected(Blocked::denied);
    case Authorization::notDetermined:
      if (!asked_) {
        asked_ = true;
        platform_->requestWhenInUseAuthorization();
      }
      return std::unexpected(Blocked::undecided);
    case Authorization::authorized:
      break;
  }
  auto ssid = platform_->interfaceSsid();
  if (ssid && !ssid->empty()) return std::move(*ssid);
  return std::unexpected(Blocked::notWireless);
}

std::optional<std::string> WiFi::name() {
  const seams::Instant now = clock_();
  if (cache_->held) {
    const double age = std::chrono::duration<double>(now - cache_->held->at).count();
    // A reading from "the future" (the clock was set back) stays fresh until
    // the clock is 15 s past it.
    if (age < cacheSecs) return cache_->held->name;
  }
  auto reading = read();
  std::optional<std::string> name = reading ? std::optional(std::move(*reading)) : std::nullopt;
  cache_->held = Held{name, now};
  return name;
}

std::vector<std::string> WiFi::knownNetworks() {
  auto profiles = platform_->networkProfiles();
  if (!profiles) return {};
  std::vector<std::string> names;
  for (auto& profile : *profiles) {
    if (profile && !profile->empty()) names.push_back(std::move(*profile));
  }
  return sortedUnique(std::move(names));
}

std::vector<std::string> WiFi::sortedUnique(std::vector<std::string> names) {
  // UTF-8 bytes compare like the code points they encode, so plain string
  // comparison of the composed forms is code-point order. A name that is
  // not valid UTF-8 is compared by its bytes.
  struct Keyed {
    std::string name;
    std::string lower;     // full lower-case mapping, composed
    std::string composed;  // the name, composed
  };
  std::vector<Keyed> keyed;
  keyed.reserve(names.size());
  for (auto& name : names) {
    std::string composed = unicode::nfc(name).value_or(name);
    std::string lower = unicode::lower_full(composed);
    lower = unicode::nfc(lower).value_or(lower);
    keyed.push_back({std::move(name), std::move(lower), std::move(composed)});
  }
  std::ranges::stable_sort(keyed, [](const Keyed& a, const Keyed& b) {
    if (a.lower != b.lower) return a.lower < b.lower;
    return a.composed < b.composed;
  });
  std::vector<std::string> kept;
  const std::string* last = nullptr;
  for (auto& entry : keyed) {
    if (last && *last == entry.composed) continue;
    last = &entry.composed;
    kept.push_back(entry.name);
  }
  return kept;
}
