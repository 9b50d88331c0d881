// The app's reply reader takes whatever the daemon's socket sends. A reply
// it reads must write, and what it writes must read back and write again to
// the same text. When the tool's reader takes the same line too, both must
// have understood it alike, but for what the app keeps of a long text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.hpp"
#include "proto/proto.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto reply = Proto::decodeResponse(line);
  if (!reply) {
    fuzz::require(!reply.error().message.empty(), "a refused reply says why", line);
    return 0;
  }
  auto text = Proto::encodeResponse(*reply);
  fuzz::require(text.has_value(), "a reply the app read writes", line);
  auto again = Proto::decodeResponse(*text);
  fuzz::require(again.has_value(), "a written reply reads back", line);
  fuzz::require(again->index() == reply->index(), "a written reply reads back as the same kind", line);
  auto twice = Proto::encodeResponse(*again);
  fuzz::require(twice && *twice == *text, "a written reply reads back to the same text", line);

  if (auto tool = Proto::Tool::decodeResponse(line)) {
    // The app keeps the start of a long text it only shows; the tool, whole.
    if (auto* status = std::get_if<Proto::Responses::Status>(&static_cast<Proto::Response::variant&>(*tool)))
      Proto::keepShownTexts(status->state);
    auto toolText = Proto::encodeResponse(*tool);
    fuzz::require(toolText && *toolText == *text, "both readers read a line both take alike", line);
  }
  return 0;
}
