#include "presence.hpp"

namespace Presence {

QString line(const std::optional<Asking>& asking, const QString& toward) {
  if (asking && asking->biometric) return QStringLiteral("Touch ID to ") + toward + u'.';
  return QStringLiteral("Confirm it\u2019s you to ") + toward + u'.';
}

}  // namespace Presence
