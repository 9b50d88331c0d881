/*
 * Decides whether a tunnel config text may be written, returning the first problem as one message
 * or nothing when it is accepted. writable reads the text line by line, tracks the current
 * section, tests each key's value as it appears, and keeps the first value of each key in a
 * per-section table. After the scan it requires the mandatory keys, then checks the DNS entries,
 * the peer endpoint's host and each interface address, in that order. The Check helpers are
 * standalone tests that this pass combines.
 */
#include <arpa/inet.h>

#include <algorithm>
#include <unordered_map>

#include "config/text_lines.hpp"
#include "config/tunnel_config.hpp"

using namespace config_text;

namespace {

using Check = TunnelConfig::Check;
using KeyTable = std::unordered_map<std::string, std::string>;

// Appended to messages built at run time so they end like the fixed ones.
constexpr std::string_view whereTail = " in local tunnel config";
constexpr std::string_view expectedPair = "expected `key = value` in local tunnel config";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Empty text is not all digits, so an empty port or number fails.
bool allDigits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isDigit); }

// A port is written in digits only.
bool isPort(std::string_view text) {
  // The digits-only test comes first, so a sign or space is refused whatever decimalInteger would
  // make of it; "65535" passes and "65536" fails.
  if (!allDigits(text)) return false;
  auto value = decimalInteger(text);
  return value && *value <= 65535;
}

// Standard base64 alphabet: A–Z give 0–25, a–z 26–51, 0–9 52–61, '+' 62, '/' 63; anything else,
// '=' included, gives -1.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (isDigit(c)) return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The problem with one key line's value, or nothing. Keys come lower-cased.
std::optional<std::string> valueProblem(const std::string& key, std::string_view value) {
  // Keys not named here pass unchecked at this stage; DNS and Address are tested only after the
  // whole text is read.
  if (key == "privatekey" && !Check::isKey(value)) return "PrivateKey is not a valid WireGuard key";
  if (key == "publickey" && !Check::isKey(value)) return "PublicKey is not a valid WireGuard key";
  if (key == "presharedkey" && !Check::isKey(value)) return "PresharedKey is not a valid WireGuard key";
  if (key == "listenport" && !isPort(value)) return "ListenPort is not a port number in local tunnel config";
  // MTU and PersistentKeepalive need only to parse as integers; no range is enforced.
  if (key == "mtu" && !decimalInteger(value)) return "MTU is not a number in local tunnel config";
  if (key == "persistentkeepalive" && !decimalInteger(value)) {
    return "PersistentKeepalive is not a number in local tunnel config";
  }
  if (key == "endpoint" && !Check::endpoint(value)) return "Endpoint is not `host:port` in local tunnel config";
  return std::nullopt;
}

std::string notDialable(std::string_view host) {
  return std::string(host) + " is not a dialable remote peer endpoint address" + std::string(whereTail);
}

// Split at "/" into at most two pieces, empty pieces dropped: leading and
// doubled slashes before the first piece vanish, and once the first piece
// is cut the rest stays whole.
std::vector<std::string_view> addressPieces(std::string_view entry) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start < entry.size()) {
    std::size_t slash = entry.find('/', start);
    if (slash == std::string_view::npos) break;
    // Example: "//a/b/c" skips the slashes at 0 and 1, cuts "a" at the slash at 3, then keeps
    // "b/c" whole as the second piece.
    if (slash > start) {
      pieces.push_back(entry.substr(start, slash - start));
      start = slash + 1;
      break;
    }
    start = slash + 1;
  }
  if (start < entry.size()) pieces.push_back(entry.substr(start));
  return pieces;
}

std::optional<std::string> addressProblem(std::string_view entry) {
  const std::string notAnAddress = "Address is not an IP address in local tunnel config";
  auto pieces = addressPieces(entry);
  if (pieces.empty()) return notAnAddress;
  auto address = Check::ip(pieces[0]);
  if (!address) return notAnAddress;
  const std::int64_t hostLength = address->isV4() ? 32 : 128;
  // Without a prefix the entry is taken as a single host.
  if (pieces.size() < 2) return std::nullopt;
  auto prefix = decimalInteger(pieces[1]);
  if (!prefix || *prefix < 0 || *prefix > hostLength) return notAnAddress;
  if (*prefix != hostLength) {
    return "tunnel interface address " + std::string(entry) + " must be a single host, /" + std::to_string(hostLength) +
           std::string(whereTail);
  }
  return std::nullopt;
}

}  // namespace

bool TunnelConfig::Check::isKey(std::string_view value) {
  // 32 bytes are 43 base64 digits and one "=". The last digit carries only
  // four bits of the key; its two low bits must be zero in the canonical form.
  if (value.size() != 44 || value[43] != '=') return false;
  // An '=' or any other non-alphabet character in the first 43 positions refuses the key.
  for (std::size_t i = 0; i < 43; ++i) {
    if (base64Value(value[i]) < 0) return false;
  }
  // Position 42 is the last digit: 'A' (0) or 'E' (4) pass, 'B' (1) fails.
  return (base64Value(value[42]) & 0x3) == 0;
}

std::optional<TunnelConfig::Check::IP> TunnelConfig::Check::ip(std::string_view text) {
  // inet_pton reads a C string: an embedded NUL would cut the text short.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string copy(text);
  unsigned char buffer[16];
  // IPv4 is tried first; the result holds 4 or 16 bytes according to the family that parsed.
  if (inet_pton(AF_INET, copy.c_str(), buffer) == 1) return IP{{buffer, buffer + 4}};
  if (inet_pton(AF_INET6, copy.c_str(), buffer) == 1) return IP{{buffer, buffer + 16}};
  return std::nullopt;
}

