#pragma once
// Where the control plane offers this platform's update, and the name the
// saved image takes. One origin serves every platform, so the names carry
// the platform: an image for another system is never offered here. The
// control-plane test server includes this header to serve the same paths.

#include <string_view>

namespace update_names {

inline constexpr std::string_view manifestPath = "/download/Bramblecot-linux.json";
inline constexpr std::string_view imagePath = "/download/Bramblecot-linux.tar.gz";
// The saved image: prefix, the manifest's version, suffix.
inline constexpr std::string_view savedPrefix = "Bramblecot-";
inline constexpr std::string_view savedSuffix = ".tar.gz";

}  // namespace update_names
