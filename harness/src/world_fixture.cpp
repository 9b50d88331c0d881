// Reading a fixture into the world, and writing the world back in the same
// form.
#include <algorithm>
#include <limits>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "fixture_json.hpp"
#include "world.hpp"

namespace harness {
namespace {

using nlohmann::json;

// A text given as one string or as a list of lines.
std::expected<std::string, std::string> textOf(const json& value, std::string_view what) {
  // A string is used as is. A list gets a line feed after every line, the last included, so
  // ["a","b"] gives "a\nb\n" and an empty list gives "".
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
  // Only unsigned JSON numbers pass, so negatives and fractions fail, as does a value above T's
  // maximum. For example, 70000 read as a 16-bit field fails with "0 to 65535".
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n <= std::numeric_limits<T>::max()) return static_cast<T>(n);
  }
  return std::unexpected(std::string(what) + ": expected a whole number from 0 to " +
                         std::to_string(std::numeric_limits<T>::max()));
}

std::expected<std::int64_t, std::string> offset(const json& value, std::string_view what) {
  // Signed whole seconds are accepted, and fractions are refused.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::unexpected(std::string(what) + ": expected a whole number of seconds");
}

std::uint64_t shifted(std::uint64_t now, std::int64_t by) {
  // Going back past zero stops at 0. With now 100, -30 gives 70, -250 gives 0, and 20 gives 120.
  if (by < 0 && static_cast<std::uint64_t>(-by) > now) return 0;
  return by < 0 ? now - static_cast<std::uint64_t>(-by) : now + static_cast<std::uint64_t>(by);
}

using Done = std::expected<void, std::string>;
// Reads one fixture key's value; `where` names it in failures.
using Read = std::function<Done(const json& value, const std::string& where)>;

template <class N, class Field>
Read numberInto(Field& field) {
  // The reader keeps a reference to the field, so it must run while the field lives. Here every
  // table is used inside the function that builds it.
  return [&field](const json& value, const std::string& where) -> Done {
    auto n = number<N>(value, where);
    if (!n) return std::unexpected(n.error());
    field = *n;
    return {};
  };
}

template <class Field>
Read textInto(Field& field) {
  return [&field](const json& value, const std::string& where) -> Done {
    auto text = textOf(value, where);
    if (!text) return std::unexpected(text.error());
    field = *text;
    return {};
  };
}

Read flagInto(bool& field) {
  return [&field](const json& value, const std::string& where) -> Done {
    if (!value.is_boolean()) return std::unexpected(where + ": expected true or false");
    field = value.get<bool>();
    return {};
  };
}

template <class T, class Field>
Read recordInto(Field& field) {
  return [&field](const json& value, const std::string& where) -> Done {
    auto read = record<T>(value, where);
    if (!read) return std::unexpected(read.error());
    field = *read;
    return {};
  };
}

template <class T, class Field>
Read recordsInto(Field& field) {
  return [&field](const json& value, const std::string& where) -> Done {
    auto list = recordList<T>(value, where);
    if (!list) return std::unexpected(list.error());
    // assign lets one reader fill a vector or the samples deque alike.
    field.assign(list->begin(), list->end());
    return {};
  };
}

// `read`, or `none` for a null.
Read orNull(Read read, std::function<void()> none) {
  return [read = std::move(read), none = std::move(none)](const json& value, const std::string& where) -> Done {
    // A null runs `none` and skips `read` entirely.
    if (value.is_null()) {
      none();
      return {};
    }
    return read(value, where);
  };
}

// A text or null, as one string only.
Read nullableText(std::optional<std::string>& field) {
  // Unlike textInto, a list of lines is refused here.
  return [&field](const json& value, const std::string& where) -> Done {
    if (value.is_null()) {
      field.reset();
    } else if (value.is_string()) {
      field = value.get<std::string>();
    } else {
      return std::unexpected(where + ": expected a string or null");
    }
    return {};
  };
}

template <class T>
Read nullableRecord(std::optional<T>& field) {
  return orNull(recordInto<T>(field), [&field] { field.reset(); });
}

}  // namespace

