// The simulated daemon driven directly with request lines written by hand:
// the effects of each request in the next status, and the simulation over
// frozen time.
#include <gtest/gtest.h>

#include <array>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "redact.hpp"
#include "world.hpp"

namespace harness {
namespace {

using nlohmann::json;

// The clock in twoTunnels starts here. With time frozen it moves only by "advance", so every time
// the tests expect is this value plus the seconds advanced.
constexpr std::uint64_t start = 1'800'000'000;

// Two tunnels on the network "aa:aa": wg0 comes up on its own except at the
// café, wg1 only by hand; wg1 was made here (it has a far side).
const char* const twoTunnels = R"({
  "now": 1800000000,
  "network": {"gateway_mac": "aa:aa", "gateway_ip": null, "subnet": null},
  "come_up_secs": 4,
  "tunnels": [
    {"name": "wg0",
     "config": ["# Name = Office", "[Interface]", "PrivateKey = a", "Address = 10.200.1.2/32",
                "[Peer]", "PublicKey = b", "AllowedIPs = 10.0.0.0/8, 192.168.7.0/24", "Endpoint = x.example:51820"],
     "policy": {"auto_on": true, "except": [{"ssid": "Cafe", "network": null}]}},
    {"name": "wg1",
     "config": ["[Interface]", "PrivateKey = c", "[Peer]", "PublicKey = d", "AllowedIPs = 0.0.0.0/0"],
     "remote": ["[Interface]", "PrivateKey = e", "ListenPort = 51821", "[Peer]", "PublicKey = c"],
     "policy": {"auto_on": false, "except": []},
     "collisions": [{"range": "10.0.0.0/8", "against": "wg0", "kind": "range_shared"}]}
  ]
})";

// The least text that reads as a config, as a JSON string's contents.
const std::string least = R"([Interface]\nPrivateKey = e\n[Peer]\nPublicKey = f\n)";

class WorldTest : public ::testing::Test {
 protected:
  // Each test starts from the two-tunnel fixture, and load can replace it partway through a test.
  void SetUp() override { load(twoTunnels); }

  void load(std::string_view fixture) {
    // frozen keeps the clock still between requests, so handshakes, samples and counters change
    // only when a test advances time.
    auto made = World::fromFixture(fixture, {.frozen = true});
    ASSERT_TRUE(made) << made.error();
    // emplace destroys any earlier world first, so a test that loads a second fixture runs against
    // the new one only.
    world_.emplace(std::move(*made));
  }
  // The reply must parse as JSON, or json::parse throws and the test fails. connection identifies
  // the client sending the line, which matters for state held per connection, such as the Wi-Fi
  // name.
  json ask(std::string_view line, std::uint64_t connection = 1) {
    return json::parse(world_->answer(connection, line));
  }
  void okay(std::string_view line, std::uint64_t connection = 1) {
    auto reply = ask(line, connection);
    // An ASSERT inside a helper returns only from okay, not from the test. The message shows the
    // whole reply.
    ASSERT_EQ(reply["result"], "ok") << line << " -> " << reply.dump();
  }
  json status() { return ask(R"({"command":"status"})"); }
  // Takes a fresh status on each call and returns the named tunnel's object, or a JSON null when
  // no tunnel matches; the removal checks rely on that null.
  json tunnel(std::string_view name) {
    auto s = status();
    for (const auto& t : s["tunnels"]) {
      if (t["name"] == name) return t;
    }
    return nullptr;
  }
  // Control lines are plain text and answer "ok ..." or "error ...". They change the simulated
  // surroundings and clock directly rather than through request lines.
  std::string control(std::string_view line) { return world_->control(line); }

  std::optional<World> world_;
};

TEST_F(WorldTest, StatusWritesEveryKeyNullOnlyForAbsentOptionals) {
  auto s = status();
  for (const char* key : {"updated_at", "daemon_version", "network", "ssid", "cpu_ms", "tunnels"}) {
    EXPECT_TRUE(s.contains(key)) << key;
  }
  EXPECT_EQ(s["updated_at"], start);
  // ssid is null because no connection has reported a Wi-Fi name yet.
  EXPECT_TRUE(s["ssid"].is_null());
  const std::array<const char*, 23> keys{"name",
                                         "slot",
                                         "label",
                                         "desired_up",
                                         "actually_up",
                                         "reason",
                                         "policy_up",
                                         "auto_on",
                                         "allowed_ips",
                                         "default_route",
                                         "default_route_held_by",
                                         "collisions",
                                         "warnings",
                                         "dns_overridden_by",
                                         "dns_held",
                                         "pre_up_failed",
                                         "last_handshake_age_secs",
                                         "latency_ms",
                                         "loss_permil",
                                         "rx_bytes",
                                         "tx_bytes",
                                         "up_since",
                                         "issued"};
  for (const auto& t : s["tunnels"]) {
    // The size check together with contains on each name shows that no key is missing and none is
    // extra.
    EXPECT_EQ(t.size(), keys.size());
    for (const char* key : keys) EXPECT_TRUE(t.contains(key)) << key;
    // Fields with a default are never null.
    for (const char* key :
         {"slot", "label", "policy_up", "auto_on", "allowed_ips", "default_route", "collisions", "warnings"}) {
      EXPECT_FALSE(t[key].is_null()) << key;
    }
  }
  auto wg0 = tunnel("wg0");
  // The label comes from the "# Name = Office" line of wg0's config, and allowed_ips keeps both
  // ranges split at the comma.
  EXPECT_EQ(wg0["label"], "Office");
  EXPECT_EQ(wg0["allowed_ips"], json::array({"10.0.0.0/8", "192.168.7.0/24"}));
  EXPECT_EQ(tunnel("wg1")["default_route"], true);
}

