// The request decoder takes whatever a client writes to the harness
// daemon's socket. A request it reads must write in both the app's and the
// tool's forms, and each form must read back to the same request.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.hpp"
#include "proto/proto.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto request = Proto::decodeRequest(line);
  if (!request) {
    fuzz::require(!request.error().message.empty(), "a refused request says why", line);
    return 0;
  }
  auto text = Proto::encodeRequest(*request);
  fuzz::require(text.has_value(), "a request that was read writes", line);
  auto again = Proto::decodeRequest(*text);
  fuzz::require(again.has_value(), "a written request reads back", line);
  auto twice = Proto::encodeRequest(*again);
  fuzz::require(twice && *twice == *text, "a written request reads back to the same text", line);

  auto toolText = Proto::Tool::encodeRequest(*request);
  fuzz::require(toolText.has_value(), "a request that was read writes in the tool's form", line);
  auto fromTool = Proto::decodeRequest(*toolText);
  fuzz::require(fromTool.has_value(), "the tool's form reads back", line);
  auto viaTool = Proto::encodeRequest(*fromTool);
  fuzz::require(viaTool && *viaTool == *text, "the tool's form reads back to the same request", line);
  return 0;
}