// Every key is checked before any is applied. Then readers run in table order, configs are read, a
// sample history may be built, and latency and loss get defaults. A failure partway leaves earlier
// keys already written to `t` and overrides_.
std::expected<void, std::string> World::applyTunnelKeys(Tunnel& t, const json& entry, std::uint64_t now) {
  if (!entry.is_object()) return std::unexpected("a tunnel must be an object");
  // Every key a tunnel may hold, read in this order: the issued record before
  // its term, whether the peer answers before when the tunnel came up, and
  // that before the handshake's age.
  const std::pair<const char*, Read> readers[] = {
      {"name", [](const json&, const std::string&) -> Done { return {}; }},  // the caller's
      {"slot", numberInto<std::uint32_t>(t.slot)},
      {"config", textInto(t.config)},
      {"remote", orNull(textInto(t.remote), [&t] { t.remote.reset(); })},
      {"hooks", textInto(t.hooks)},
      {"label", nullableText(t.label)},
      {"policy", recordInto<Proto::TunnelPolicy>(t.policy)},
      {"override", orNull(
                       [this, &t](const json& value, const std::string& where) -> Done {
                         auto force = record<Proto::Force>(value, where);
                         if (!force) return std::unexpected(force.error());
                         // Overrides live in the world keyed by the tunnel's name, so t.name must
                         // be set before this runs.
                         overrides_[t.name] = *force;
                         return {};
                       },
                       [this, &t] { overrides_.erase(t.name); })},
      {"issued", nullableRecord(t.issued)},
      {"term_ends_in_secs",
       [&t, now](const json& value, const std::string& where) -> Done {
         // The issued record may come from this same entry, because "issued" is read before this
         // key.
         if (!t.issued) return std::unexpected(where + ": the tunnel has no issued record");
         auto by = offset(value, where);
         if (!by) return std::unexpected(by.error());
         t.issued->termEndsAt = shifted(now, *by);
         return {};
       }},
      {"awaiting_config", flagInto(t.awaitingConfig)},
      {"collisions", recordsInto<Proto::Collision>(t.collisions)},
      {"warnings", recordsInto<Proto::Warning>(t.warnings)},
      {"dns_overridden_by", nullableRecord(t.dnsOverriddenBy)},
      {"dns_held", nullableRecord(t.dnsHeld)},
      {"pre_up_failed", nullableText(t.preUpFailed)},
      {"peer_answers", flagInto(t.peerAnswers)},
      {"come_up_secs", numberInto<std::uint32_t>(t.comeUpSecs)},
      {"rx_bytes", numberInto<std::uint64_t>(t.rxBytes)},
      {"tx_bytes", numberInto<std::uint64_t>(t.txBytes)},
      {"latency_ms", numberInto<std::uint32_t>(t.latencyMs)},
      {"loss_permil", numberInto<std::uint16_t>(t.lossPermil)},
      {"up_since", orNull(
                       [&t, now](const json& value, const std::string& where) -> Done {
                         auto by = offset(value, where);
                         if (!by) return std::unexpected(by.error());
                         // A start in the future is refused, so upSince never passes now.
                         if (*by > 0) return std::unexpected(where + ": must be 0 or negative (seconds before now)");
                         t.actuallyUp = true;
                         t.upSince = shifted(now, *by);
                         // A tunnel that has been up a while has shaken hands, unless told otherwise.
                         std::uint64_t age = std::min<std::uint64_t>(5, now - *t.upSince);
                         t.handshakeAt = t.peerAnswers ? std::optional<std::uint64_t>(now - age) : std::nullopt;
                         return {};
                       },
                       [&t] {
                         // A null marks the tunnel down and clears all its timing.
                         t.actuallyUp = false;
                         t.upSince.reset();
                         t.raisedAt.reset();
                         t.handshakeAt.reset();
                       })},
      {"handshake_age_secs", orNull(
                                 [&t, now](const json& value, const std::string& where) -> Done {
                                   auto age = number<std::uint64_t>(value, where);
                                   if (!age) return std::unexpected(age.error());
                                   // Clamped at 0 like the control verb: with now 30, an age of 50
                                   // gives 0.
                                   t.handshakeAt = *age > now ? 0 : now - *age;
                                   return {};
                                 },
                                 [&t] { t.handshakeAt.reset(); })},
      {"samples", recordsInto<Proto::Sample>(t.samples)},
  };
  for (const auto& [key, value] : entry.items()) {
    // The check runs before any reader, so an unknown key fails before anything is written.
    const bool known = std::any_of(std::begin(readers), std::end(readers),
                                   [&key](const auto& reader) { return key == reader.first; });
    if (!known) return std::unexpected("unknown tunnel key: " + key);
  }
  for (const auto& [key, read] : readers) {
    if (!entry.contains(key)) continue;
    // Failures are named as "tunnel.key", e.g. "office.slot".
    if (auto done = read(entry.at(key), t.name + "." + key); !done) return done;
  }
  auto has = [&](const char* key) { return entry.contains(key); };
  // The daemon holds only configs that read; an empty one is a purchased
  // tunnel's that has not come yet.
  if (has("config")) {
    // The old reading is dropped first, so an empty config leaves nothing read.
    t.read = {};
    if (!t.config.empty()) {
      auto read = readConfig(t.config);
      if (!read) return std::unexpected(t.name + ".config: the config " + read.error());
      t.read = std::move(*read);
    }
  }
  if (has("remote") && t.remote) {
    // The far side's config is only checked; what it reads to is not kept.
    auto read = readConfig(*t.remote);
    if (!read) return std::unexpected(t.name + ".remote: the far side's config " + read.error());
  }
  // A tunnel that starts up has a past: up to an hour of history leading to its counters.
  if (t.actuallyUp && t.upSince && t.samples.empty() && (has("up_since") || has("rx_bytes"))) {
    constexpr std::uint64_t every = 10;
    // With now 7205 and upSince 7000, from is max(7000, 3605), which is 7000, and it is rounded up
    // to a multiple of 10. Samples then fall at 7000, 7010, … 7200, which is 21 of them.
    std::uint64_t from = std::max(*t.upSince, now > 3600 ? now - 3600 : 0);
    from = (from + every - 1) / every * every;
    std::uint64_t span = now - *t.upSince;
    // span > 0 skips a tunnel that came up this very second, which would otherwise divide by zero.
    for (std::uint64_t at = from; at <= now && span > 0; at += every) {
      std::uint64_t since = at - *t.upSince;
      // The division comes first, so rates are whole bytes per second. With rx 1000 over 205 s,
      // 1000/205 is 4, and the sample at 7100 gets 4 × 100 = 400.
      t.samples.push_back({at, t.rxBytes / span * since, t.txBytes / span * since});
    }
  }
  // An up tunnel that has shaken hands reports 20 ms and no loss unless told otherwise.
  if (t.actuallyUp && !t.latencyMs && t.handshakeAt) t.latencyMs = 20;
  if (t.actuallyUp && !t.lossPermil && t.handshakeAt) t.lossPermil = 0;
  ++version_;
  return {};
}

