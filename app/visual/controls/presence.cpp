#include "presence.hpp"

namespace Presence {

QString line(const std::optional<Asking>& asking, const QString& toward) {
  if (asking && asking->biometric) return QStringLiteral("Touch ID to ") + toward + u'.';
  return QStringLiteral("Confirm it\u2019s you to ") + toward + u'.';
}

Pending::Pending(Motion::Timeline& timeline, QObject* parent)
    : QObject(parent), timeline(timeline) {}

Pending::~Pending() {
  invalidated = nullptr;
  waiting.reset();
}

std::shared_ptr<Context> Pending::ask(const QString& reason, bool biometric,
                                      std::function<void(std::shared_ptr<Context>)> evaluate) {
  if (current) {
    current->context->invalidated = true;
    auto old = current->context;
    waiting.reset();
    current.reset();
    if (invalidated) invalidated(old);
  }
  auto context = std::make_shared<Context>();
  current = Asking{context, biometric, reason, false};
  attachedNow = false;
  evaluating = std::move(evaluate);
  waiting = timeline.after(slotWait, [this] { slotWaitEnded(false); });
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

void Pending::slotWaitEnded(bool second) {
  waiting.reset();
  if (!current) return;
  if (second) return evaluateNow();
  current->unslotted = true;
  waiting = timeline.after(slotWait, [this] { slotWaitEnded(true); });
  notify();
}

void Pending::evaluateNow() {
  auto evaluate = std::move(evaluating);
  evaluating = nullptr;
  if (evaluate && current) evaluate(current->context);
}

void Pending::notify() { emit changed(); }

}  // namespace Presence