std::optional<std::string> TunnelConfig::Check::endpoint(std::string_view text) {
  // A bracketed host must be an IP literal followed by ":port", so "[::1]:51820" gives "::1"; when
  // close is 1 the host is empty and ip refuses it.
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    auto host = text.substr(1, close - 1);
    auto rest = text.substr(close + 1);
    if (rest.empty() || rest.front() != ':' || !isPort(rest.substr(1))) return std::nullopt;
    if (!ip(host)) return std::nullopt;
    return std::string(host);
  }
  // Unbracketed, the last colon splits host from port, and a host holding another colon is
  // refused, so bare IPv6 needs brackets; the host itself is left for the caller to judge.
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto host = text.substr(0, colon);
  if (host.empty() || host.find(':') != std::string_view::npos) return std::nullopt;
  if (!isPort(text.substr(colon + 1))) return std::nullopt;
  return std::string(host);
}

std::vector<std::string> TunnelConfig::Check::list(std::string_view text) { return config_text::list(text); }

bool TunnelConfig::Check::isDomain(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return isAsciiLetter(c) || isDigit(c) || c == '.' || c == '-'; });
}

bool TunnelConfig::Check::undialable(const IP& address) {
  const auto& bytes = address.bytes;
  if (bytes.empty()) return true;
  if (address.isV4()) {
    bool zero = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
    bool broadcast = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 255; });
    // IPv4 is undialable when all zero, all 255, or when the first byte is 224 or higher.
    return zero || broadcast || bytes[0] >= 224;
  }
  bool zero = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
  return zero || bytes[0] == 0xFF;
}

// True when every dot-separated part is decimal digits or "0x" followed by hex digits: "0x7f.1" is
// true, "10.a" and "1..2" (an empty part) are false.
bool TunnelConfig::Check::readsAsNumber(std::string_view text) {
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    bool hex = part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X') &&
               std::all_of(part.begin() + 2, part.end(), isHexDigit);
    if (!allDigits(part) && !hex) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::optional<std::string> TunnelConfig::writable(std::string_view text) {
  // Section stays none until the first header, so any key before it is refused.
  enum class Section { none, interface, peer };
  Section section = Section::none;
  bool sawPeer = false;
  KeyTable interface;
  KeyTable peer;

  config_text::LineReader reader(text);
  while (auto raw = reader.next()) {
    auto line = trimSpaces(*raw);
    if (line.empty() || line.front() == '#') continue;

    if (line.front() == '[') {
      auto name = headerName(line);
      // A malformed header gets the same message as a malformed pair.
      if (!name) return std::string(expectedPair);
      auto lowerName = lowered(*name);
      if (lowerName == "interface") {
        section = Section::interface;
      } else if (lowerName == "peer") {
        section = Section::peer;
        sawPeer = true;
      } else {
        return "unknown section [" + lowerName + "]";
      }
      continue;
    }

    // A '#' anywhere ends the pair, so a value can never contain one.
    auto pair = trimSpaces(line.substr(0, line.find('#')));
    if (pair.empty()) continue;
    auto equals = pair.find('=');
    if (equals == std::string_view::npos) return std::string(expectedPair);
    // A line without '=' is reported as a bad pair even before any section header.
    if (section == Section::none) return "key appeared before any section header in local tunnel config";
    auto key = lowered(trimSpaces(pair.substr(0, equals)));
    auto value = trimSpaces(pair.substr(equals + 1));
    if (key.empty() || value.empty()) return std::string(expectedPair);
    if (auto problem = valueProblem(key, value)) return problem;
    // Every value is tested, but the first occurrence is the one kept.
    (section == Section::interface ? interface : peer).try_emplace(std::move(key), value);
  }

  auto has = [](const KeyTable& table, const char* key) { return table.contains(key); };
  if (!has(interface, "privatekey")) return "missing PrivateKey in local tunnel config";
  if (!has(interface, "address")) return "missing Address in local tunnel config";
  // Tracked apart from the table because a [Peer] with no keys leaves it empty; that case reports
  // the missing PublicKey instead.
  if (!sawPeer) return "missing [Peer] in local tunnel config";
  if (!has(peer, "publickey")) return "missing PublicKey in local tunnel config";

  if (auto dns = interface.find("dns"); dns != interface.end()) {
    bool resolver = false;
    bool domain = false;
    for (const auto& entry : Check::list(dns->second)) {
      if (Check::ip(entry)) resolver = true;
      else if (Check::isDomain(entry)) domain = true;
      else return "DNS is not an IP address or a domain in local tunnel config";
    }
    if (domain && !resolver) return "DNS names domains but no resolver to serve them in local tunnel config";
  }

  const std::string missingEndpoint = "missing remote peer endpoint address in local tunnel config";
  auto endpointValue = peer.find("endpoint");
  if (endpointValue == peer.end()) return missingEndpoint;
  auto host = Check::endpoint(endpointValue->second);
  // An endpoint that does not parse as host and port is reported as missing.
  if (!host) return missingEndpoint;
  if (auto address = Check::ip(*host)) {
    if (Check::undialable(*address)) return notDialable(*host);
  } else if (Check::isDomain(*host)) {
    if (Check::readsAsNumber(*host)) return notDialable(*host);
  } else {
    return missingEndpoint;
  }

  // Address is present here because its absence was refused earlier; each list entry must be one
  // host address.
  if (auto addresses = interface.find("address"); addresses != interface.end()) {
    for (const auto& entry : Check::list(addresses->second)) {
      if (auto problem = addressProblem(entry)) return problem;
    }
  }
  return std::nullopt;
}
