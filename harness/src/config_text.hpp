#pragma once
// What the daemon goes by in a WireGuard config text, read with the kit's
// own reader, so that the daemon takes and reports a config exactly as the
// app and the tool read it.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

struct ConfigRead {
  // The config's own name: its name comment line, else the first remark of
  // its peer section; none without either.
  std::optional<std::string> label;
  // The peer's ranges, and whether one of them is the default route.
  std::vector<std::string> allowedIps;
  bool carriesDefaultRoute = false;
  // The interface's addresses.
  std::vector<std::string> addresses;
  // Ports the config takes: its interface's listening port and its peer's
  // endpoint port.
  std::set<std::uint16_t> ports;
};

// Reads a config text, or says why it is no tunnel config in words that
// follow its subject ("the config of wg5 " + words). The identity comment
// line is the app's own key and not the daemon's business: a config from
// elsewhere has none and still reads.
std::expected<ConfigRead, std::string> readConfig(std::string_view text);

}  // namespace harness
