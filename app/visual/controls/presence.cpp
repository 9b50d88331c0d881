#include "presence.hpp"

#include <memory>
#include <vector>

namespace Presence {

QString line(const std::optional<Asking>& asking, const QString& toward) {
  if (asking && asking->biometric) return QStringLiteral("Touch ID to ") + toward + u'.';
  return QStringLiteral("Confirm it\u2019s you to ") + toward + u'.';
}

seams::Scheduler scheduledOn(Motion::Timeline& timeline) {
  // A dropped ticket would cancel its wait, so every ticket is kept for as
  // long as the scheduler is.
  auto tickets = std::make_shared<std::vector<std::unique_ptr<Motion::Ticket>>>();
  return [&timeline, tickets](seams::Seconds delay, seams::Job job) {
    tickets->push_back(timeline.after(delay.count(), std::move(job)));
  };
}

}  // namespace Presence
