#include "config_text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "config/tunnel_config.hpp"

namespace harness {
namespace {

std::string_view trim(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool sameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::uint16_t> portOf(std::string_view text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// The reader keeps no listening port, so its lines are looked at here, cut
// at a trailing comment as the reader cuts them. Every such line counts: a
// port is only ever avoided, never reported.
std::set<std::uint16_t> listenPorts(std::string_view text) {
  std::set<std::uint16_t> ports;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.starts_with('#')) continue;
    line = line.substr(0, line.find('#'));
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || !sameKey(trim(line.substr(0, equals)), "ListenPort")) continue;
    if (auto port = portOf(trim(line.substr(equals + 1)))) ports.insert(*port);
  }
  return ports;
}

std::string_view why(TunnelConfig::Failure failure) {
  switch (failure) {
    case TunnelConfig::Failure::notAConfig: return "is not a WireGuard config: it has no [Interface] section";
    case TunnelConfig::Failure::noInterface: return "has no [Interface] section with a PrivateKey";
    case TunnelConfig::Failure::noPeer: return "has no [Peer] section with a PublicKey";
    case TunnelConfig::Failure::unidentified: break;
  }
  return "could not be read";
}

}  // namespace

std::expected<ConfigRead, std::string> readConfig(std::string_view text) {
  auto config = TunnelConfig::read(text);
  // The reader asks for an identity last, once the rest has read; a later
  // identity line replaces any before it, so one added at the end lets the
  // rest through unchanged.
  if (!config && config.error() == TunnelConfig::Failure::unidentified)
    config = TunnelConfig::read(std::string(text) + "\n# Id = daemon\n");
  if (!config) return std::unexpected(std::string(why(config.error())));
  ConfigRead read;
  read.carriesDefaultRoute = config->carriesDefaultRoute();
  read.label = std::move(config->label);
  read.allowedIps = std::move(config->allowedIPs);
  read.addresses = std::move(config->addresses);
  read.ports = listenPorts(text);
  if (config->endpoint) {
    const auto colon = config->endpoint->rfind(':');
    if (colon != std::string::npos)
      if (auto port = portOf(std::string_view(*config->endpoint).substr(colon + 1))) read.ports.insert(*port);
  }
  return read;
}

}  // namespace harness