TEST_F(WorldTest, ReasonsFollowPolicyNetworkAndWifiName) {
  // wg0 has auto_on true, so policy raises it. wg1 has auto_on false and stays down until raised
  // by hand.
  EXPECT_EQ(tunnel("wg0")["reason"], "auto");
  EXPECT_EQ(tunnel("wg0")["desired_up"], true);
  EXPECT_EQ(tunnel("wg1")["reason"], "by_hand");
  EXPECT_EQ(tunnel("wg1")["desired_up"], false);

  // The exception is by Wi-Fi name: reported on a connection, it takes the tunnel down.
  okay(R"({"command":"set_ssid","ssid":"Cafe"})", 7);
  EXPECT_EQ(tunnel("wg0")["reason"], "excepted");
  EXPECT_EQ(tunnel("wg0")["desired_up"], false);
  EXPECT_EQ(tunnel("wg0")["actually_up"], false);
  EXPECT_EQ(tunnel("wg0")["policy_up"], false);

  // An exception by gateway: the policy names this network.
  okay(
      R"({"command":"set_policy","tunnel":"wg1","policy":{"auto_on":true,"except":[{"ssid":null,"network":{"gateway_mac":"aa:aa","gateway_ip":null,"subnet":null}}]}})");
  EXPECT_EQ(tunnel("wg1")["reason"], "excepted");
  EXPECT_EQ(tunnel("wg1")["auto_on"], true);
  // A different gateway no longer matches the exception, so auto_on takes over.
  control("network bb:bb");
  EXPECT_EQ(tunnel("wg1")["reason"], "auto");
}

TEST_F(WorldTest, OverrideHoldsOnItsNetworkOnly) {
  // Forcing wg1 on raises it although its policy would keep it down, and policy_up still reports
  // that policy.
  okay(R"({"command":"set_override","tunnel":"wg1","force":"on"})");
  auto wg1 = tunnel("wg1");
  EXPECT_EQ(wg1["reason"], "override");
  EXPECT_EQ(wg1["desired_up"], true);
  EXPECT_EQ(wg1["actually_up"], true);
  EXPECT_EQ(wg1["policy_up"], false);

  // The same network again is no change.
  EXPECT_EQ(control("network aa:aa"), "ok");
  EXPECT_EQ(tunnel("wg1")["reason"], "override");

  // Moving to another network ends the override. wg1 falls back to its by-hand policy and goes
  // down.
  EXPECT_EQ(control("network cc:cc 10.0.0.1 10.0.0.0/24"), "ok");
  wg1 = tunnel("wg1");
  EXPECT_EQ(wg1["reason"], "by_hand");
  EXPECT_EQ(wg1["desired_up"], false);
  EXPECT_EQ(wg1["actually_up"], false);

  // Forcing off works the same way against a policy that would raise the tunnel.
  okay(R"({"command":"set_override","tunnel":"wg0","force":"off"})");
  EXPECT_EQ(tunnel("wg0")["reason"], "override");
  EXPECT_EQ(tunnel("wg0")["desired_up"], false);
  // Clearing the override hands wg0 back to its policy.
  okay(R"({"command":"clear_override","tunnel":"wg0"})");
  EXPECT_EQ(tunnel("wg0")["reason"], "auto");
  // Runs the sleep control with nothing checked after it.
  control("sleep");
}

TEST_F(WorldTest, SleepEndsOverrides) {
  okay(R"({"command":"set_override","tunnel":"wg0","force":"off"})");
  // Sleep drops the forced-off override, so wg0 is back under its policy.
  EXPECT_EQ(control("sleep"), "ok");
  EXPECT_EQ(tunnel("wg0")["reason"], "auto");
}

TEST_F(WorldTest, ControlRefusesWhatItCannotUse) {
  // Each line lacks an argument, has one that does not parse, names an unknown tunnel or peer
  // state, has too many words, or uses a verb that is not accepted. Every one must answer starting
  // with "error ".
  for (const char* line : {"",
                           "advance",
                           "advance x",
                           "advance -5",
                           "clock fast",
                           "network",
                           "network a b c d",
                           "handshake wg0",
                           "handshake wg0 soon",
                           "peer wg0 loud",
                           "peer nope silent",
                           "tunnel wg0",
                           "tunnel wg0 {bad",
                           R"(tunnel wg0 {"name":"x"})",
                           R"(tunnel wg0 {"slot":-1})",
                           R"(tunnel nope {"slot":1})",
                           "clashes {}",
                           "ssid",
                           "ssid \xff",
                           "launch"}) {
    // control is called a second time only to print the answer when the check fails.
    EXPECT_TRUE(control(line).starts_with("error ")) << line << " -> " << control(line);
  }
  // A refused change leaves the tunnel as it was.
  EXPECT_EQ(tunnel("wg0")["slot"], 0);
  // The slot would be accepted but the policy is not. The change is refused as a whole, so slot
  // stays 0.
  EXPECT_EQ(control(R"(tunnel wg0 {"slot":5,"policy":{"auto_on":"no"}})").substr(0, 5), "error");
  EXPECT_EQ(tunnel("wg0")["slot"], 0);
}

TEST_F(WorldTest, AdvanceThatWouldWrapTimeIsRefused) {
  const std::uint64_t latest = 9'223'372'036'854'775'807;  // the largest signed 64-bit time
  // All three counts overflow: the largest unsigned 64-bit value, one past it, and the largest
  // signed 64-bit time, which passes that limit once added to start. Each is refused and now stays
  // at start.
  for (const std::string& count :
       {std::string("18446744073709551615"), std::string("18446744073709551616"), std::to_string(latest)}) {
    EXPECT_TRUE(control("advance " + count).starts_with("error ")) << count;
    EXPECT_EQ(control("now"), "ok " + std::to_string(start)) << count;
  }
  // Advancing by exactly the gap reaches the limit, so the bound is inclusive.
  EXPECT_EQ(control("advance " + std::to_string(latest - start)), "ok " + std::to_string(latest));
  // At the limit any further second is refused. advance 0 is still accepted, and status reports
  // the limit time.
  EXPECT_TRUE(control("advance 1").starts_with("error "));
  EXPECT_EQ(control("advance 0"), "ok " + std::to_string(latest));
  EXPECT_EQ(status()["updated_at"], latest);
}

