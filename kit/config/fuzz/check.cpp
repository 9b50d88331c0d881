// The strict checker and its field tests judge configs from files and from
// the far side before they are written. Its verdict is one line, and a
// config it accepts has everything the reader needs but an identity.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/text_lines.hpp"
#include "config/tunnel_config.hpp"
#include "fuzz/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Check = TunnelConfig::Check;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto problem = TunnelConfig::writable(input)) {
    fuzz::require(!problem->empty(), "a refusal says why", input);
    fuzz::require(!config_text::holdsLineBreak(*problem), "a refusal is one line", input);
  } else {
    auto config = TunnelConfig::read(input);
    fuzz::require(config || config.error() == TunnelConfig::Failure::unidentified,
                  "an accepted config reads, but for its identity", input);
  }

  Check::isKey(input);
  Check::isDomain(input);
  Check::readsAsNumber(input);
  for (const auto& entry : Check::list(input)) {
    fuzz::require(!entry.empty(), "a list holds no empty entry", input);
    fuzz::require(config_text::trimSpaces(entry) == entry, "list entries are trimmed", input);
  }
  if (auto ip = Check::ip(input)) {
    fuzz::require(ip->bytes.size() == 4 || ip->bytes.size() == 16, "an address is IPv4 or IPv6", input);
    Check::undialable(*ip);
  }
  if (auto host = Check::endpoint(input)) {
    fuzz::require(host->size() < input.size(), "a host is part of its endpoint", input);
  }
  TunnelConfig::commentKey(input);
  TunnelConfig::isDataKey(input);
  return 0;
}
