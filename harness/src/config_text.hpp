#pragma once
// The little the daemon reads from a WireGuard config text: the name comment
// key, the ranges a tunnel carries, its interface addresses and the ports it
// uses. Loose on purpose: a config the daemon cannot read is still kept.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// The value of the `# Name = …` comment line (key matched regardless of case),
// trimmed; none without one.
std::optional<std::string> configName(std::string_view config);

// Every range of every `AllowedIPs` line, in order.
std::vector<std::string> configAllowedIps(std::string_view config);

// True when a range is a default route (0.0.0.0/0 or ::/0).
bool isDefaultRoute(std::string_view range);

// Every `Address` entry of the config.
std::vector<std::string> configAddresses(std::string_view config);

// Ports the config takes: its `ListenPort` and the ports of its `Endpoint`s.
std::set<std::uint16_t> configPorts(std::string_view config);

}  // namespace harness
