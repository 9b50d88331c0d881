// Reading a fixture into the world, writing the world back in the same form,
// and the world's part of the control channel.
#include <algorithm>
#include <charconv>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "control_line.hpp"
#include "unicode/unicode.hpp"
#include "world.hpp"

namespace harness {
namespace {

using nlohmann::json;

// A record of the protocol read from its wire form inside a fixture, by the
// protocol's own reader.
template <class T>
std::expected<T, std::string> record(const json& value, std::string_view what) {
  auto read = Proto::decode<T>(value.dump(), Proto::Rules::app);
  if (!read) return std::unexpected(std::string(what) + ": " + read.error().describe());
  return *read;
}

template <class T>
std::expected<std::vector<T>, std::string> recordList(const json& value, std::string_view what) {
  if (!value.is_array()) return std::unexpected(std::string(what) + ": expected a list");
  std::vector<T> out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto one = record<T>(value[i], std::string(what) + "[" + std::to_string(i) + "]");
    if (!one) return std::unexpected(one.error());
    out.push_back(std::move(*one));
  }
  return out;
}

template <class T>
json wire(const T& value) {
  if constexpr (std::is_enum_v<T>) {
    return json(std::string(Proto::wireName(value)));
  } else {
    auto text = Proto::encode(value);
    return text ? json::parse(*text) : json(nullptr);
  }
}

// A text given as one string or as a list of lines.
std::expected<std::string, std::string> textOf(const json& value, std::string_view what) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    std::string text;
    for (const auto& line : value) {
      if (!line.is_string()) return std::unexpected(std::string(what) + ": every line must be a string");
      text += line.get<std::string>();
      text += '\n';
    }
    return text;
  }
  return std::unexpected(std::string(what) + ": expected a string or a list of lines");
}

template <class T>
std::expected<T, std::string> number(const json& value, std::string_view what) {
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n <= std::numeric_limits<T>::max()) return static_cast<T>(n);
  }
  return std::unexpected(std::string(what) + ": expected a whole number from 0 to " + std::to_string(std::numeric_limits<T>::max()));
}

std::expected<std::int64_t, std::string> offset(const json& value, std::string_view what) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::unexpected(std::string(what) + ": expected a whole number of seconds");
}

std::uint64_t shifted(std::uint64_t now, std::int64_t by) {
  if (by < 0 && static_cast<std::uint64_t>(-by) > now) return 0;
  return by < 0 ? now - static_cast<std::uint64_t>(-by) : now + static_cast<std::uint64_t>(by);
}

std::optional<std::uint64_t> wholeNumber(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The rest of a control line after its first `skip` words, as written.
std::string restOf(std::string_view line, std::size_t skip) {
  std::size_t at = 0;
  auto space = [&] { while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at; };
  for (std::size_t i = 0; i < skip; ++i) {
    space();
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
  }
  space();
  std::string rest(line.substr(at));
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
  return rest;
}

const std::set<std::string>& tunnelKeys() {
  static const std::set<std::string> keys{
      "name", "slot", "config", "remote", "hooks", "label", "policy", "override", "issued", "term_ends_in_secs",
      "awaiting_config", "collisions", "warnings", "dns_overridden_by", "dns_held", "pre_up_failed", "peer_answers",
      "come_up_secs", "up_since", "handshake_age_secs", "rx_bytes", "tx_bytes", "latency_ms", "loss_permil", "samples"};
  return keys;
}

}  // namespace

