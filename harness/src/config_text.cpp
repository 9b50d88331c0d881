#include "config_text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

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

// Calls `take` with the value of every `key = value` line whose key matches;
// with `comment` only lines starting with '#', else only lines that do not.
template <class Take>
void eachValue(std::string_view config, std::string_view key, bool comment, Take take) {
  while (!config.empty()) {
    auto end = config.find('\n');
    std::string_view line = trim(config.substr(0, end));
    config = end == std::string_view::npos ? std::string_view{} : config.substr(end + 1);
    bool isComment = !line.empty() && line.front() == '#';
    if (isComment != comment) continue;
    if (isComment) line = trim(line.substr(1));
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (!sameKey(trim(line.substr(0, eq)), key)) continue;
    take(trim(line.substr(eq + 1)));
  }
}

std::vector<std::string> listValues(std::string_view config, std::string_view key) {
  std::vector<std::string> out;
  eachValue(config, key, false, [&](std::string_view value) {
    while (!value.empty()) {
      auto comma = value.find(',');
      auto item = trim(value.substr(0, comma));
      if (!item.empty()) out.emplace_back(item);
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
  });
  return out;
}

std::optional<std::uint16_t> portOf(std::string_view text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<std::string> configName(std::string_view config) {
  std::optional<std::string> name;
  eachValue(config, "Name", true, [&](std::string_view value) {
    if (!name) name = std::string(value);
  });
  return name;
}

std::vector<std::string> configAllowedIps(std::string_view config) { return listValues(config, "AllowedIPs"); }

bool isDefaultRoute(std::string_view range) { return range == "0.0.0.0/0" || range == "::/0"; }

std::vector<std::string> configAddresses(std::string_view config) { return listValues(config, "Address"); }

std::set<std::uint16_t> configPorts(std::string_view config) {
  std::set<std::uint16_t> ports;
  eachValue(config, "ListenPort", false, [&](std::string_view value) {
    if (auto port = portOf(value)) ports.insert(*port);
  });
  eachValue(config, "Endpoint", false, [&](std::string_view value) {
    auto colon = value.rfind(':');
    if (colon == std::string_view::npos) return;
    if (auto port = portOf(value.substr(colon + 1))) ports.insert(*port);
  });
  return ports;
}

}  // namespace harness
