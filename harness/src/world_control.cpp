// The world's part of the control channel: scripted changes to the
// simulated world, one line each.
#include <charconv>

#include <nlohmann/json.hpp>

#include "control_line.hpp"
#include "fixture_json.hpp"
#include "unicode/unicode.hpp"
#include "world.hpp"

namespace harness {
namespace {

using nlohmann::json;

// Accepts only a whole unsigned decimal filling the text. "30" gives 30, while "30s", "-5", "" or
// a value past the 64-bit range give nothing.
std::optional<std::uint64_t> wholeNumber(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The rest of a control line after its first `skip` words, as written.
std::string restOf(std::string_view line, std::size_t skip) {
  std::size_t at = 0;
  auto space = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  };
  // Each pass skips blanks and then one word. Inner spacing of what remains is kept, and trailing
  // blanks and a carriage return are cut, so restOf("ssid  My  Net \r", 1) gives "My  Net".
  for (std::size_t i = 0; i < skip; ++i) {
    space();
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
  }
  space();
  std::string rest(line.substr(at));
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
  return rest;
}

}  // namespace

std::string World::control(std::string_view line) {
  auto words = wordsOf(line);
  if (words.empty()) return "error empty control line";
  // Whatever is taken from here ends up in replies, which must be UTF-8.
  if (!unicode::valid(line)) return "error the control line is not UTF-8";
  const std::string& verb = words[0];
  // Settling first makes every verb see the tunnels as they stand at this second. The same `now`
  // is the base for handshake ages and tunnel key offsets below.
  std::uint64_t now = clock_.now();
  settle(now);
  // Verbs that change what tunnels should do return through here, so reconcile runs after the
  // change and lets tunnels follow the new network, Wi-Fi name or overrides.
  auto done = [&](std::string reply) {
    reconcile(clock_.now());
    return reply;
  };
  if (verb == "now") return "ok " + std::to_string(now);
  if (verb == "advance") {
    auto secs = words.size() == 2 ? wholeNumber(words[1]) : std::nullopt;
    if (!secs) return "error usage: advance SECONDS";
    // Refusing leaves the clock untouched rather than letting it run past SimClock::latest.
    if (!clock_.canAdvance(*secs)) {
      return "error advancing " + words[1] + " seconds would take simulated time past " +
             std::to_string(SimClock::latest);
    }
    clock_.advance(*secs);
    // Settling after the jump steps each tunnel through the skipped seconds.
    settle(clock_.now());
    return "ok " + std::to_string(clock_.now());
  }
  if (verb == "clock") {
    if (words.size() != 2 || (words[1] != "frozen" && words[1] != "running"))
      return "error usage: clock frozen|running";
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
    // Sleeping drops every override, as a move to another network does.
    overrides_.clear();
    changed();
    return done("ok");
  }
  if (verb == "ssid") {
    // The rest of the line is taken as written, so a name with spaces survives. The literal word
    // "none" always clears the name instead of setting it.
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
      // AGE counts back from now and stops at 0. With now 100, age 10 gives 90, and age 250 gives
      // 0.
      t->handshakeAt = *age > now ? 0 : now - *age;
    }
    // Only version_ moves here, so the cached status reply is rebuilt; changed() is not called.
    ++version_;
    return done("ok");
  }
  if (verb == "peer") {
    if (words.size() != 3 || (words[2] != "answering" && words[2] != "silent"))
      return "error usage: peer TUNNEL answering|silent";
    Tunnel* t = find(words[1]);
    if (!t) return "error no tunnel is named " + words[1];
    t->peerAnswers = words[2] == "answering";
    changed();
    return done("ok");
  }
  if (verb == "clashes") {
    // Parsing does not throw: bad text gives a discarded value, which the check below turns into a
    // usage error.
    json list = json::parse(restOf(line, 1), nullptr, false);
    auto read = recordList<Proto::Collision>(list, "clashes");
    if (list.is_discarded() || !read)
      return "error usage: clashes [COLLISION, ...] (" + (read ? std::string("not JSON") : read.error()) + ")";
    installClashes_ = *read;
    changed();
    // The whole list is replaced, and it returns without reconciling.
    return "ok";
  }
  if (verb == "tunnel") {
    if (words.size() < 3) return "error usage: tunnel NAME {FIXTURE KEYS}";
    Tunnel* t = find(words[1]);
    if (!t) return "error no tunnel is named " + words[1];
    json keys = json::parse(restOf(line, 2), nullptr, false);
    if (keys.is_discarded() || !keys.is_object()) return "error usage: tunnel NAME {FIXTURE KEYS}";
    // A tunnel is found by its name, and overrides_ is keyed by it.
    if (keys.contains("name")) return "error a tunnel's name cannot change";
    // Keys are applied to a copy, and overrides_ is saved too, since the "override" key writes
    // overrides_ directly. A failure partway then leaves both as they were.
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
    // Reads only: nothing is marked changed or reconciled.
    for (const auto& [name, force] : overrides_) overrides[name] = wire(force);
    json reports = json::object();
    for (const auto& [connection, report] : ssidReports_) {
      // Connections that reported no Wi-Fi name show null.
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
    // Replacing bad UTF-8 while dumping keeps the reply line valid rather than throwing.
    return "ok " + out.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  return "error unknown control command: " + verb;
}

}  // namespace harness