std::expected<void, std::string> World::applyTunnelKeys(Tunnel& t, const json& entry, std::uint64_t now) {
  if (!entry.is_object()) return std::unexpected("a tunnel must be an object");
  for (const auto& [key, value] : entry.items()) {
    if (!tunnelKeys().contains(key)) return std::unexpected("unknown tunnel key: " + key);
  }
  auto where = [&](std::string_view key) { return t.name + "." + std::string(key); };
  auto has = [&](const char* key) { return entry.contains(key); };
  auto isNull = [&](const char* key) { return entry.at(key).is_null(); };
  using Done = std::expected<void, std::string>;
  // A key that holds a record of the protocol, or null for none.
  auto nullableRecord = [&]<class T>(const char* key, std::optional<T>& field) -> Done {
    if (!has(key)) return {};
    if (isNull(key)) {
      field.reset();
      return {};
    }
    auto value = record<T>(entry[key], where(key));
    if (!value) return std::unexpected(value.error());
    field = *value;
    return {};
  };
  // A key that holds a text, or null for none.
  auto nullableText = [&](const char* key, std::optional<std::string>& field) -> Done {
    if (!has(key)) return {};
    if (isNull(key)) {
      field.reset();
    } else if (entry[key].is_string()) {
      field = entry[key].get<std::string>();
    } else {
      return std::unexpected(where(key) + ": expected a string or null");
    }
    return {};
  };
  // A key that holds a list of records of the protocol.
  auto recordsOf = [&]<class T>(const char* key, std::vector<T>& field) -> Done {
    if (!has(key)) return {};
    auto list = recordList<T>(entry[key], where(key));
    if (!list) return std::unexpected(list.error());
    field = *list;
    return {};
  };

  if (has("slot")) {
    auto slot = number<std::uint32_t>(entry["slot"], where("slot"));
    if (!slot) return std::unexpected(slot.error());
    t.slot = *slot;
  }
  if (has("config")) {
    auto text = textOf(entry["config"], where("config"));
    if (!text) return std::unexpected(text.error());
    t.config = *text;
  }
  if (has("remote")) {
    if (isNull("remote")) {
      t.remote.reset();
    } else {
      auto text = textOf(entry["remote"], where("remote"));
      if (!text) return std::unexpected(text.error());
      t.remote = *text;
    }
  }
  if (has("hooks")) {
    auto text = textOf(entry["hooks"], where("hooks"));
    if (!text) return std::unexpected(text.error());
    t.hooks = *text;
  }
  if (auto done = nullableText("label", t.label); !done) return done;
  if (has("policy")) {
    auto policy = record<Proto::TunnelPolicy>(entry["policy"], where("policy"));
    if (!policy) return std::unexpected(policy.error());
    t.policy = *policy;
  }
  if (has("override")) {
    if (isNull("override")) {
      overrides_.erase(t.name);
    } else {
      auto force = record<Proto::Force>(entry["override"], where("override"));
      if (!force) return std::unexpected(force.error());
      overrides_[t.name] = *force;
    }
  }
  if (auto done = nullableRecord("issued", t.issued); !done) return done;
  if (has("term_ends_in_secs")) {
    if (!t.issued) return std::unexpected(where("term_ends_in_secs") + ": the tunnel has no issued record");
    auto by = offset(entry["term_ends_in_secs"], where("term_ends_in_secs"));
    if (!by) return std::unexpected(by.error());
    t.issued->termEndsAt = shifted(now, *by);
  }
  if (has("awaiting_config")) {
    if (!entry["awaiting_config"].is_boolean()) return std::unexpected(where("awaiting_config") + ": expected true or false");
    t.awaitingConfig = entry["awaiting_config"].get<bool>();
  }
  if (auto done = recordsOf("collisions", t.collisions); !done) return done;
  if (auto done = recordsOf("warnings", t.warnings); !done) return done;
  if (auto done = nullableRecord("dns_overridden_by", t.dnsOverriddenBy); !done) return done;
  if (auto done = nullableRecord("dns_held", t.dnsHeld); !done) return done;
  if (auto done = nullableText("pre_up_failed", t.preUpFailed); !done) return done;
  if (has("peer_answers")) {
    if (!entry["peer_answers"].is_boolean()) return std::unexpected(where("peer_answers") + ": expected true or false");
    t.peerAnswers = entry["peer_answers"].get<bool>();
  }
  if (has("come_up_secs")) {
    auto secs = number<std::uint32_t>(entry["come_up_secs"], where("come_up_secs"));
    if (!secs) return std::unexpected(secs.error());
    t.comeUpSecs = *secs;
  }
  for (auto [key, field] : {std::pair{"rx_bytes", &t.rxBytes}, std::pair{"tx_bytes", &t.txBytes}}) {
    if (!has(key)) continue;
    auto n = number<std::uint64_t>(entry[key], where(key));
    if (!n) return std::unexpected(n.error());
    *field = *n;
  }
  if (has("latency_ms")) {
    auto n = number<std::uint32_t>(entry["latency_ms"], where("latency_ms"));
    if (!n) return std::unexpected(n.error());
    t.latencyMs = *n;
  }
  if (has("loss_permil")) {
    auto n = number<std::uint16_t>(entry["loss_permil"], where("loss_permil"));
    if (!n) return std::unexpected(n.error());
    t.lossPermil = *n;
  }
  if (has("up_since")) {
    if (isNull("up_since")) {
      t.actuallyUp = false;
      t.upSince.reset();
      t.raisedAt.reset();
      t.handshakeAt.reset();
    } else {
      auto by = offset(entry["up_since"], where("up_since"));
      if (!by) return std::unexpected(by.error());
      if (*by > 0) return std::unexpected(where("up_since") + ": must be 0 or negative (seconds before now)");
      t.actuallyUp = true;
      t.upSince = shifted(now, *by);
      // A tunnel that has been up a while has shaken hands, unless told otherwise.
      std::uint64_t age = std::min<std::uint64_t>(5, now - *t.upSince);
      t.handshakeAt = t.peerAnswers ? std::optional<std::uint64_t>(now - age) : std::nullopt;
    }
  }
  if (has("handshake_age_secs")) {
    if (isNull("handshake_age_secs")) {
      t.handshakeAt.reset();
    } else {
      auto age = number<std::uint64_t>(entry["handshake_age_secs"], where("handshake_age_secs"));
      if (!age) return std::unexpected(age.error());
      t.handshakeAt = *age > now ? 0 : now - *age;
    }
  }
  if (has("samples")) {
    auto list = recordList<Proto::Sample>(entry["samples"], where("samples"));
    if (!list) return std::unexpected(list.error());
    t.samples.assign(list->begin(), list->end());
  }
  // A tunnel that starts up has a past: up to an hour of history leading to its counters.
  if (t.actuallyUp && t.upSince && t.samples.empty() && (has("up_since") || has("rx_bytes"))) {
    constexpr std::uint64_t every = 10;
    std::uint64_t from = std::max(*t.upSince, now > 3600 ? now - 3600 : 0);
    from = (from + every - 1) / every * every;
    std::uint64_t span = now - *t.upSince;
    for (std::uint64_t at = from; at <= now && span > 0; at += every) {
      std::uint64_t since = at - *t.upSince;
      t.samples.push_back({at, t.rxBytes / span * since, t.txBytes / span * since});
    }
  }
  if (t.actuallyUp && !t.latencyMs && t.handshakeAt) t.latencyMs = 20;
  if (t.actuallyUp && !t.lossPermil && t.handshakeAt) t.lossPermil = 0;
  ++version_;
  return {};
}

