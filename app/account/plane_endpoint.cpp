/*
 * Picks where the control plane is and which trust file vouches for it. Outside harness mode the
 * built-in origin and the system trust store are always returned. In harness mode the two settings
 * may replace them, after the origin's trailing slashes are trimmed and its scheme is checked
 * without regard to case.
 */
#include "account/plane_endpoint.hpp"

#include <algorithm>
#include <cctype>

bool PlaneEndpoint::https(std::string_view origin) {
  constexpr std::string_view scheme = "https://";
  return origin.size() >= scheme.size() &&
         std::equal(scheme.begin(), scheme.end(), origin.begin(),
                    [](char want, char got) { return want == std::tolower(static_cast<unsigned char>(got)); });
}

PlaneEndpoint PlaneEndpoint::chosen(bool harness, const Setting& setting,
                                    const std::function<void(std::string_view)>& say) {
  PlaneEndpoint endpoint{std::string(builtInPlaneOrigin), std::nullopt};
  if (!harness) return endpoint;
  if (std::optional<std::string> origin = setting(planeOriginKey)) {
    while (!origin->empty() && origin->back() == '/') origin->pop_back();
    if (!origin->empty() && !https(*origin)) {
      // Not the built-in origin either: a stand-in's account must not
      // reach the real plane.
      endpoint.origin.clear();
      if (say) say(notHttps);
    } else if (!origin->empty()) {
      endpoint.origin = std::move(*origin);
    }
  }
  // Trust is read whether or not an origin was set. An empty path counts as absent, so the system
  // trust store stays.
  if (std::optional<std::string> trust = setting(planeTrustKey); trust && !trust->empty())
    endpoint.trust = std::move(*trust);
  return endpoint;
}
