#pragma once
// Leave to post notifications, asked of the desktop's notification server
// on `bus`: a server that answers grants it; none there does not; any other
// failure also says that the asking failed. The answer comes later, on the
// thread of `bus`'s event loop, and only writes lines to `errors`.

#include <QDBusConnection>

#include <functional>
#include <string_view>

namespace NotifyPermission {

inline constexpr const char* notAllowed = "bramblecot (port): notifications are not allowed\n";
inline constexpr const char* askingFailed = "bramblecot (port): asking to notify failed\n";

// `answered` runs once the answer has been dealt with.
void ask(const QDBusConnection& bus, std::function<void(std::string_view line)> errors,
         std::function<void()> answered = {});

}  // namespace NotifyPermission
