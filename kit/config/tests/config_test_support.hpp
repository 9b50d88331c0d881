#pragma once
// Small helpers shared by the config tests.

#include <fstream>
#include <ostream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "config/tunnel_config.hpp"

namespace config_test {

// Valid WireGuard keys (32 bytes in padded base64).
inline constexpr std::string_view privateKey = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
inline constexpr std::string_view publicKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";
inline constexpr std::string_view presharedKey = "/UwcSPg38hW/D9Y3tcS1FOV0K1wuURMbS0sesJEP5ak=";

// The lines joined by `separator`, with no break after the last one.
inline std::string joinedLines(std::initializer_list<std::string_view> lines, std::string_view separator = "\n") {
  std::string out;
  bool first = true;
  for (auto line : lines) {
    if (!first) out.append(separator);
    out.append(line);
    first = false;
  }
  return out;
}

// A copy of `text` with the first `from` replaced by `to`; `from` must occur.
inline std::string swapped(std::string text, std::string_view from, std::string_view to) {
  auto at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("swapped: text lacks " + std::string(from));
  return text.replace(at, from.size(), to);
}

inline std::string fixture(std::string_view name) {
  std::ifstream in(std::string(CONFIG_FIXTURES) + "/" + std::string(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + std::string(name));
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace config_test

// Readable failure output for the kit's values.
inline void PrintTo(const TunnelConfig::Policy& policy, std::ostream* out) {
  *out << "Policy{autoOn=" << (policy.autoOn ? "true" : "false") << ", exceptOn=[";
  for (std::size_t i = 0; i < policy.exceptOn.size(); ++i) *out << (i ? ", " : "") << '"' << policy.exceptOn[i] << '"';
  *out << "]}";
}

inline void PrintTo(TunnelConfig::Failure failure, std::ostream* out) {
  constexpr const char* names[] = {"notAConfig", "noInterface", "noPeer", "unidentified"};
  *out << names[static_cast<int>(failure)];
}
