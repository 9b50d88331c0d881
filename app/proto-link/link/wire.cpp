/*
 * Wraps the protocol's coding for the link. encode writes a request line; when a text is not valid
 * UTF-8, it builds the error from a redacted copy so no secret reaches it. decode turns a reader
 * Failure into its described words, and redacted replaces secrets according to the request kind.
 */
#include "link/wire.hpp"

#include <type_traits>
#include <utility>

namespace wire {

Proto::Request redacted(Proto::Request request) {
  const Proto::Secret hidden{std::string(Proto::Secret::redacted)};
  std::visit(
      [&](auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, Proto::Requests::AddTunnel>) {
          r.config = hidden;
          // An absent remote stays absent, so the redacted request still encodes null there.
          if (r.remote) r.remote = hidden;
        } else if constexpr (std::is_same_v<R, Proto::Requests::WriteConfig> ||
                             std::is_same_v<R, Proto::Requests::WriteRemoteConfig> ||
                             std::is_same_v<R, Proto::Requests::InstallIssued>) {
          r.config = hidden;
        } else if constexpr (std::is_same_v<R, Proto::Requests::WriteHooks>) {
          r.hooks = hidden;
        }
      },
      static_cast<Proto::Request::variant&>(request));
  return request;
}

std::expected<std::string, std::string> encode(const Proto::Request& request) {
  auto encoded = Proto::encodeRequest(request);
  if (encoded) return std::move(*encoded);
  // The failure's own words may quote the offending text, which can be a
  // secret, so the rendering is built from the redacted request instead.
  if (auto shown = Proto::encodeRequest(redacted(request))) {
    // Reached only when the redacted copy encodes, so the invalid text was one of the secrets.
    return std::unexpected(*shown + " (a secret in it is not valid UTF-8)");
  }
  // A non-secret text is invalid as well, so only the command's name is shown.
  return std::unexpected(std::string(request.wireName()) + " request (a text in it is not valid UTF-8)");
}

std::expected<Proto::Response, std::string> decode(std::string& line, std::size_t tunnelsNear,
                                                   std::vector<Proto::TunnelState> reuse) {
  auto decoded = Proto::decodeResponse(line, tunnelsNear, std::move(reuse));
  // describe adds " (at `path`)" when the app reader knew the key path.
  if (!decoded) return std::unexpected(decoded.error().describe());
  return std::move(*decoded);
}

Proto::Request setSsid(std::optional<std::string> ssid) { return Proto::Requests::SetSsid{std::move(ssid)}; }
Proto::Request standDown(bool down) { return Proto::Requests::StandDown{down}; }

}  // namespace wire