std::expected<World, std::string> World::fromFixture(std::string_view text, WorldOptions options) {
  json fixture = json::parse(text, nullptr, false);
  if (fixture.is_discarded() || !fixture.is_object()) return std::unexpected("the fixture is not a JSON object");
  static const std::set<std::string> topKeys{"daemon_version", "now", "network", "ssid", "come_up_secs", "networks",
                                             "install_clashes", "cli_installed", "stood_down", "tunnels"};
  for (const auto& [key, value] : fixture.items()) {
    if (!topKeys.contains(key)) return std::unexpected("unknown fixture key: " + key);
  }
  std::uint64_t start = wallSeconds();
  if (fixture.contains("now")) {
    auto n = number<std::uint64_t>(fixture["now"], "now");
    if (!n) return std::unexpected(n.error());
    start = *n;
  }
  World world(start, options.frozen);
  if (fixture.contains("daemon_version")) {
    if (!fixture["daemon_version"].is_string()) return std::unexpected("daemon_version: expected a string");
    world.daemonVersion_ = fixture["daemon_version"].get<std::string>();
  }
  if (fixture.contains("network") && !fixture["network"].is_null()) {
    auto network = record<Proto::NetworkFingerprint>(fixture["network"], "network");
    if (!network) return std::unexpected(network.error());
    world.network_ = *network;
  }
  if (fixture.contains("ssid") && !fixture["ssid"].is_null()) {
    if (!fixture["ssid"].is_string()) return std::unexpected("ssid: expected a string or null");
    world.baseSsid_ = fixture["ssid"].get<std::string>();
  }
  if (fixture.contains("come_up_secs")) {
    auto secs = number<std::uint32_t>(fixture["come_up_secs"], "come_up_secs");
    if (!secs) return std::unexpected(secs.error());
    world.comeUpSecs_ = *secs;
  }
  if (fixture.contains("networks")) {
    auto list = recordList<Proto::Place>(fixture["networks"], "networks");
    if (!list) return std::unexpected(list.error());
    world.networks_ = *list;
  }
  if (fixture.contains("install_clashes")) {
    auto list = recordList<Proto::Collision>(fixture["install_clashes"], "install_clashes");
    if (!list) return std::unexpected(list.error());
    world.installClashes_ = *list;
  }
  for (const char* flag : {"cli_installed", "stood_down"}) {
    if (!fixture.contains(flag)) continue;
    if (!fixture[flag].is_boolean()) return std::unexpected(std::string(flag) + ": expected true or false");
    (std::string_view(flag) == "cli_installed" ? world.cliInstalled_ : world.stoodDown_) = fixture[flag].get<bool>();
  }
  if (fixture.contains("tunnels")) {
    if (!fixture["tunnels"].is_array()) return std::unexpected("tunnels: expected a list");
    std::set<std::uint32_t> slots;
    for (const auto& entry : fixture["tunnels"]) {
      if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string())
        return std::unexpected("every tunnel needs a name");
      Tunnel t;
      t.name = entry["name"].get<std::string>();
      if (world.find(t.name)) return std::unexpected("two tunnels are named " + t.name);
      t.slot = world.freeSlot();
      auto applied = world.applyTunnelKeys(t, entry, start);
      if (!applied) return std::unexpected(applied.error());
      if (t.config.empty() && !t.awaitingConfig) return std::unexpected(t.name + ": a tunnel needs a config unless it is awaiting one");
      world.tunnels_.push_back(std::move(t));
    }
  }
  world.settledTo_ = start;
  world.reconcile(start);
  world.dirty_ = false;
  return world;
}