TEST_F(WorldTest, RequestsAboutAnUnknownTunnelAreRefused) {
  for (const char* line : {
           R"({"command":"set_override","tunnel":"nope","force":"on"})",
           R"({"command":"clear_override","tunnel":"nope"})",
           R"({"command":"set_policy","tunnel":"nope","policy":{"auto_on":true,"except":[]}})",
           R"({"command":"read_config","tunnel":"nope"})",
           R"({"command":"write_config","tunnel":"nope","config":"x"})",
           R"({"command":"remove_tunnel","tunnel":"nope"})",
           R"({"command":"set_label","tunnel":"nope","label":null})",
           R"({"command":"history","tunnel":"nope","window_secs":0})",
           R"({"command":"read_hooks","tunnel":"nope"})",
           R"({"command":"write_hooks","tunnel":"nope","hooks":"x"})",
           R"({"command":"read_remote_config","tunnel":"nope"})",
           R"({"command":"write_remote_config","tunnel":"nope","config":"x"})",
           R"({"command":"write_privacy","tunnel":"nope","legs":1,"dns":[]})",
           // The missing tunnel is named before anything else is wrong.
           R"({"command":"write_config","tunnel":"nope","config":""})",
       }) {
    // Every tunnel-scoped command checks the name first and gives the same message.
    auto reply = ask(line);
    EXPECT_EQ(reply["result"], "error") << line;
    EXPECT_EQ(reply["message"], "no tunnel is named nope") << line;
  }
}

TEST_F(WorldTest, UnknownCommandsAndUnreadableLinesGetClearErrors) {
  struct Case {
    const char* line;
    const char* message;
  };
  // Command words are matched with case, so "Status" is unknown.
  for (const auto& c : std::initializer_list<Case>{
           {R"({"command":"Status"})", "unknown command: Status"},
           {R"({"command":"reboot"})", "unknown command: reboot"},
       }) {
    auto reply = ask(c.line);
    EXPECT_EQ(reply["result"], "error");
    EXPECT_EQ(reply["message"], c.message);
  }
  // None of these can be read as a request. They are an empty line, non-JSON text, a non-object, a
  // non-string command, a missing command, history without its window, an unclosed object, and
  // bytes that are not UTF-8. Each reply starts with the same fixed prefix.
  for (const char* line : {"", "not json", "[1,2]", R"({"command":1})", R"({"tunnel":"wg0"})",
                           R"({"command":"history","tunnel":"wg0"})", "{\"command\":\"status\"", "\xff\xfe"}) {
    auto reply = ask(line);
    EXPECT_EQ(reply["result"], "error") << line;
    EXPECT_TRUE(reply["message"].get<std::string>().starts_with("the request could not be read: ")) << reply.dump();
  }
}

TEST_F(WorldTest, TunnelsAreAddedAndRemovedWithEverythingKeyedToThem) {
  // The new tunnel takes slot 2, after wg0 and wg1. With no name line and no peer remark its label
  // is empty. With no policy given it waits to be raised by hand.
  okay(
      R"({"command":"add_tunnel","name":"wg5","config":"[Interface]\nPrivateKey = e\n[Peer]\nPublicKey = f\nAllowedIPs = 10.9.0.0/16\n","remote":null})");
  auto wg5 = tunnel("wg5");
  ASSERT_FALSE(wg5.is_null());
  EXPECT_EQ(wg5["slot"], 2);
  EXPECT_EQ(wg5["label"], "");
  EXPECT_EQ(wg5["reason"], "by_hand");
  // A second add under the same name is refused, even with a valid config.
  EXPECT_EQ(ask(R"({"command":"add_tunnel","name":"wg5","config":")" + least + R"(","remote":null})")["message"],
            "a tunnel named wg5 already exists");
  // A name containing a space is refused, and so is an empty config.
  EXPECT_EQ(ask(R"({"command":"add_tunnel","name":"bad name","config":"x","remote":null})")["result"], "error");
  EXPECT_EQ(ask(R"({"command":"add_tunnel","name":"wg6","config":"","remote":null})")["result"], "error");

  // Forcing wg0 off before removing it lets the re-add below show that the override went with the
  // tunnel.
  okay(R"({"command":"set_override","tunnel":"wg0","force":"off"})");
  okay(R"({"command":"remove_tunnel","tunnel":"wg0"})");
  EXPECT_TRUE(tunnel("wg0").is_null());
  // wg1's clash with wg0 went with it; its policy is gone from the list.
  EXPECT_EQ(tunnel("wg1")["collisions"], json::array());
  auto policies = ask(R"({"command":"list_policies"})");
  // The reply nests the policy map under policies.policies, keyed by tunnel name.
  EXPECT_FALSE(policies["policies"]["policies"].contains("wg0"));
  EXPECT_TRUE(policies["policies"]["policies"].contains("wg5"));
  // A tunnel added again under the old name starts clean, without the old override.
  okay(R"({"command":"add_tunnel","name":"wg0","config":")" + least + R"(","remote":null})");
  EXPECT_EQ(tunnel("wg0")["reason"], "by_hand");
  // The freed slot 0 is taken again rather than a new slot 3.
  EXPECT_EQ(tunnel("wg0")["slot"], 0);
}

