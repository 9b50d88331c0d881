#pragma once
// The pending presence request (the user confirming it is them before an
// account key is read) as the prompt views read it, and the slot wait that
// decides whether the fallback card shows: a prompt view on screen takes
// the request by attaching its context; when none has within 0.25 s, the
// request turns "unslotted" and the card shows it instead.

#include "visual/animation.hpp"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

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
  // A phrase that can follow "Confirm it’s you to ".
  QString reason;
  // No prompt view attached itself in time.
  bool unslotted = false;
};

// The prompt's one line for an action named by `toward` ("show the code"):
// "Touch ID to …." while a biometric request is pending, otherwise
// "Confirm it’s you to …." (typographic apostrophe).
QString line(const std::optional<Asking>& asking, const QString& toward);

// Holds the pending request and runs the waits around it. Views listen to
// `changed`.
class Pending : public QObject {
  Q_OBJECT

 public:
  static constexpr double slotWait = 0.25;  // seconds a prompt view has to attach

  explicit Pending(Motion::Timeline& timeline, QObject* parent = nullptr);
  ~Pending();
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  const std::optional<Asking>& asking() const { return current; }

  // Publishes a request for a fresh context and starts the slot wait:
  // up to 0.25 s for a view to attach; if none did, `unslotted` turns true
  // and up to 0.25 s more pass. Then `evaluate` runs with the context.
  // A request still pending is replaced (its context invalidated).
  std::shared_ptr<Context> ask(const QString& reason, bool biometric,
                               std::function<void(std::shared_ptr<Context>)> evaluate);

  // A prompt view showing the request's context: the wait ends at once.
  // Any other context is ignored.
  void attached(const std::shared_ptr<Context>& context);
  // The view showing the context went away: the pending check is
  // invalidated and the request cleared. Any other context is ignored.
  void detached(const std::shared_ptr<Context>& context);
  // The check ended, however it ended.
  void clear();

  // Called with a context that was invalidated while its check was pending.
  std::function<void(std::shared_ptr<Context>)> invalidated;

 signals:
  // `asking` changed.
  void changed();

 private:
  void slotWaitEnded(bool second);
  void evaluateNow();
  void notify();

  Motion::Timeline& timeline;
  std::optional<Asking> current;
  bool attachedNow = false;
  std::unique_ptr<Motion::Ticket> waiting;
  std::function<void(std::shared_ptr<Context>)> evaluating;
};

}  // namespace Presence
