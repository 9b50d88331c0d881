/*
 * Keeps two registers for moving(): Underway tokens keyed by serial id, and the timers of motions
 * that step on their own. An Underway registers itself when made with a mover and unregisters on
 * reset or destruction. after wraps a timeline step so that its Underway ends when the step fires
 * or when its ticket is cancelled or dropped.
 */
#include "visual/rest.hpp"

#include <QTimer>

#include <algorithm>
#include <map>

namespace Rest {

namespace {

struct Held {
  QPointer<const QObject> mover;
  const char* what;
};

struct Frames {
  QPointer<const QTimer> timer;
  QPointer<const QObject> mover;
};

// The registers live for the run: a motion may end as the app goes down.
std::map<std::uint64_t, Held>& held() {
  static auto* all = new std::map<std::uint64_t, Held>();
  return *all;
}

std::vector<Frames>& frames() {
  static auto* all = new std::vector<Frames>();
  return *all;
}

// Ids start at 1, so 0 marks an Underway that holds no registration.
std::uint64_t serial = 0;

// A step that fires once: under way from its setting until it fires or is
// let go.
class StepTicket final : public seams::Ticket {
 public:
  explicit StepTicket(std::shared_ptr<Underway> underway) : underway(std::move(underway)) {}
  // Qualified so the destructor runs this class's cancel: dropping the ticket ends both the step
  // and its registration.
  ~StepTicket() override { StepTicket::cancel(); }
  void set(std::unique_ptr<seams::Ticket> ticket) { inner = std::move(ticket); }
  void cancel() override {
    if (inner) inner->cancel();
    underway->reset();
  }

 private:
  std::shared_ptr<Underway> underway;
  std::unique_ptr<seams::Ticket> inner;
};

}  // namespace

Underway::Underway(const QObject* mover, const char* what) : id(++serial) {
  held().emplace(id, Held{QPointer<const QObject>(mover), what});
}

Underway& Underway::operator=(Underway&& other) noexcept {
  if (this != &other) {
    // The target's own registration ends before it takes the other's id, and the other is left
    // empty.
    reset();
    id = std::exchange(other.id, 0);
  }
  return *this;
}

void Underway::reset() {
  if (id != 0) held().erase(std::exchange(id, 0));
}

void framesOf(const QTimer* timer, const QObject* mover) {
  // Entries whose timer has been destroyed are pruned at each registration, so dead timers do not
  // pile up.
  std::erase_if(frames(), [](const Frames& each) { return !each.timer; });
  frames().push_back({QPointer<const QTimer>(timer), QPointer<const QObject>(mover)});
}

std::unique_ptr<seams::Ticket> after(seams::Timeline& timeline, double seconds, const QObject* mover, seams::Job fire,
                                     const char* what) {
  auto underway = std::make_shared<Underway>(mover, what);
  auto ticket = std::make_unique<StepTicket>(underway);
  // The step reaches the Underway only weakly, since the ticket owns it; the registration ends
  // before `fire` runs.
  ticket->set(timeline.after(seconds, [weak = std::weak_ptr<Underway>(underway), fire = std::move(fire)] {
    if (const auto live = weak.lock()) live->reset();
    fire();
  }));
  return ticket;
}

std::vector<Moving> moving() {
  std::vector<Moving> found;
  for (const auto& [id, each] : held()) found.push_back({each.mover, each.what});
  // A timer counts only while it still exists and is active. These entries carry no `what`.
  for (const Frames& each : frames())
    if (each.timer && each.timer->isActive()) found.push_back({each.mover, nullptr});
  return found;
}

}  // namespace Rest
