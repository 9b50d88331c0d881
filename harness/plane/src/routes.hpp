#pragma once
// The paths the test control plane answers. The download names are the
// app's own, so the two cannot drift apart.

#include <string_view>

#include "settings-update/update_names.hpp"

namespace plane::routes {

inline constexpr std::string_view challenge = "/api/auth/challenge";
inline constexpr std::string_view answer = "/api/auth/answer";
inline constexpr std::string_view tunnels = "/api/tunnels";
inline constexpr std::string_view issue = "/api/issue";
inline constexpr std::string_view manifest = update_names::manifestPath;
inline constexpr std::string_view image = update_names::imagePath;

}  // namespace plane::routes
