/*
 * Parses tunnel config text into a TunnelConfig and writes lines back into such text. read makes
 * one pass over the lines: '#' comments with a known key carry the id, label and auto-connect
 * policy, and key = value lines are kept per section under lower-cased keys. issued, keyed and
 * Policy::written split the text with config_text::lines, insert after the first interface header
 * and rejoin with LF. Each writer returns the text unchanged when a value holds a line break or no
 * interface header is found.
 */
#include "config/tunnel_config.hpp"

#include <algorithm>
#include <unordered_map>

#include "config/text_lines.hpp"

using namespace config_text;

namespace {

using KeyTable = std::unordered_map<std::string, std::string>;

// Keys are stored lower-cased by read, so callers must pass lower-case keys.
std::optional<std::string> valueOf(const KeyTable& table, const char* key) {
  auto found = table.find(key);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

// An absent key gives an empty list; "a, b" gives {"a", "b"}.
std::vector<std::string> listOf(const KeyTable& table, const char* key) {
  auto value = valueOf(table, key);
  return value ? list(*value) : std::vector<std::string>{};
}

// A missing or non-decimal value gives nothing rather than failing the read, so "MTU = 1x" leaves
// mtu empty.
std::optional<std::int64_t> integerOf(const KeyTable& table, const char* key) {
  auto value = valueOf(table, key);
  return value ? decimalInteger(*value) : std::nullopt;
}

// Marks the identity comments that Policy::written steps over after the header; any other line
// ends that run.
bool isDataCommentLine(std::string_view line) {
  auto key = TunnelConfig::commentKey(line);
  return key && TunnelConfig::isDataKey(*key);
}

}  // namespace

// Comment keys count in any section and a later one replaces an earlier one, while for key lines
// the first occurrence wins.
std::expected<TunnelConfig, TunnelConfig::Failure> TunnelConfig::read(std::string_view text) {
  KeyTable interface;
  KeyTable peer;
  std::string section;
  bool sawInterface = false;
  bool sawPeer = false;
  std::string id;
  std::optional<std::string> named;
  std::optional<bool> autoOn;
  std::vector<std::string> excepted;
  std::optional<std::string> peerRemark;

  LineReader reader(text);
  while (auto raw = reader.next()) {
    auto line = trimSpaces(*raw);
    if (line.empty()) continue;

    if (line.front() == '#') {
      auto remark = trimSpaces(line.substr(1));
      if (auto equals = remark.find('='); equals != std::string_view::npos) {
        auto key = trimSpaces(remark.substr(0, equals));
        auto value = trimSpaces(remark.substr(equals + 1));
        if (equalIgnoringCase(key, "Name")) {
          named = std::string(value);
          continue;
        }
        if (equalIgnoringCase(key, "Id")) {
          id = value;
          continue;
        }
        if (equalIgnoringCase(key, Policy::autoOnKey)) {
          // Any value other than Policy::yes, compared case-insensitively, reads as off.
          autoOn = equalIgnoringCase(value, Policy::yes);
          continue;
        }
        if (equalIgnoringCase(key, Policy::exceptOnKey)) {
          // Empty names are skipped and repeats dropped, keeping first-seen order: Cafe, Cafe
          // becomes one entry.
          if (!value.empty() && std::find(excepted.begin(), excepted.end(), value) == excepted.end()) {
            excepted.emplace_back(value);
          }
          continue;
        }
      }
      // A remark with an unknown key also lands here, so "# Foo = bar" under [Peer] can become the
      // label "Foo = bar".
      if (section == "peer" && !peerRemark && !remark.empty()) peerRemark = std::string(remark);
      continue;
    }

    // Section names are lower-cased, so "[ PEER ]" opens peer; key lines under any other section
    // are ignored.
    if (auto name = headerName(line)) {
      section = lowered(*name);
      if (section == "interface") sawInterface = true;
      if (section == "peer") sawPeer = true;
      continue;
    }

    // Everything after '#' is cut, so "Endpoint = host # main" gives host and no value can hold
    // '#'.
    auto pair = trimSpaces(line.substr(0, line.find('#')));
    auto equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    auto key = lowered(trimSpaces(pair.substr(0, equals)));
    auto value = trimSpaces(pair.substr(equals + 1));
    if (key.empty() || value.empty()) continue;
    // The first occurrence wins, also across repeated headers of one kind.
    if (section == "interface") interface.try_emplace(std::move(key), value);
    else if (section == "peer") peer.try_emplace(std::move(key), value);
  }

  // Checks run in this order: an interface header without a PrivateKey is noInterface, and a text
  // with neither interface nor peer header is notAConfig.
  if (!sawInterface) return std::unexpected(sawPeer ? Failure::noInterface : Failure::notAConfig);
  if (!interface.contains("privatekey")) return std::unexpected(Failure::noInterface);
  if (!sawPeer || !peer.contains("publickey")) return std::unexpected(Failure::noPeer);
  if (id.empty()) return std::unexpected(Failure::unidentified);

  TunnelConfig config;
  config.id = std::move(id);
  config.text = text;
  config.addresses = listOf(interface, "address");
  config.dns = listOf(interface, "dns");
  config.mtu = integerOf(interface, "mtu");
  config.endpoint = valueOf(peer, "endpoint");
  config.allowedIPs = listOf(peer, "allowedips");
  config.keepalive = integerOf(peer, "persistentkeepalive");
  config.label = named ? named : peerRemark;
  // A policy exists only if some AutoOn or ExceptOn line appeared; ExceptOn alone gives autoOn
  // false.
  if (autoOn || !excepted.empty()) config.policy = Policy{autoOn.value_or(false), std::move(excepted)};
  return config;
}

bool TunnelConfig::carriesDefaultRoute() const {
  return std::any_of(allowedIPs.begin(), allowedIPs.end(),
                     [](const std::string& entry) { return entry == "0.0.0.0/0" || entry == "::/0"; });
}

bool TunnelConfig::isDataKey(std::string_view key) {
  return std::any_of(dataKeys.begin(), dataKeys.end(),
                     [key](std::string_view dataKey) { return equalIgnoringCase(key, dataKey); });
}

// Gives the key before the first '=' of a '#' line; a line without '=' or with an empty key such
// as "#=x" gives nothing.
std::optional<std::string> TunnelConfig::commentKey(std::string_view line) {
  auto trimmedLine = trimSpaces(line);
  if (trimmedLine.empty() || trimmedLine.front() != '#') return std::nullopt;
  auto remark = trimmedLine.substr(1);
  auto equals = remark.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  auto key = trimSpaces(remark.substr(0, equals));
  if (key.empty()) return std::nullopt;
  return std::string(key);
}

std::string TunnelConfig::issued(std::string_view text, std::string_view id, std::string_view privateKey) {
  // Each value must stay on its own line: a line break inside either would
  // add config lines of the sender's choosing (a DNS line, another peer).
  if (holdsLineBreak(id) || holdsLineBreak(privateKey)) return std::string(text);
  auto all = lines(text);
  auto header = std::find_if(all.begin(), all.end(), isInterfaceHeader);
  if (header == all.end()) return std::string(text);
  std::string identityLine = "# Id = " + std::string(id);
  std::string keyLine = "PrivateKey = " + std::string(privateKey);
  // The inserted views point at identityLine and keyLine, which must stay alive until joined
  // copies them.
  all.insert(std::next(header), {identityLine, keyLine});
  return joined(all);
}

// The same insertion as issued, with the key line alone.
std::string TunnelConfig::keyed(std::string_view text, std::string_view privateKey) {
  if (holdsLineBreak(privateKey)) return std::string(text);
  auto all = lines(text);
  auto header = std::find_if(all.begin(), all.end(), isInterfaceHeader);
  if (header == all.end()) return std::string(text);
  const std::string keyLine = "PrivateKey = " + std::string(privateKey);
  all.insert(std::next(header), keyLine);
  return joined(all);
}

bool TunnelConfig::Policy::declares(std::string_view line) {
  auto key = commentKey(line);
  return key && (equalIgnoringCase(*key, autoOnKey) || equalIgnoringCase(*key, exceptOnKey));
}

// The AutoOn line always comes first. Names are trimmed of White_Space before the break check, so
// a break only at the ends is trimmed away, while an inner break drops the name.
std::vector<std::string> TunnelConfig::Policy::lines() const {
  std::vector<std::string> out;
  out.push_back("# " + std::string(autoOnKey) + " = " + std::string(autoOn ? yes : no));
  for (const auto& name : exceptOn) {
    auto trimmedName = trimWhiteSpace(name);
    // A Wi-Fi name is chosen by whoever runs the access point; one that
    // holds a line break would be read back as extra config lines.
    if (trimmedName.empty() || holdsLineBreak(trimmedName)) continue;
    out.push_back("# " + std::string(exceptOnKey) + " = " + std::string(trimmedName));
  }
  return out;
}

std::string TunnelConfig::Policy::stripped(std::string_view text) {
  // Joined as they are found: the kept lines are never longer than the text.
  std::string out;
  out.reserve(text.size());
  bool first = true;
  config_text::LineReader reader(text);
  while (auto line = reader.next()) {
    if (declares(*line)) continue;
    if (!first) out.push_back('\n');
    out.append(*line);
    first = false;
  }
  return out;
}

// Old policy lines are stripped first wherever they stood; out holds views into bare and
// policyLines, which live until joined returns.
std::string TunnelConfig::Policy::written(std::string_view into) const {
  std::string bare = stripped(into);
  auto all = config_text::lines(bare);
  auto header = std::find_if(all.begin(), all.end(), isInterfaceHeader);
  // Returns into, not bare, so a text with no interface header keeps its CR LF and its old policy
  // lines.
  if (header == all.end()) return std::string(into);

  // For "[Interface]\n# Id = x\n# made by hand", after points at "# made by hand", so the policy
  // lines go between the two comments.
  auto after = std::find_if_not(std::next(header), all.end(), isDataCommentLine);
  auto policyLines = lines();
  std::vector<std::string_view> out(all.begin(), after);
  out.insert(out.end(), policyLines.begin(), policyLines.end());
  out.insert(out.end(), after, all.end());
  return joined(out);
}
