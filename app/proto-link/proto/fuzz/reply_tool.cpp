// The tool's reply reader takes whatever the daemon's socket sends. A reply
// it reads must write as the daemon would send it, and that line must read
// back to the same reply.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.hpp"
#include "proto/proto.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto reply = Proto::Tool::decodeResponse(line);
  if (!reply) {
    fuzz::require(!reply.error().message.empty(), "a refused reply says why", line);
    fuzz::require(reply.error().path.empty(), "the tool's refusals carry no key path", line);
    return 0;
  }
  auto text = Proto::encodeResponse(*reply);
  fuzz::require(text.has_value(), "a reply the tool read writes", line);
  auto again = Proto::Tool::decodeResponse(*text);
  fuzz::require(again.has_value(), "a written reply reads back", line);
  fuzz::require(again->index() == reply->index(), "a written reply reads back as the same kind", line);
  auto twice = Proto::encodeResponse(*again);
  fuzz::require(twice && *twice == *text, "a written reply reads back to the same text", line);
  return 0;
}
