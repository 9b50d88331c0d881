#include "account/plane_endpoint.hpp"

PlaneEndpoint PlaneEndpoint::chosen(bool harness, const Setting& setting) {
  PlaneEndpoint endpoint{std::string(builtInPlaneOrigin), std::nullopt};
  if (!harness) return endpoint;
  if (std::optional<std::string> origin = setting(planeOriginKey)) {
    while (!origin->empty() && origin->back() == '/') origin->pop_back();
    if (!origin->empty()) endpoint.origin = std::move(*origin);
  }
  if (std::optional<std::string> trust = setting(planeTrustKey); trust && !trust->empty())
    endpoint.trust = std::move(*trust);
  return endpoint;
}