std::expected<World, std::string> World::fromFixture(std::string_view text, WorldOptions options) {
  json fixture = json::parse(text, nullptr, false);
  // Parsing does not throw, and a non-object is refused the same way as bad JSON.
  if (fixture.is_discarded() || !fixture.is_object()) return std::unexpected("the fixture is not a JSON object");
  // "now" and "tunnels" are read apart from the table below.
  static const std::set<std::string> topKeys{"daemon_version", "now",      "network",         "ssid",
                                             "come_up_secs",   "networks", "install_clashes", "cli_installed",
                                             "stood_down",     "tunnels"};
  for (const auto& [key, value] : fixture.items()) {
    if (!topKeys.contains(key)) return std::unexpected("unknown fixture key: " + key);
  }
  // Without "now", time starts at the wall clock.
  std::uint64_t start = wallSeconds();
  if (fixture.contains("now")) {
    auto n = number<std::uint64_t>(fixture["now"], "now");
    if (!n) return std::unexpected(n.error());
    start = *n;
  }
  // The world exists before the readers, because they write straight into its fields.
  World world(start, options.frozen);
  // A null network or Wi-Fi name leaves none.
  const std::pair<const char*, Read> readers[] = {
      {"daemon_version",
       [&world](const json& value, const std::string& where) -> Done {
         if (!value.is_string()) return std::unexpected(where + ": expected a string");
         world.daemonVersion_ = value.get<std::string>();
         return {};
       }},
      {"network", orNull(recordInto<Proto::NetworkFingerprint>(world.network_), [] {})},
      {"ssid", nullableText(world.baseSsid_)},
      {"come_up_secs", numberInto<std::uint32_t>(world.comeUpSecs_)},
      {"networks", recordsInto<Proto::Place>(world.networks_)},
      {"install_clashes", recordsInto<Proto::Collision>(world.installClashes_)},
      {"cli_installed", flagInto(world.cliInstalled_)},
      {"stood_down", flagInto(world.stoodDown_)},
  };
  for (const auto& [key, read] : readers) {
    if (!fixture.contains(key)) continue;
    // Top-level failures are named by the bare key.
    if (auto done = read(fixture.at(key), key); !done) return std::unexpected(done.error());
  }
  if (fixture.contains("tunnels")) {
    if (!fixture["tunnels"].is_array()) return std::unexpected("tunnels: expected a list");
    // Names and slots taken so far, kept as the list grows: looking each
    // new tunnel up in the list made a large fixture's start grow with the
    // square of its tunnels.
    std::set<std::string, std::less<>> names;
    std::set<std::uint32_t> slots;
    // Slots are only ever taken, so the lowest free one only moves up.
    std::uint32_t lowestFree = 0;
    world.tunnels_.reserve(fixture["tunnels"].size());
    for (const auto& entry : fixture["tunnels"]) {
      if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string())
        return std::unexpected("every tunnel needs a name");
      Tunnel t;
      t.name = entry["name"].get<std::string>();
      // The name is checked before any keys are read.
      if (!names.insert(t.name).second) return std::unexpected("two tunnels are named " + t.name);
      while (slots.contains(lowestFree)) ++lowestFree;
      t.slot = lowestFree;
      auto applied = world.applyTunnelKeys(t, entry, start);
      if (!applied) return std::unexpected(applied.error());
      // Only a purchased tunnel still awaiting its config may have an empty one.
      if (t.config.empty() && !t.awaitingConfig)
        return std::unexpected(t.name + ": a tunnel needs a config unless it is awaiting one");
      slots.insert(t.slot);
      world.tunnels_.push_back(std::move(t));
    }
  }
  // Settling is marked done up to the start, reconcile applies the first decisions, and dirty_ is
  // cleared so loading is not itself a change to save.
  world.settledTo_ = start;
  world.reconcile(start);
  world.dirty_ = false;
  return world;
}

std::string World::snapshot() {
  std::uint64_t now = clock_.now();
  // Settling first means counters and ages are current as of the "now" written out.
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
    // Only a tunnel with an override gets the key, matching how the reader treats its absence.
    if (auto o = overrides_.find(t.name); o != overrides_.end()) entry["override"] = wire(o->second);
    if (t.comeUpSecs) entry["come_up_secs"] = *t.comeUpSecs;
    if (t.latencyMs) entry["latency_ms"] = *t.latencyMs;
    if (t.lossPermil) entry["loss_permil"] = *t.lossPermil;
    // Times are written relative to now, clamped so a time ahead of now gives 0. With upSince 900
    // and now 1000 this writes -100, which reloading turns back into 900 through shifted().
    // Samples are not written, and reloading rebuilds them because up_since is present.
    if (t.actuallyUp && t.upSince) {
      entry["up_since"] = -static_cast<std::int64_t>(now - std::min(now, *t.upSince));
      entry["handshake_age_secs"] = t.handshakeAt ? json(now - std::min(now, *t.handshakeAt)) : json(nullptr);
    }
    out["tunnels"].push_back(std::move(entry));
  }
  // Two-space indents, with bad UTF-8 replaced rather than throwing.
  return out.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace harness
