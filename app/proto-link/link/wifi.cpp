#include "link/wifi.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "unicode/unicode.hpp"

WiFi::WiFi(std::unique_ptr<Platform> platform, const seams::Timeline& timeline, seams::Executor executor)
    : platform_(std::move(platform)),
      timeline_(timeline),
      executor_(std::move(executor)),
      cache_(std::make_shared<Cache>()) {
  std::weak_ptr<Cache> weak = cache_;
  watching_ = platform_->watchPath([weak, executor = executor_] {
    executor([weak] {
      // The last known name stays in use until a fresh reading replaces it.
      if (auto cache = weak.lock()) {
        cache->stale = true;
        cache->knownStale = true;
      }
    });
  });
}

WiFi::~WiFi() {
  loop_.underLock([](WorkerLoop::Queue& queue) { queue.stop(); });
  loop_.join();
  // Stops the path watcher before the cache it points at goes away.
  platform_.reset();
}

std::optional<std::string> WiFi::read() {
  auto ssid = platform_->interfaceSsid();
  if (ssid && !ssid->empty()) return ssid;
  return std::nullopt;
}

std::optional<std::string> WiFi::name() {
  const seams::Instant now = timeline_.wall();
  Cache& cache = *cache_;
  bool due = !cache.held || cache.stale;
  if (cache.held) {
    // A reading from "the future" (the clock was set back) stays fresh until
    // the clock is 15 s past it.
    const double age = std::chrono::duration<double>(now - cache.held->at).count();
    if (age >= cacheSecs) due = true;
  }
  if (due && !cache.reading) startReading(now);
  return cache.held ? cache.held->name : std::nullopt;
}

void WiFi::startReading(seams::Instant at) {
  cache_->reading = true;
  cache_->stale = false;
  loop_.submit([this, weak = std::weak_ptr<Cache>(cache_), at] {
    auto name = read();
    executor_([weak, name = std::move(name), at] {
      auto cache = weak.lock();
      if (!cache) return;
      cache->reading = false;
      // A path change that came while this reading was under way has already
      // marked the cache stale, so the next poll reads again.
      cache->held = Held{name, at};
      for (const auto& then : std::exchange(cache->firstWaiting, {})) then();
    });
  });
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

void WiFi::afterFirstReading(std::function<void()> then) {
  if (cache_->held) {
    executor_([weak = std::weak_ptr<Cache>(cache_), then = std::move(then)] {
      if (weak.lock()) then();
    });
    return;
  }
  cache_->firstWaiting.push_back(std::move(then));
  if (!cache_->reading) startReading(timeline_.wall());
}

void WiFi::knownNetworks(KnownAnswer answer) {
  Cache& cache = *cache_;
  if (!cache.knownWaiting.empty()) {
    cache.knownWaiting.push_back(std::move(answer));
    return;
  }
  const seams::Instant now = timeline_.wall();
  if (knownHolds(now)) {
    executor_([weak = std::weak_ptr<Cache>(cache_), names = cache.known->names, answer = std::move(answer)] {
      if (weak.lock()) answer(names);
    });
    return;
  }
  cache.knownWaiting.push_back(std::move(answer));
  cache.knownStale = false;
  loop_.submit([this, weak = std::weak_ptr<Cache>(cache_), now] {
    auto names = knownNetworks();
    executor_([weak, names = std::move(names), now] {
      auto cache = weak.lock();
      if (!cache) return;
      cache->known = Known{names, now};
      // A path change while this list was read has marked it stale already.
      for (const KnownAnswer& told : std::exchange(cache->knownWaiting, {})) told(names);
    });
  });
}

bool WiFi::knownHolds(seams::Instant now) const {
  const Cache& cache = *cache_;
  if (!cache.known || cache.knownStale) return false;
  return watching_ || std::chrono::duration<double>(now - cache.known->at).count() < knownSecs;
}

bool WiFi::knownMayHaveChanged() const { return !knownHolds(timeline_.wall()); }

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
