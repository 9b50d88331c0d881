#pragma once
// The words of the presence prompt, over the pending request that the
// account store holds (presence/pending.hpp).

#include "presence/pending.hpp"
#include "visual/animation.hpp"

#include <QString>

#include <optional>

namespace Presence {

// The prompt's one line for an action named by `toward` ("show the code"):
// "Touch ID to …." while a biometric request is pending, otherwise
// "Confirm it’s you to …." (typographic apostrophe).
QString line(const std::optional<Asking>& asking, const QString& toward);

}  // namespace Presence
