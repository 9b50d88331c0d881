#pragma once
// The link's use of the protocol's coding: the request line, the reply line,
// and the two requests the link makes on its own.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "proto/envelope.hpp"

namespace wire {

// The request as one JSON line without its line feed, or, when it cannot be
// encoded, a plain-text rendering of it for the "could not encode " words.
// The rendering shows every secret (config and hooks texts) as "<redacted>".
std::expected<std::string, std::string> encode(const Proto::Request& request);

// The reply, or the reader's description of what was wrong with the line.
// A status reply is read where it lies, padding and all (see
// Proto::decodeResponse), with room for `tunnelsNear` tunnels, its tunnels
// read into the records of `reuse`.
std::expected<Proto::Response, std::string> decode(std::string& line, std::size_t tunnelsNear = 0,
                                                   std::vector<Proto::TunnelState> reuse = {});

// The same request with every secret it carries replaced by "<redacted>".
Proto::Request redacted(Proto::Request request);

Proto::Request setSsid(std::optional<std::string> ssid);
Proto::Request standDown(bool down);

}  // namespace wire
