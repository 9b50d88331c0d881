// The quick read of status replies takes whatever the daemon's socket sends,
// like the general readers it stands in for. Under either program's rules it
// may take a line only when the general reader takes it too, and must then
// read the same reply.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.hpp"
#include "proto/proto.hpp"
#include "proto/status_read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  for (Proto::Rules rules : {Proto::Rules::tool, Proto::Rules::app}) {
    // Whole, and with the tunnels cut into pieces as a long line is read:
    // of one tunnel each, and long enough that some end where the next
    // tunnel seems to begin (0 stands for whole).
    for (std::size_t pieceBytes : {0, 1, 48}) {
      auto quick = pieceBytes ? Proto::readStatusReply(line, rules, pieceBytes) : Proto::readStatusReply(line, rules);
      if (!quick) continue;
      auto general = Proto::decodeResponseGenerally(line, rules);
      fuzz::require(general.has_value(), "the quick read takes only what the general reader takes", line);
      auto quickText = Proto::encodeResponse(*quick);
      auto generalText = Proto::encodeResponse(*general);
      fuzz::require(quickText && generalText && *quickText == *generalText,
                    "the quick read and the general reader read a line alike", line);
    }
  }
  return 0;
}