TEST_F(WorldTest, LabelsFallBackToTheConfigsNameComment) {
  struct Case {
    const char* tunnel;
    const char* request;
    const char* label;
  };
  // null clears the label so the config's name comment shows through, while an empty string is
  // kept as an empty label. wg1's config has no name line, so its fallback is empty.
  for (const auto& c : std::initializer_list<Case>{
           {"wg0", R"({"command":"set_label","tunnel":"wg0","label":"Work"})", "Work"},
           {"wg0", R"({"command":"set_label","tunnel":"wg0","label":null})", "Office"},
           {"wg0", R"({"command":"set_label","tunnel":"wg0","label":""})", ""},
           {"wg1", R"({"command":"set_label","tunnel":"wg1","label":"Everything"})", "Everything"},
           {"wg1", R"({"command":"set_label","tunnel":"wg1","label":null})", ""},
       }) {
    okay(c.request);
    EXPECT_EQ(tunnel(c.tunnel)["label"], c.label) << c.request;
  }
  // A new config brings a new name.
  okay(R"({"command":"write_config","tunnel":"wg1","config":"# name = Elsewhere\n)" + least + R"("})");
  EXPECT_EQ(tunnel("wg1")["label"], "Elsewhere");
  // Without a name line, the first remark of the peer names it.
  okay(R"({"command":"set_label","tunnel":"wg1","label":null})");
  // least ends inside the [Peer] section, so the remark appended after it is the peer's first
  // remark.
  okay(R"({"command":"write_config","tunnel":"wg1","config":")" + least + R"(# the lab bench\n"})");
  EXPECT_EQ(tunnel("wg1")["label"], "the lab bench");
}

TEST_F(WorldTest, WifiNameHoldsWhileItsConnectionStaysOpen) {
  // Connections 3 and 4 each report a Wi-Fi name, and the status shows the latest report.
  okay(R"({"command":"set_ssid","ssid":"Home"})", 3);
  EXPECT_EQ(status()["ssid"], "Home");
  okay(R"({"command":"set_ssid","ssid":"Cafe"})", 4);
  EXPECT_EQ(status()["ssid"], "Cafe");
  // When the later reporter closes, the name falls back to the one still held by connection 3.
  world_->connectionClosed(4);
  EXPECT_EQ(status()["ssid"], "Home");
  // A null ssid from connection 3 clears the name while that connection stays open.
  okay(R"({"command":"set_ssid","ssid":null})", 3);
  EXPECT_TRUE(status()["ssid"].is_null());
  okay(R"({"command":"set_ssid","ssid":"Cafe"})", 3);
  EXPECT_EQ(tunnel("wg0")["reason"], "excepted");
  // Closing the connection also drops its "Cafe" report, so wg0's exception no longer applies.
  world_->connectionClosed(3);
  EXPECT_TRUE(status()["ssid"].is_null());
  EXPECT_EQ(tunnel("wg0")["reason"], "auto");
}

TEST_F(WorldTest, StandDownLowersEverythingUntilLifted) {
  okay(R"({"command":"set_override","tunnel":"wg1","force":"on"})");
  // Standing down overrides even the forced-on wg1. Every tunnel reports stood_down and is down.
  okay(R"({"command":"stand_down","down":true})");
  auto s = status();
  for (const auto& t : s["tunnels"]) {
    EXPECT_EQ(t["reason"], "stood_down");
    EXPECT_EQ(t["desired_up"], false);
    EXPECT_EQ(t["actually_up"], false);
  }
  okay(R"({"command":"watching","on":true})");
  // control "get" returns the world's state as JSON text, which is searched for the flag.
  EXPECT_NE(control("get").find("\"watching\":true"), std::string::npos);
  // Lifting the stand-down restores each tunnel's earlier reason, including wg1's override, which
  // was kept throughout.
  okay(R"({"command":"stand_down","down":false})");
  EXPECT_EQ(tunnel("wg0")["reason"], "auto");
  EXPECT_EQ(tunnel("wg1")["reason"], "override");
  EXPECT_EQ(tunnel("wg1")["actually_up"], true);
}

TEST_F(WorldTest, ATunnelComesUpShakesHandsAndCarriesTraffic) {
  okay(R"({"command":"set_override","tunnel":"wg1","force":"on"})");
  // A freshly raised tunnel is up at once, with up_since at the current time, but it has no
  // handshake and no traffic yet.
  auto raising = tunnel("wg1");
  EXPECT_EQ(raising["actually_up"], true);
  EXPECT_TRUE(raising["last_handshake_age_secs"].is_null());
  EXPECT_EQ(raising["up_since"], start);
  EXPECT_EQ(raising["rx_bytes"], 0);

  // The fixture's come_up_secs is 4, so after 3 seconds there is still no handshake and after 4
  // the first one is brand new.
  control("advance 3");
  EXPECT_TRUE(tunnel("wg1")["last_handshake_age_secs"].is_null());
  control("advance 1");
  EXPECT_EQ(tunnel("wg1")["last_handshake_age_secs"], 0);

  // No renewal has come by 64 seconds in, so the age equals the 60 seconds just advanced.
  control("advance 60");
  auto up = tunnel("wg1");
  EXPECT_EQ(up["last_handshake_age_secs"], 60);
  EXPECT_GT(up["rx_bytes"].get<std::uint64_t>(), 0u);
  EXPECT_GT(up["tx_bytes"].get<std::uint64_t>(), 0u);
  EXPECT_FALSE(up["latency_ms"].is_null());
  EXPECT_FALSE(up["loss_permil"].is_null());

  // The handshake is renewed every two minutes.
  control("advance 100");
  // The first handshake is 160 seconds old by now, so an age below 120 means at least one renewal
  // has happened.
  EXPECT_LT(tunnel("wg1")["last_handshake_age_secs"].get<std::uint64_t>(), 120u);

  // A silent peer: the handshake ages and traffic stops.
  control("peer wg1 silent");
  control("advance 300");
  auto stale = tunnel("wg1");
  // A silent peer gives no renewal: the age keeps growing, latency goes null, and the rx counter
  // stops.
  EXPECT_GE(stale["last_handshake_age_secs"].get<std::uint64_t>(), 300u);
  EXPECT_TRUE(stale["latency_ms"].is_null());
  auto rx = stale["rx_bytes"];
  control("advance 10");
  EXPECT_EQ(tunnel("wg1")["rx_bytes"], rx);

  // handshake sets the age directly and "none" clears it, without touching up_since.
  EXPECT_EQ(control("handshake wg1 7"), "ok");
  EXPECT_EQ(tunnel("wg1")["last_handshake_age_secs"], 7);
  EXPECT_EQ(control("handshake wg1 none"), "ok");
  EXPECT_TRUE(tunnel("wg1")["last_handshake_age_secs"].is_null());
  EXPECT_EQ(tunnel("wg1")["up_since"], start);
  // The peer answers again after the usual delay.
  control("peer wg1 answering");
  control("advance 4");
  // After the peer answers, a new handshake comes the same 4 seconds later as on first coming up.
  EXPECT_EQ(tunnel("wg1")["last_handshake_age_secs"], 0);
  okay(R"({"command":"set_override","tunnel":"wg0","force":"off"})");
  // handshake acts only on a tunnel that is up, and wg0 was forced off just before.
  EXPECT_EQ(control("handshake wg0 none"), "error wg0 is not up");
  EXPECT_EQ(control("handshake nope 1"), "error no tunnel is named nope");
}

TEST_F(WorldTest, HistoryReturnsTheRequestedWindowAndAnHourForZero) {
  okay(R"({"command":"set_override","tunnel":"wg1","force":"on"})");
  // Two hours of samples exist before any history is read.
  control("advance 7200");
  std::uint64_t now = start + 7200;
  auto samplesOf = [&](std::uint64_t window) {
    return ask(R"({"command":"history","tunnel":"wg1","window_secs":)" + std::to_string(window) + "}")["samples"];
  };
  struct Case {
    std::uint64_t window;
    std::uint64_t span;
  };
  // A window of 0 is read as one hour, and other windows are returned as asked. Samples are 10
  // seconds apart, so an hour gives 3600 / 10 = 360. Each window ends with a sample at now and has
  // none at or before now - span.
  for (const auto& c : std::initializer_list<Case>{{0, 3600}, {3600, 3600}, {600, 600}, {60, 60}}) {
    auto samples = samplesOf(c.window);
    ASSERT_FALSE(samples.empty()) << c.window;
    EXPECT_EQ(samples.size(), c.span / 10) << c.window;
    for (const auto& s : samples) {
      EXPECT_GT(s["at"].get<std::uint64_t>(), now - c.span);
      EXPECT_LE(s["at"].get<std::uint64_t>(), now);
    }
    EXPECT_EQ(samples.back()["at"], now);
  }
  // Counters never fall within the samples.
  auto all = samplesOf(86400);
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_GE(all[i]["rx_bytes"].get<std::uint64_t>(), all[i - 1]["rx_bytes"].get<std::uint64_t>());
  }
  // wg0 came up by policy at the start, so it has its own hour of 360 samples.
  EXPECT_EQ(ask(R"({"command":"history","tunnel":"wg0","window_secs":0})")["samples"].size(), 360u);
}

TEST_F(WorldTest, RemoteConfigsOnlyForTunnelsMadeHere) {
  auto remote = ask(R"({"command":"read_remote_config","tunnel":"wg1"})");
  EXPECT_EQ(remote["result"], "config");
  // The fixture's remote lines read back joined with a newline after each line.
  EXPECT_EQ(remote["config"], "[Interface]\nPrivateKey = e\nListenPort = 51821\n[Peer]\nPublicKey = c\n");
  // wg0 has no remote in the fixture, so reading or writing its far side is refused.
  auto refused = ask(R"({"command":"read_remote_config","tunnel":"wg0"})");
  EXPECT_EQ(refused["result"], "error");
  EXPECT_EQ(ask(R"({"command":"write_remote_config","tunnel":"wg0","config":")" + least + R"("})")["result"], "error");
  okay(R"({"command":"write_remote_config","tunnel":"wg1","config":")" + least + R"("})");
  EXPECT_EQ(ask(R"({"command":"read_remote_config","tunnel":"wg1"})")["config"],
            "[Interface]\nPrivateKey = e\n[Peer]\nPublicKey = f\n");

  // Hooks are stored and read back as written.
  okay(R"({"command":"write_hooks","tunnel":"wg0","hooks":"PreUp = true\n"})");
  EXPECT_EQ(ask(R"({"command":"read_hooks","tunnel":"wg0"})")["hooks"], "PreUp = true\n");
  // The config list reads back the same way, with a newline after each line.
  EXPECT_EQ(ask(R"({"command":"read_config","tunnel":"wg1"})")["config"],
            "[Interface]\nPrivateKey = c\n[Peer]\nPublicKey = d\nAllowedIPs = 0.0.0.0/0\n");
}

// EVP_DecodeBlock writes three bytes for every four characters and counts padding as zero bytes,
// so one byte is dropped per trailing "=". A 44-character key ending in one "=" decodes to 33
// bytes and is cut to 32. The output never exceeds the input length, so out is large enough. Text
// that is not base64 gives an empty result.
std::vector<unsigned char> unbase64(const std::string& text) {
  std::vector<unsigned char> out(text.size());
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return {};
  std::size_t size = static_cast<std::size_t>(n);
  if (text.ends_with("==")) size -= 2;
  else if (text.ends_with("=")) size -= 1;
  out.resize(size);
  return out;
}

std::string publicOf(const std::string& privateKey) {
  auto raw = unbase64(privateKey);
  // Treats the decoded bytes as an X25519 private key. If the key is refused, key is null and
  // publicOf returns an empty string.
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, raw.data(), raw.size());
  if (!key) return {};
  std::array<unsigned char, 32> pub{};
  std::size_t size = pub.size();
  EVP_PKEY_get_raw_public_key(key, pub.data(), &size);
  EVP_PKEY_free(key);
  // EVP_EncodeBlock writes 44 characters for 32 bytes plus a terminating NUL, so 45 are reserved
  // and the NUL is cut off.
  std::string out(45, '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), pub.data(), 32);
  out.resize(44);
  return out;
}

TEST_F(WorldTest, GeneratedKeysAreRealAndThePortIsFree) {
  auto first = ask(R"({"command":"generate_keypair"})");
  ASSERT_EQ(first["result"], "keypair");
  auto m = first["material"];
  for (const char* key : {"local_private", "local_public", "remote_private", "remote_public", "preshared"}) {
    // Every key decodes to 32 raw bytes.
    EXPECT_EQ(unbase64(m[key].get<std::string>()).size(), 32u) << key;
  }
  // Each public key is recomputed here from its private key, so the reply must hold matching
  // X25519 pairs.
  EXPECT_EQ(publicOf(m["local_private"]), m["local_public"].get<std::string>());
  EXPECT_EQ(publicOf(m["remote_private"]), m["remote_public"].get<std::string>());
  EXPECT_NE(m["local_private"], m["remote_private"]);
  // wg0 talks to 51820 and wg1's far side listens on 51821.
  EXPECT_EQ(m["remote_port"], 51822);
  // 10.200.1.x is wg0's.
  EXPECT_EQ(m["local_address"], "10.200.2.2/32");
  // The far side takes .1 and this side .2 of the same 10.200.2 range.
  EXPECT_EQ(m["remote_address"], "10.200.2.1/32");
  // Nothing is kept: the next pair is fresh.
  auto second = ask(R"({"command":"generate_keypair"})");
  EXPECT_NE(second["material"]["local_private"], m["local_private"]);
  // Generating a pair adds no tunnel.
  EXPECT_EQ(status()["tunnels"].size(), 2u);
}

TEST_F(WorldTest, PurchasedTunnelsInstallOrClash) {
  const std::string issued =
      R"({"id":"t-1","region":"nl","region_label":"Amsterdam","term_ends_at":1900000000,"term_days":365,"legs":1,"renewal":null,"private_dns":false,"dns":[],"allow":[],"block":[],"paid":null})";
  // clashes sets the collisions the world reports for the next install.
  EXPECT_EQ(control(R"(clashes [{"range":"10.0.0.0/8","against":"wg0","kind":"range_shared"}])"), "ok");
  auto clash = ask(R"({"command":"install_issued","config":")" + least + R"(","issued":)" + issued + "}");
  EXPECT_EQ(clash["result"], "clashes");
  EXPECT_EQ(clash["collisions"][0]["against"], "wg0");
  // A clash leaves nothing installed.
  EXPECT_EQ(status()["tunnels"].size(), 2u);

  EXPECT_EQ(control("clashes []"), "ok");
  // The installed tunnel takes the next free name, wg2, and carries the issued record. It waits to
  // be raised by hand.
  okay(
      R"({"command":"install_issued","config":"[Interface]\nPrivateKey = k\nAddress = 10.64.0.2/32\n[Peer]\nPublicKey = p\nAllowedIPs = 0.0.0.0/0\n","issued":)" +
      issued + "}");
  auto bought = tunnel("wg2");
  ASSERT_FALSE(bought.is_null());
  EXPECT_EQ(bought["issued"]["id"], "t-1");
  EXPECT_EQ(bought["reason"], "by_hand");
  // Installing the same purchase again replaces it rather than adding one.
  okay(R"({"command":"install_issued","config":")" + least + R"(","issued":)" + issued + "}");
  // The count stays at three.
  EXPECT_EQ(status()["tunnels"].size(), 3u);

  // A purchase the daemon has no config for yet waits for one.
  okay(
      R"({"command":"keep_issued","issued":{"id":"t-2","region":"se","region_label":"Stockholm","term_ends_at":1900000000}})");
  auto waiting = tunnel("wg3");
  // keep_issued without a config makes wg3, which waits for one. term_days, absent from this
  // request, reads 365, and read_config refuses wg3.
  EXPECT_EQ(waiting["reason"], "awaiting_config");
  EXPECT_EQ(waiting["issued"]["term_days"], 365);
  EXPECT_EQ(ask(R"({"command":"read_config","tunnel":"wg3"})")["result"], "error");

  // A term that has ended keeps the tunnel down.
  okay(
      R"({"command":"keep_issued","issued":{"id":"t-1","region":"nl","region_label":"Amsterdam","term_ends_at":1800000000}})");
  // A term ending exactly at the current time, start, already counts as ended.
  EXPECT_EQ(tunnel("wg2")["reason"], "term_ended");
}

TEST_F(WorldTest, OnlyOneTunnelCarriesEverything) {
  // A tunnel that comes up on its own and carries `ranges`.
  const auto carrying = [](const std::string& name, const std::string& ranges) {
    return json{{"name", name},
                {"config", "[Interface]\nPrivateKey = e\n[Peer]\nPublicKey = f\nAllowedIPs = " + ranges + "\n"},
                {"policy", {{"auto_on", true}, {"except", json::array()}}}};
  };
  load(json{{"now", 1800000000}, {"tunnels", {carrying("a", "0.0.0.0/0"), carrying("b", "::/0, 0.0.0.0/0")}}}.dump());
  EXPECT_EQ(tunnel("a")["reason"], "auto");
  EXPECT_EQ(tunnel("b")["reason"], "default_route_held");
  EXPECT_EQ(tunnel("b")["default_route_held_by"], "a");
  EXPECT_TRUE(tunnel("a")["default_route_held_by"].is_null());
  // Forcing b on hands it the default route, and a becomes the one held back and down.
  okay(R"({"command":"set_override","tunnel":"b","force":"on"})");
  EXPECT_EQ(tunnel("a")["reason"], "default_route_held");
  EXPECT_EQ(tunnel("a")["actually_up"], false);
  EXPECT_EQ(tunnel("b")["actually_up"], true);
}

TEST_F(WorldTest, NetworksAreRememberedOncePerPlace) {
  // Home and Cafe are remembered without a network. The second call gives Home its gateway,
  // updating that entry rather than adding a third.
  okay(R"({"command":"remember_networks","networks":[{"ssid":"Home","network":null},{"ssid":"Cafe","network":null}]})");
  okay(
      R"({"command":"remember_networks","networks":[{"ssid":"Home","network":{"gateway_mac":"aa:aa","gateway_ip":null,"subnet":null}}]})");
  auto networks = ask(R"({"command":"list_networks"})");
  ASSERT_EQ(networks["networks"].size(), 2u);
  // The updated Home entry comes first.
  EXPECT_EQ(networks["networks"][0]["network"]["gateway_mac"], "aa:aa");
  auto here = ask(R"({"command":"identify_network"})");
  EXPECT_EQ(here["result"], "network");
  EXPECT_EQ(here["network"]["gateway_mac"], "aa:aa");
  // After "network none" no network is current. identify_network still writes the network key, as
  // null, and status shows null too.
  control("network none");
  auto nowhere = ask(R"({"command":"identify_network"})");
  ASSERT_TRUE(nowhere.contains("network"));
  EXPECT_TRUE(nowhere["network"].is_null());
  EXPECT_TRUE(status()["network"].is_null());
}

TEST_F(WorldTest, CommandLineToolInstallIsOnlyRemembered) {
  // Installing and removing the command-line tool only flips a flag that control "get" shows.
  okay(R"({"command":"install_cli"})");
  EXPECT_NE(control("get").find("\"cli_installed\":true"), std::string::npos);
  okay(R"({"command":"remove_cli"})");
  EXPECT_NE(control("get").find("\"cli_installed\":false"), std::string::npos);
}

// Every reply the daemon writes, read back by both readers of the protocol.
TEST_F(WorldTest, BothReaderRuleSetsReadEveryReply) {
  // wg1 is raised and given 30 seconds, so the status includes a handshake and traffic.
  okay(R"({"command":"set_override","tunnel":"wg1","force":"on"})");
  control("advance 30");
  // Fills wg0's optional fields with non-default values so both readers meet them in status.
  control(
      R"(tunnel wg0 {"dns_overridden_by":{"tunnel":"wg1"},"dns_held":"unanswering","pre_up_failed":"no","warnings":[{"kind":"mtu","other":null,"figure":1500,"instead":1420}]})");
  const char* const lines[] = {
      R"({"command":"status"})",
      R"({"command":"list_policies"})",
      R"({"command":"list_networks"})",
      R"({"command":"identify_network"})",
      R"({"command":"history","tunnel":"wg1","window_secs":0})",
      R"({"command":"read_config","tunnel":"wg0"})",
      R"({"command":"read_remote_config","tunnel":"wg1"})",
      R"({"command":"read_hooks","tunnel":"wg0"})",
      R"({"command":"generate_keypair"})",
      R"({"command":"set_label","tunnel":"wg0","label":null})",
      R"({"command":"nope"})",
      R"({"command":"denominate","token":"usdc","owed":["1.00","2.50"]})",
      R"({"command":"gas_balance","chain":"base","address":"0x1"})",
      R"({"command":"confirmations","chain":"base","tx":"0x2","at_block":5})",
      R"({"command":"balance","chain":"base","token":"usdc","address":"0x1","owed":"3.50"})",
      R"({"command":"write_privacy","tunnel":"wg0","legs":1,"dns":[]})",
      R"({"command":"purchase_offer"})",
      R"({"command":"list_absent"})",
      R"({"command":"account"})",
      R"({"command":"authenticate"})",
  };
  std::set<std::string> kinds;
  for (const char* line : lines) {
    std::string reply = world_->answer(1, line);
    auto app = Proto::decodeResponse(reply);
    ASSERT_TRUE(app) << line << " -> " << reply << ": " << app.error().describe();
    // The tool reader is given a newline-terminated line, while the app reader takes the bare
    // reply. Both must agree on the reply's wire name.
    auto tool = Proto::Tool::decodeResponse(reply + "\n");
    ASSERT_TRUE(tool) << line << " -> " << reply << ": " << tool.error().describe();
    EXPECT_EQ(app->wireName(), tool->wireName());
    kinds.insert(std::string(app->wireName()));
  }
  // A clash reply needs a clash list set first, so it is read outside the loop and its kind is
  // added by hand.
  control(R"(clashes [{"range":"10.0.0.0/8","against":"wg0","kind":"range_shared"}])");
  std::string clash = world_->answer(
      1,
      R"({"command":"install_issued","config":"x","issued":{"id":"i","region":"r","region_label":"R","term_ends_at":1}})");
  EXPECT_TRUE(Proto::decodeResponse(clash));
  EXPECT_TRUE(Proto::Tool::decodeResponse(clash));
  kinds.insert("clashes");
  // Every reply kind listed must have been reached at least once across the lines above.
  EXPECT_EQ(kinds, (std::set<std::string>{"status", "policies", "networks", "network", "history", "config", "hooks",
                                          "keypair", "ok", "error", "denominated", "gas", "confirmations", "held",
                                          "offer", "absent", "account", "clashes"}));
}

TEST_F(WorldTest, FixtureMistakesAreNamed) {
  struct Case {
    std::string fixture;
    const char* words;
  };
  // A tunnel named a with a config that reads, then its other keys.
  const auto a = [](const std::string& more) {
    return R"({"tunnels":[{"name":"a","config":")" + least + "\"" + more + "}]}";
  };
  for (const auto& c : std::initializer_list<Case>{
           {"[]", "not a JSON object"},
           {R"({"tunnel":[]})", "unknown fixture key: tunnel"},
           {R"({"tunnels":[{"config":"x"}]})", "every tunnel needs a name"},
           {R"({"tunnels":[{"name":"a"}]})", "a: a tunnel needs a config"},
           {R"({"tunnels":[{"name":"a","config":")" + least + R"("},{"name":"a","config":"x"}]})",
            "two tunnels are named a"},
           {R"({"tunnels":[{"name":"a","config":"x"}]})",
            "a.config: the config is not a WireGuard config: it has no [Interface] section"},
           {a(R"(,"remote":"[Interface]\nPrivateKey = k\n")"),
            "a.remote: the far side's config has no [Peer] section with a PublicKey"},
           {a(R"(,"policy":{"auto_on":"yes"})"), "a.policy"},
           {a(R"(,"up_since":60)"), "a.up_since"},
           {a(R"(,"colour":1)"), "unknown tunnel key: colour"},
           {a(R"(,"label":5)"), "a.label: expected a string or null"},
           {a(R"(,"pre_up_failed":true)"), "a.pre_up_failed: expected a string or null"},
           {a(R"(,"dns_held":"loud")"), "a.dns_held"},
           {a(R"(,"issued":{"id":"t"})"), "a.issued"},
           {a(R"(,"collisions":{})"), "a.collisions: expected a list"},
           {a(R"(,"warnings":[{"kind":"loud"}])"), "a.warnings[0]"},
           {R"({"network":{"gateway_ip":"1"}})", "network"},
       }) {
    auto made = World::fromFixture(c.fixture, {.frozen = true});
    ASSERT_FALSE(made) << c.fixture;
    // Each error must contain the given words, which carry the path to the bad value, such as
    // a.warnings[0].
    EXPECT_NE(made.error().find(c.words), std::string::npos) << made.error();
  }
}