std::string World::snapshot() {
  std::uint64_t now = clock_.now();
  settle(now);
  json out = {
      {"daemon_version", daemonVersion_},
      {"now", now},
      {"network", network_ ? wire(*network_) : json(nullptr)},
      {"ssid", baseSsid_ ? json(*baseSsid_) : json(nullptr)},
      {"come_up_secs", comeUpSecs_},
      {"networks", json::array()},
      {"install_clashes", json::array()},
      {"cli_installed", cliInstalled_},
      {"tunnels", json::array()},
  };
  for (const auto& place : networks_) out["networks"].push_back(wire(place));
  for (const auto& clash : installClashes_) out["install_clashes"].push_back(wire(clash));
  for (const auto& t : tunnels_) {
    json entry = {
        {"name", t.name},
        {"slot", t.slot},
        {"config", t.config},
        {"remote", t.remote ? json(*t.remote) : json(nullptr)},
        {"hooks", t.hooks},
        {"label", t.label ? json(*t.label) : json(nullptr)},
        {"policy", wire(t.policy)},
        {"issued", t.issued ? wire(*t.issued) : json(nullptr)},
        {"awaiting_config", t.awaitingConfig},
        {"collisions", json::array()},
        {"warnings", json::array()},
        {"dns_overridden_by", t.dnsOverriddenBy ? wire(*t.dnsOverriddenBy) : json(nullptr)},
        {"dns_held", t.dnsHeld ? wire(*t.dnsHeld) : json(nullptr)},
        {"pre_up_failed", t.preUpFailed ? json(*t.preUpFailed) : json(nullptr)},
        {"peer_answers", t.peerAnswers},
        {"rx_bytes", t.rxBytes},
        {"tx_bytes", t.txBytes},
    };
    for (const auto& c : t.collisions) entry["collisions"].push_back(wire(c));
    for (const auto& w : t.warnings) entry["warnings"].push_back(wire(w));
    if (auto o = overrides_.find(t.name); o != overrides_.end()) entry["override"] = wire(o->second);
    if (t.comeUpSecs) entry["come_up_secs"] = *t.comeUpSecs;
    if (t.latencyMs) entry["latency_ms"] = *t.latencyMs;
    if (t.lossPermil) entry["loss_permil"] = *t.lossPermil;
    if (t.actuallyUp && t.upSince) {
      entry["up_since"] = -static_cast<std::int64_t>(now - std::min(now, *t.upSince));
      entry["handshake_age_secs"] = t.handshakeAt ? json(now - std::min(now, *t.handshakeAt)) : json(nullptr);
    }
    out["tunnels"].push_back(std::move(entry));
  }
  return out.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string World::control(std::string_view line) {
  auto words = wordsOf(line);
  if (words.empty()) return "error empty control line";
  // Whatever is taken from here ends up in replies, which must be UTF-8.
  if (!unicode::valid(line)) return "error the control line is not UTF-8";
  const std::string& verb = words[0];
  std::uint64_t now = clock_.now();
  settle(now);
  auto done = [&](std::string reply) {
    reconcile(clock_.now());
    return reply;
  };
  if (verb == "now") return "ok " + std::to_string(now);
  if (verb == "advance") {
    auto secs = words.size() == 2 ? wholeNumber(words[1]) : std::nullopt;
    if (!secs) return "error usage: advance SECONDS";
    if (!clock_.canAdvance(*secs)) {
      return "error advancing " + words[1] + " seconds would take simulated time past " + std::to_string(SimClock::latest);
    }
    clock_.advance(*secs);
    settle(clock_.now());
    return "ok " + std::to_string(clock_.now());
  }
  if (verb == "clock") {
    if (words.size() != 2 || (words[1] != "frozen" && words[1] != "running")) return "error usage: clock frozen|running";
    clock_.setFrozen(words[1] == "frozen");
    return "ok " + std::to_string(clock_.now());
  }
  if (verb == "network") {
    if (words.size() < 2 || words.size() > 4) return "error usage: network none | network MAC [IP|-] [SUBNET|-]";
    std::optional<Proto::NetworkFingerprint> next;
    if (words[1] != "none") {
      Proto::NetworkFingerprint fingerprint;
      fingerprint.gatewayMac = words[1];
      if (words.size() > 2 && words[2] != "-") fingerprint.gatewayIp = words[2];
      if (words.size() > 3 && words[3] != "-") fingerprint.subnet = words[3];
      next = fingerprint;
    }
    // Overrides hold only on the network they were set on.
    bool moved = next.has_value() != network_.has_value() || (next && next->gatewayMac != network_->gatewayMac);
    if (moved) overrides_.clear();
    network_ = next;
    changed();
    return done("ok");
  }
  if (verb == "sleep") {
    overrides_.clear();
    changed();
    return done("ok");
  }
  if (verb == "ssid") {
    std::string name = restOf(line, 1);
    if (name.empty()) return "error usage: ssid NAME | ssid none";
    if (name == "none") {
      baseSsid_.reset();
    } else {
      baseSsid_ = name;
    }
    changed();
    return done("ok");
  }
  if (verb == "handshake") {
    if (words.size() != 3) return "error usage: handshake TUNNEL none|AGE";
    Tunnel* t = find(words[1]);
    if (!t) return "error no tunnel is named " + words[1];
    if (!t->actuallyUp) return "error " + words[1] + " is not up";
    if (words[2] == "none") {
      t->handshakeAt.reset();
      // The wait for the next first handshake starts again.
      t->raisedAt = now;
    } else {
      auto age = wholeNumber(words[2]);
      if (!age) return "error usage: handshake TUNNEL none|AGE";
      t->handshakeAt = *age > now ? 0 : now - *age;
    }
    ++version_;
    return done("ok");
  }
  if (verb == "peer") {
    if (words.size() != 3 || (words[2] != "answering" && words[2] != "silent")) return "error usage: peer TUNNEL answering|silent";
    Tunnel* t = find(words[1]);
    if (!t) return "error no tunnel is named " + words[1];
    t->peerAnswers = words[2] == "answering";
    changed();
    return done("ok");
  }
  if (verb == "clashes") {
    json list = json::parse(restOf(line, 1), nullptr, false);
    auto read = recordList<Proto::Collision>(list, "clashes");
    if (list.is_discarded() || !read) return "error usage: clashes [COLLISION, ...] (" + (read ? std::string("not JSON") : read.error()) + ")";
    installClashes_ = *read;
    changed();
    return "ok";
  }
  if (verb == "tunnel") {
    if (words.size() < 3) return "error usage: tunnel NAME {FIXTURE KEYS}";
    Tunnel* t = find(words[1]);
    if (!t) return "error no tunnel is named " + words[1];
    json keys = json::parse(restOf(line, 2), nullptr, false);
    if (keys.is_discarded() || !keys.is_object()) return "error usage: tunnel NAME {FIXTURE KEYS}";
    if (keys.contains("name")) return "error a tunnel's name cannot change";
    Tunnel copy = *t;
    auto overrides = overrides_;
    auto applied = applyTunnelKeys(copy, keys, now);
    if (!applied) {
      overrides_ = std::move(overrides);
      return "error " + applied.error();
    }
    *t = std::move(copy);
    changed();
    return done("ok");
  }
  if (verb == "get") {
    json overrides = json::object();
    for (const auto& [name, force] : overrides_) overrides[name] = wire(force);
    json reports = json::object();
    for (const auto& [connection, report] : ssidReports_) {
      reports[std::to_string(connection)] = report.ssid ? json(*report.ssid) : json(nullptr);
    }
    auto ssid = currentSsid();
    json out = {
        {"now", now},
        {"frozen", clock_.frozen()},
        {"watching", watching_},
        {"stood_down", stoodDown_},
        {"cli_installed", cliInstalled_},
        {"ssid", ssid ? json(*ssid) : json(nullptr)},
        {"ssid_reports", reports},
        {"network", network_ ? wire(*network_) : json(nullptr)},
        {"overrides", overrides},
        {"tunnels", tunnels_.size()},
    };
    return "ok " + out.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  return "error unknown control command: " + verb;
}

}  // namespace harness
