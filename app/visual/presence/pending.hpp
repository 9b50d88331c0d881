#pragma once
// The pending presence request (the user confirming it is them before an
// account key is read) as the prompt views read it, and the slot wait that
// decides whether the fallback card shows: a prompt view on screen takes
// the request by attaching its context; when none has within 0.25 s, the
// request turns "unslotted" and the card shows it instead. Plain C++ on the
// main thread, so the account store owns it and the views only watch it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "observers/observers.hpp"
#include "observers/lifetime.hpp"
#include "seams/seams.hpp"
#include "seams/timeline.hpp"

namespace Presence {

// One evaluation of the presence check. Identity is the object's address:
// a new request has a new context.
struct Context {
  bool invalidated = false;
};

struct Asking {
  std::shared_ptr<Context> context;
  // The check can use a biometric sensor (never on this platform).
  bool biometric = false;
  // A phrase that can follow "Confirm it’s you to ", as UTF-8.
  std::string reason;
  // No prompt view attached itself in time.
  bool unslotted = false;
};

// Holds the pending request and runs the waits around it.
class Pending {
 public:
  static constexpr double slotWait = 0.25;  // seconds a prompt view has to attach

  // Keeps one observer registered for as long as it lives; safe to drop
  // after the request holder is gone.
  using Watch = Observers<>::Watch;

  // `timeline` runs the slot waits on this thread; it is needed once a
  // request is asked (none: nothing may be asked).
  explicit Pending(seams::Timeline* timeline);
  ~Pending();
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  const std::optional<Asking>& asking() const { return current; }

  // `changed` runs after every store to `asking`.
  [[nodiscard]] Watch watch(std::function<void()> changed) { return observers.watch(std::move(changed)); }

  // Publishes a request for a fresh context and starts the slot wait:
  // up to 0.25 s for a view to attach; if none did, `unslotted` turns true
  // and up to 0.25 s more pass. Then `evaluate` runs with the context.
  // A request still pending is replaced (its context invalidated).
  std::shared_ptr<Context> ask(std::string reason, bool biometric,
                               std::function<void(std::shared_ptr<Context>)> evaluate);

  // A prompt view showing the request's context: the wait ends at once.
  // Any other context is ignored.
  void attached(const std::shared_ptr<Context>& context);
  // The view showing the context went away: the pending check is
  // invalidated and the request cleared. Any other context is ignored.
  void detached(const std::shared_ptr<Context>& context);
  // The check ended, however it ended.
  void clear();

  // Called with a context that was invalidated while its check was pending
  // (replaced or detached), whether or not its evaluation had started.
  std::function<void(std::shared_ptr<Context>)> invalidated;

 private:
  void wait(bool second);
  void slotWaitEnded(bool second);
  void evaluateNow();

  seams::Timeline* const timeline;
  std::optional<Asking> current;
  bool attachedNow = false;
  // The slot wait now running, by serial; none while evaluating or idle.
  std::optional<unsigned long> waiting;
  unsigned long serial = 0;
  std::function<void(std::shared_ptr<Context>)> evaluating;
  Observers<> observers;
  // Slot waits that end after the holder went find this gone.
  Lifetime alive;
};

}  // namespace Presence