TEST_F(WorldTest, SnapshotReadsBackAsTheSameWorld) {
  okay(R"({"command":"set_override","tunnel":"wg1","force":"on"})");
  okay(R"({"command":"set_label","tunnel":"wg0","label":"Work"})");
  // wg7 gets a far side ending in a remark, so the snapshot must keep the remote text exactly.
  okay(R"({"command":"add_tunnel","name":"wg7","config":")" + least + R"(","remote":")" + least + R"(# far\n"})");
  control("advance 50");
  auto before = status();
  // The snapshot is read back as a fixture and replaces the world.
  auto again = World::fromFixture(world_->snapshot(), {.frozen = true});
  ASSERT_TRUE(again) << again.error();
  world_.emplace(std::move(*again));
  auto after = status();
  // cpu_ms is removed from both before comparing, and everything else in status must match.
  before.erase("cpu_ms");
  after.erase("cpu_ms");
  EXPECT_EQ(before, after);
  EXPECT_EQ(ask(R"({"command":"read_remote_config","tunnel":"wg7"})")["config"],
            "[Interface]\nPrivateKey = e\n[Peer]\nPublicKey = f\n# far\n");
}

}  // namespace
}  // namespace harness

namespace harness {
namespace {

// Lines the daemon must take without harm: valid requests bent at random.
// Every reply is still one readable reply line.
TEST(WorldFuzz, MangledRequestsAlwaysGetAReadableReply) {
  auto made = World::fromFixture(twoTunnels, {.frozen = true});
  ASSERT_TRUE(made);
  // One world serves every round, so state built up by earlier mangled lines carries into later
  // ones.
  World world = std::move(*made);
  const std::vector<std::string> seeds = {
      R"({"command":"status"})",
      R"({"command":"set_override","tunnel":"wg0","force":"on"})",
      R"({"command":"set_policy","tunnel":"wg1","policy":{"auto_on":true,"except":[{"ssid":"Cafe","network":{"gateway_mac":"aa:aa","gateway_ip":null,"subnet":null}}]}})",
      R"({"command":"add_tunnel","name":"wg9","config":"[Interface]\nPrivateKey = k","remote":null})",
      R"({"command":"history","tunnel":"wg0","window_secs":0})",
      R"({"command":"install_issued","config":"x","issued":{"id":"i","region":"r","region_label":"R","term_ends_at":1}})",
      R"({"command":"set_ssid","ssid":"Caf\u00e9"})",
      R"({"command":"write_privacy","tunnel":"wg0","legs":1,"dns":[]})",
  };
  // With a fixed seed the 3000 rounds produce the same lines on every run, so a failure can be
  // reproduced.
  std::uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // One linear congruential step modulo 2^64. The low bits of such a generator repeat quickly,
    // so only the top 31 bits are returned.
    return state >> 33;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string line = seeds[next() % seeds.size()];
    // One to four edits per line. The loop stops once a line is empty, since no position can be
    // drawn from it.
    int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits && !line.empty(); ++e) {
      std::size_t at = next() % line.size();
      // An edit overwrites one byte with any value, erases one to eight bytes (erase stops at the
      // end), inserts one of ten structural characters, or cuts the line at the drawn position.
      switch (next() % 4) {
        case 0: line[at] = static_cast<char>(next() % 256); break;
        case 1: line.erase(at, 1 + next() % 8); break;
        case 2: line.insert(at, 1, "{}[]\",:\\0n"[next() % 10]); break;
        default: line.resize(at); break;
      }
    }
    // Connections 1 to 3 are drawn, so state held per connection, such as the Wi-Fi name, is
    // spread over several clients.
    std::string reply = world.answer(1 + next() % 3, line);
    // The reply must be a single line with no newline of its own, and both readers must accept it.
    // The two lines after the readers only run redaction and command reading on the mangled text.
    ASSERT_EQ(reply.find('\n'), std::string::npos) << line;
    auto app = Proto::decodeResponse(reply);
    ASSERT_TRUE(app) << line << " -> " << reply;
    ASSERT_TRUE(Proto::Tool::decodeResponse(reply + "\n")) << line << " -> " << reply;
    (void)redactRequestLine(line);
    (void)requestCommand(line);
    // Every 500 rounds one connection is closed, dropping whatever it had reported.
    if (round % 500 == 0) world.connectionClosed(1 + next() % 3);
  }
}

}  // namespace
}  // namespace harness
