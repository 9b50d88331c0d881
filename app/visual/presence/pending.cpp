/*
 * Runs a request's life: ask publishes it and starts a first 0.25 s slot wait. An attach ends that
 * wait and evaluates at once; otherwise the first wait's end marks the request unslotted, and the
 * end of a second wait evaluates it. Waits are matched by serial, so replacing, detaching or
 * clearing only has to reset `waiting`.
 */
#include "presence/pending.hpp"

#include "observers/weakly.hpp"

#include <utility>

namespace Presence {

Pending::Pending(seams::Timeline* timeline) : timeline(timeline) {}

Pending::~Pending() {
  // Dropped first so nothing is reported while the holder goes; ending `alive` then makes any
  // queued wait do nothing.
  invalidated = nullptr;
  alive.end();
}

std::shared_ptr<Context> Pending::ask(std::string reason, bool biometric,
                                      std::function<void(std::shared_ptr<Context>)> evaluate) {
  if (current) {
    current->context->invalidated = true;
    auto old = current->context;
    waiting.reset();
    current.reset();
    // The old context is reported only after the state is cleared, so the callback finds no
    // request pending.
    if (invalidated) invalidated(old);
  }
  auto context = std::make_shared<Context>();
  current = Asking{context, biometric, std::move(reason), false};
  attachedNow = false;
  evaluating = std::move(evaluate);
  wait(false);
  observers.tell();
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
  observers.tell();
}

void Pending::clear() {
  waiting.reset();
  evaluating = nullptr;
  // Unlike detached, this marks no context invalidated and calls no `invalidated`; observers hear
  // of it only if a request was pending.
  if (!current) return;
  current.reset();
  observers.tell();
}

void Pending::wait(bool second) {
  const unsigned long mine = ++serial;
  waiting = mine;
  // The wait keeps no ticket: a wait that was ended or replaced finds
  // another serial, and one that outlives the holder finds it gone.
  timeline->later(seams::Seconds(slotWait), weakly(alive, [this, mine, second] {
                    if (waiting == mine) slotWaitEnded(second);
                  }));
}

void Pending::slotWaitEnded(bool second) {
  waiting.reset();
  if (!current) return;
  if (second) return evaluateNow();
  current->unslotted = true;
  wait(true);
  observers.tell();
}

void Pending::evaluateNow() {
  // Moved out so the evaluation runs at most once, even if both an attach and the end of a wait
  // reach here.
  auto evaluate = std::move(evaluating);
  evaluating = nullptr;
  if (evaluate && current) evaluate(current->context);
}

}  // namespace Presence
