#pragma once
// The paths the test control plane answers. The download names are the
// ones the app asks for; whoever changes them changes them here.

#include <string_view>

namespace plane::routes {

inline constexpr std::string_view challenge = "/api/auth/challenge";
inline constexpr std::string_view answer = "/api/auth/answer";
inline constexpr std::string_view tunnels = "/api/tunnels";
inline constexpr std::string_view issue = "/api/issue";
inline constexpr std::string_view manifest = "/download/Bramblecot.json";
inline constexpr std::string_view image = "/download/Bramblecot.dmg";

}  // namespace plane::routes
