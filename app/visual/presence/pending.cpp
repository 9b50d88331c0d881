#include "presence/pending.hpp"

#include <utility>
#include <vector>

namespace Presence {

Pending::Watch::Watch(Watch&& other) noexcept
    : observers(std::exchange(other.observers, {})), token(other.token) {}

Pending::Watch& Pending::Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    if (auto held = observers.lock()) held->erase(token);
    observers = std::exchange(other.observers, {});
    token = other.token;
  }
  return *this;
}

Pending::Watch::~Watch() {
  if (auto held = observers.lock()) held->erase(token);
}

Pending::Pending(seams::Scheduler scheduler) : scheduler(std::move(scheduler)) {}

Pending::~Pending() {
  invalidated = nullptr;
  *self = nullptr;
}

Pending::Watch Pending::watch(std::function<void()> changed) {
  observers->emplace(nextObserver, std::move(changed));
  return Watch(observers, nextObserver++);
}

std::shared_ptr<Context> Pending::ask(std::string reason, bool biometric,
                                      std::function<void(std::shared_ptr<Context>)> evaluate) {
  if (current) {
    current->context->invalidated = true;
    auto old = current->context;
    waiting.reset();
    current.reset();
    if (invalidated) invalidated(old);
  }
  auto context = std::make_shared<Context>();
  current = Asking{context, biometric, std::move(reason), false};
  attachedNow = false;
  evaluating = std::move(evaluate);
  wait(false);
  notify();
  return context;
}

void Pending::attached(const std::shared_ptr<Context>& context) {
  if (!current || current->context != context || attachedNow) return;
  attachedNow = true;
  if (!waiting) return;  // already evaluating
  waiting.reset();
  evaluateNow();
}

void Pending::detached(const std::shared_ptr<Context>& context) {
  if (!current || current->context != context) return;
  context->invalidated = true;
  waiting.reset();
  evaluating = nullptr;
  current.reset();
  if (invalidated) invalidated(context);
  notify();
}

void Pending::clear() {
  waiting.reset();
  evaluating = nullptr;
  if (!current) return;
  current.reset();
  notify();
}

void Pending::wait(bool second) {
  const unsigned long mine = ++serial;
  waiting = mine;
  // The scheduler cannot cancel: a wait that was ended or replaced finds
  // another serial, and one that outlives the holder finds it gone.
  scheduler(seams::Seconds(slotWait), [weak = std::weak_ptr<Pending*>(self), mine, second] {
    auto held = weak.lock();
    if (!held || !*held) return;
    Pending& pending = **held;
    if (pending.waiting != mine) return;
    pending.slotWaitEnded(second);
  });
}

void Pending::slotWaitEnded(bool second) {
  waiting.reset();
  if (!current) return;
  if (second) return evaluateNow();
  current->unslotted = true;
  wait(true);
  notify();
}

void Pending::evaluateNow() {
  auto evaluate = std::move(evaluating);
  evaluating = nullptr;
  if (evaluate && current) evaluate(current->context);
}

void Pending::notify() {
  // An observer may drop its own watch, or another's, while being told.
  std::vector<std::function<void()>> told;
  for (const auto& [token, observer] : *observers) told.push_back(observer);
  for (const auto& observer : told) observer();
}

}  // namespace Presence
