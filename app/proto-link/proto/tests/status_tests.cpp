/*
 * Tests reading and writing the status record, its tunnels and their enums under the app's and the
 * tool's rules, as well as the title and state helpers on a tunnel. Each table row has a name, a
 * JSON text, and what the app's rules and then the tool's rules must make of it: `reads`, or a
 * failure text, which checkBothRules checks. The two rule sets differ. The app needs the handshake
 * age and network keys present, and takes null or a fraction for some defaulted members. The tool
 * takes a missing handshake age and enums written as objects. Small builders wrap the required
 * members into tunnel and state texts.
 */
#include <gtest/gtest.h>

#include "cases.hpp"

namespace Proto {
namespace {
using testing::checkBothRules;
using testing::ReadCase;
using testing::reads;
using testing::written;

// The six members every tunnel needs, without braces, so the builders can wrap them and append
// more.
const std::string minimalTunnel =
    R"("name":"wg0","desired_up":true,"actually_up":false,"reason":"auto","rx_bytes":10,"tx_bytes":20)";
// By default adds a null handshake age, a key the app's rules need present (see "no handshake
// key"); passing "" leaves it out.
std::string tunnel(const std::string& more = R"(,"last_handshake_age_secs":null)") {
  return "{" + minimalTunnel + more + "}";
}
// No result key, since decode<State> reads the state alone. The network key defaults to null
// because the app's rules need it present.
std::string state(const std::string& tunnels, const std::string& more = R"(,"network":null)") {
  return R"({"updated_at":5,"daemon_version":"1.0","tunnels":[)" + tunnels + "]" + more + "}";
}

// Members left out read as zero, empty, false or absent under both rule sets.
TEST(TunnelStateReading, MinimalTunnelReadsWithDefaults) {
  for (Rules rules : {Rules::app, Rules::tool}) {
    auto t = decode<TunnelState>(tunnel(), rules);
    ASSERT_TRUE(t) << t.error().describe();
    EXPECT_EQ(t->name, "wg0");
    EXPECT_EQ(t->slot, 0u);
    EXPECT_EQ(t->label, "");
    EXPECT_FALSE(t->policyUp || t->autoOn || t->defaultRoute);
    EXPECT_TRUE(t->allowedIps.empty() && t->collisions.empty() && t->warnings.empty());
    EXPECT_FALSE(t->defaultRouteHeldBy || t->dnsOverriddenBy || t->dnsHeld || t->preUpFailed ||
                 t->lastHandshakeAgeSecs || t->latencyMs || t->lossPermil || t->upSince || t->issued);
    EXPECT_EQ(t->rxBytes, 10u);
    EXPECT_EQ(t->txBytes, 20u);
  }
}

TEST(TunnelStateReading, RulesPerProgram) {
  // Both rule sets reject a second name, unknown variants, a missing required member and a loss of
  // 70000, which is past 16 bits; both read unknown keys. The object form of a reason, which only
  // the tool reads, must have exactly one key.
  const ReadCase cases[] = {
      {"no handshake key", tunnel(""), "last_handshake_age_secs", reads},
      {"handshake 7", tunnel(R"(,"last_handshake_age_secs":7)"), reads, reads},
      {"label null", tunnel(R"(,"last_handshake_age_secs":null,"label":null)"), reads,
       "invalid type: null, expected a string"},
      {"slot null", tunnel(R"(,"last_handshake_age_secs":null,"slot":null)"), reads,
       "invalid type: null, expected u32"},
      {"policy_up null", tunnel(R"(,"last_handshake_age_secs":null,"policy_up":null)"), reads,
       "invalid type: null, expected a boolean"},
      {"auto_on null", tunnel(R"(,"last_handshake_age_secs":null,"auto_on":null)"), reads,
       "invalid type: null, expected a boolean"},
      {"default_route null", tunnel(R"(,"last_handshake_age_secs":null,"default_route":null)"), reads,
       "invalid type: null, expected a boolean"},
      {"allowed_ips null", tunnel(R"(,"last_handshake_age_secs":null,"allowed_ips":null)"), reads,
       "invalid type: null, expected a sequence"},
      {"collisions null", tunnel(R"(,"last_handshake_age_secs":null,"collisions":null)"), reads,
       "invalid type: null, expected a sequence"},
      {"warnings null", tunnel(R"(,"last_handshake_age_secs":null,"warnings":null)"), reads,
       "invalid type: null, expected a sequence"},
      {"loss 1000", tunnel(R"(,"last_handshake_age_secs":null,"loss_permil":1000)"), reads, reads},
      {"loss 70000", tunnel(R"(,"last_handshake_age_secs":null,"loss_permil":70000)"), "out of range",
       "invalid value: integer `70000`, expected u16"},
      {"slot -1", tunnel(R"(,"last_handshake_age_secs":null,"slot":-1)"), "out of range",
       "invalid value: integer `-1`, expected u32"},
      {"slot 5.0", tunnel(R"(,"last_handshake_age_secs":null,"slot":5.0)"), reads,
       "invalid type: floating point `5.0`, expected u32"},
      {"slot 1e2", tunnel(R"(,"last_handshake_age_secs":null,"slot":1e2)"), reads,
       "invalid type: floating point `100.0`, expected u32"},
      {"name twice", tunnel(R"(,"last_handshake_age_secs":null,"name":"wg1")"), "duplicate", "duplicate field `name`"},
      {"no rx_bytes",
       R"({"name":"a","desired_up":true,"actually_up":true,"reason":"auto","tx_bytes":1,"last_handshake_age_secs":null})",
       "rx_bytes", "missing field `rx_bytes`"},
      {"reason paused",
       R"({"name":"a","desired_up":true,"actually_up":true,"reason":"paused","rx_bytes":1,"tx_bytes":1,"last_handshake_age_secs":null})",
       "paused",
       "unknown variant `paused`, expected one of `auto`, `excepted`, `by_hand`, `override`, `stood_down`, "
       "`term_ended`, `awaiting_config`, `default_route_held`"},
      {"reason as object",
       R"({"name":"a","desired_up":true,"actually_up":true,"reason":{"by_hand":null},"rx_bytes":1,"tx_bytes":1,"last_handshake_age_secs":null})",
       "text", reads},
      {"reason as object with {}",
       R"({"name":"a","desired_up":true,"actually_up":true,"reason":{"override":{}},"rx_bytes":1,"tx_bytes":1,"last_handshake_age_secs":null})",
       "text", reads},
      {"reason object, two keys",
       R"({"name":"a","desired_up":true,"actually_up":true,"reason":{"auto":null,"excepted":null},"rx_bytes":1,"tx_bytes":1})",
       "text", "invalid value: map, expected map with a single key"},
      {"reason as number", R"({"name":"a","desired_up":true,"actually_up":true,"reason":3,"rx_bytes":1,"tx_bytes":1})",
       "text", "invalid type: integer `3`, expected enum Reason"},
      {"collision kind unknown",
       tunnel(R"(,"last_handshake_age_secs":null,"collisions":[{"range":"10/8","against":"wg1","kind":"overlap"}])"),
       "overlap",
       "unknown variant `overlap`, expected one of `carries_network`, `address_on_network`, `address_shared`, "
       "`range_shared`, `identity_shared`, `subnet_shared`"},
      {"warning kind unknown", tunnel(R"(,"last_handshake_age_secs":null,"warnings":[{"kind":"loud"}])"), "loud",
       "unknown variant `loud`, expected one of `peer_shared`, `preshared_shared`, `peer_is_self`, "
       "`identity_shared`, `keepalive`, `mtu`, `dns_shared`"},
      {"dns held unknown", tunnel(R"(,"last_handshake_age_secs":null,"dns_held":"slow")"), "slow",
       "unknown variant `slow`, expected one of `handshake`, `unanswering`, `failing`"},
      {"unknown keys",
       tunnel(R"(,"last_handshake_age_secs":null,"colour":"red","warnings":[{"kind":"mtu","figure":1500,"why":1}])"),
       reads, reads},
      {"bad issued", tunnel(R"(,"last_handshake_age_secs":null,"issued":{"id":"x"})"), "region",
       "missing field `region`"},
  };
  for (const auto& c : cases) checkBothRules<TunnelState>(c);
}

TEST(StateReading, NetworkKeyAndFailuresOfOneTunnel) {
  // A missing network key fails only under the app's rules. One unreadable tunnel fails the whole
  // state under both.
  const ReadCase cases[] = {
      {"no network key", state(tunnel(), ""), "network", reads},
      {"network null", state(tunnel()), reads, reads},
      {"no tunnels", state(""), reads, reads},
      {"network set", state("", R"(,"network":{"gateway_mac":"m"},"ssid":"Home","cpu_ms":12)"), reads, reads},
      {"one tunnel unreadable",
       state(
           tunnel() +
           R"(,{"name":"wg1","desired_up":true,"actually_up":true,"reason":"paused","rx_bytes":1,"tx_bytes":1,"last_handshake_age_secs":null})"),
       "paused",
       "unknown variant `paused`, expected one of `auto`, `excepted`, `by_hand`, `override`, `stood_down`, "
       "`term_ended`, `awaiting_config`, `default_route_held`"},
      {"tunnels missing", R"({"updated_at":5,"daemon_version":"1","network":null})", "tunnels",
       "missing field `tunnels`"},
      {"updated_at u64 max", R"({"updated_at":18446744073709551615,"daemon_version":"1","network":null,"tunnels":[]})",
       reads, reads},
  };
  for (const auto& c : cases) checkBothRules<State>(c);

  // The app's failure carries the path to the fault.
  auto bad = decode<State>(state(
      tunnel() + "," +
      tunnel(
          R"(,"last_handshake_age_secs":null,"issued":{"id":"x","region":"r","region_label":"l","term_ends_at":"x"})")));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().path, "tunnels[1].issued.term_ends_at");

  // With a network set, the optional state members come through.
  auto s = decode<State>(state("", R"(,"network":{"gateway_mac":"m"},"ssid":"Home","cpu_ms":12)"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->network->gatewayMac, "m");
  EXPECT_EQ(s->ssid, "Home");
  EXPECT_EQ(s->cpuMs, 12u);
}

TEST(DnsOverrideReading, ShapesPerProgram) {
  // The app reads a tunnel object with extra keys and reports "unknown DnsOverride" texts of its
  // own. The tool reads `{"system":null}` and `{"system":{}}` but needs exactly one key.
  const ReadCase cases[] = {
      {"system", R"("system")", reads, reads},
      {"tunnel object", R"({"tunnel":"wg1"})", reads, reads},
      {"other string", R"("none")", "unknown DnsOverride: none",
       "unknown variant `none`, expected `tunnel` or `system`"},
      {"empty object", "{}", "unknown DnsOverride", "invalid value: map, expected map with a single key"},
      {"tunnel null", R"({"tunnel":null})", "unknown DnsOverride", "invalid type: null, expected a string"},
      {"tunnel and more", R"({"tunnel":"wg1","x":1})", reads, "invalid value: map, expected map with a single key"},
      {"bare tunnel", R"("tunnel")", "unknown DnsOverride: tunnel",
       "invalid type: unit variant, expected newtype variant"},
      {"system object null", R"({"system":null})", "unknown DnsOverride", reads},
      {"system object empty", R"({"system":{}})", "unknown DnsOverride", reads},
      {"unknown case object", R"({"router":"x"})", "unknown DnsOverride",
       "unknown variant `router`, expected `tunnel` or `system`"},
      {"number", "5", "found integer", "invalid type: integer `5`, expected enum DnsOverride"},
      {"tunnel twice", R"({"tunnel":"wg1","tunnel":"wg2"})", "duplicate",
       "invalid value: map, expected map with a single key"},
      {"tunnel as number", R"({"tunnel":5})", "found integer", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) checkBothRules<DnsOverride>(c);
  // The app's two texts stand alone.
  EXPECT_EQ(decode<DnsOverride>(R"("none")").error().message, "unknown DnsOverride: none");
  EXPECT_EQ(decode<DnsOverride>("{}").error().message, "unknown DnsOverride");
  EXPECT_TRUE(decode<DnsOverride>(R"("system")").value().isSystem());
  EXPECT_EQ(decode<DnsOverride>(R"({"tunnel":"wg1","x":1})").value().tunnel, "wg1");
  EXPECT_EQ(decode<DnsOverride>(R"({"tunnel":"wg1"})", Rules::tool).value().tunnel, "wg1");
  // System is written as a bare text, and a tunnel as a single-key object.
  EXPECT_EQ(written(DnsOverride::system()), R"("system")");
  EXPECT_EQ(written(DnsOverride::ofTunnel("wg1")), R"({"tunnel":"wg1"})");
}

TEST(StateWriting, AbsentOptionalsAreNullAndReadBackAsAbsent) {
  State s;
  s.updatedAt = 9;
  s.daemonVersion = "2.1";
  TunnelState t;
  t.name = "wg0";
  s.tunnels.push_back(t);
  std::string out = written(s);
  // The first 68 characters fix the member order and show that an absent network and ssid are
  // written as null; they stop at the start of the next key.
  EXPECT_EQ(out.substr(0, 68), R"({"updated_at":9,"daemon_version":"2.1","network":null,"ssid":null,"c)");
  // An empty label is written as an empty text, not as null.
  EXPECT_NE(out.find(R"("label":"")"), std::string::npos);
  for (const char* key : {"default_route_held_by", "dns_overridden_by", "dns_held", "pre_up_failed",
                          "last_handshake_age_secs", "latency_ms", "loss_permil", "up_since", "issued"}) {
    EXPECT_NE(out.find("\"" + std::string(key) + "\":null"), std::string::npos) << key;
  }
  for (Rules rules : {Rules::app, Rules::tool}) {
    auto back = decode<State>(out, rules);
    ASSERT_TRUE(back) << back.error().describe();
    EXPECT_FALSE(back->network || back->ssid || back->cpuMs);
    // Writing what was read gives the same text, so the round trip neither loses nor adds
    // anything.
    EXPECT_EQ(written(*back), out);
  }
}

// title() trims tabs and space separators, Unicode ones included, from both ends but not newlines
// or carriage returns. It falls back to the name when nothing is left.
TEST(TunnelStateTitle, StripsSpaceSeparatorsAndTabsOnly) {
  struct Case {
    std::string label, title;
  } cases[] = {
      {"  Office  ", "Office"},
      {" \t \t", "wg0"},
      {"", "wg0"},
      {"\n", "\n"},
      {"\xC2\xA0Home\xE3\x80\x80", "Home"},  // no-break space and ideographic space (Zs)
      {"\tA B\t", "A B"},
      {"\rX", "\rX"},
  };
  for (const auto& c : cases) {
    TunnelState t;
    t.name = "wg0";
    t.label = c.label;
    EXPECT_EQ(t.title(), c.title) << c.label;
  }
}

// Trimming works on decoded characters. At the start the ideographic space goes. At the end the
// tab goes, but the undecodable 0xFF stops the trim there, so the byte stays.
TEST(TunnelStateTitle, StripsOnlyWhatDecodesAtEitherEnd) {
  TunnelState t;
  t.name = "wg0";
  // An ideographic space, a byte that is not UTF-8, a tab.
  t.label =
      "\xE3\x80\x80"
      "Caf\xC3\xA9\xFF\t";
  EXPECT_EQ(t.title(), "Caf\xC3\xA9\xFF");
  t.label = "\xFF ";
  EXPECT_EQ(t.title(), "\xFF");
}

// Views show at most nameChars characters of a name: a longer one is its
// start and an ellipsis, whatever its length; the title itself stays whole.
TEST(TunnelStateTitle, ShownTitleIsBoundedAndTheTitleWhole) {
  // An ellipsis, three bytes in UTF-8.
  const std::string e = "\xE2\x80\xA6";
  const std::string million(1'000'000, 'a');
  struct Case {
    const char* what;
    std::string name, label, shown;
  } cases[] = {
      {"a label", "wg0", " Office\t", "Office"},
      {"no label: the name", "wg0", " \t", "wg0"},
      {"128 characters, whole", "wg0", std::string(128, 'x'), std::string(128, 'x')},
      {"129 characters: 127 and the ellipsis", "wg0", std::string(129, 'x'), std::string(127, 'x') + e},
      {"a million letters between spaces", "wg0", "  " + million + "  ", std::string(127, 'a') + e},
      {"a long name without a label", std::string(200, 'n'), "", std::string(127, 'n') + e},
  };
  // The cases put the bound at 128 characters: 128 stay whole, while 129 become 127 and the
  // ellipsis. Leading and trailing space is trimmed before counting.
  for (const Case& c : cases) {
    TunnelState t;
    t.name = c.name;
    t.label = c.label;
    EXPECT_EQ(t.shownTitle(), c.shown) << c.what;
    EXPECT_EQ(t.shownTitle(), shownName(t.title())) << c.what;
  }
  // 128 characters of 129 bytes each (a letter and 64 combining acutes)
  // pass the bytes' bound: as many whole ones as fit before the ellipsis.
  std::string heavy = "e";
  for (int i = 0; i < 64; ++i) heavy += "\xCC\x81";
  std::string heavies;
  for (int i = 0; i < 128; ++i) heavies += heavy;
  // `fitting` is the longest run of whole heavies that leaves room for the ellipsis within
  // nameBytes, so no character is split.
  std::string fitting;
  while (fitting.size() + heavy.size() + e.size() <= nameBytes) fitting += heavy;
  EXPECT_EQ(shownName(heavies), fitting + e);
  // 127 heavies, 16383 bytes, come back unchanged, so they fit within nameBytes as they are.
  EXPECT_EQ(shownName(heavies.substr(0, heavy.size() * 127)), heavies.substr(0, heavy.size() * 127));
  TunnelState t;
  t.name = "wg0";
  t.label = million;
  // Only the shown title is bounded; title() keeps all million letters.
  EXPECT_EQ(t.title(), million);
}

// In the table, wanted holds when the tunnel is desired up, or when it awaits config though not
// desired. Raising holds for an up tunnel with no handshake yet and for one awaiting config. It
// does not hold once a handshake age is known, when the term has ended, or when the tunnel is not
// up.
TEST(TunnelStateDerived, WantedAndRaising) {
  struct Case {
    const char* what;
    bool desiredUp, actuallyUp;
    Reason reason;
    std::optional<std::uint64_t> handshake;
    bool wanted, raising;
  } cases[] = {
      {"up, no handshake yet", true, true, Reason::auto_, std::nullopt, true, true},
      {"up, handshake 0", true, true, Reason::auto_, 0, true, false},
      {"wanted, not up", true, false, Reason::override, std::nullopt, true, false},
      {"awaiting config", false, false, Reason::awaitingConfig, std::nullopt, true, true},
      {"term ended", true, true, Reason::termEnded, std::nullopt, true, false},
      {"not wanted", false, true, Reason::byHand, std::nullopt, false, false},
      {"not wanted, other reason", false, false, Reason::excepted, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    TunnelState t;
    t.desiredUp = c.desiredUp;
    t.actuallyUp = c.actuallyUp;
    t.reason = c.reason;
    t.lastHandshakeAgeSecs = c.handshake;
    EXPECT_EQ(t.wanted(), c.wanted) << c.what;
    EXPECT_EQ(t.raising(), c.raising) << c.what;
  }
  // A null handshake age read from the wire leaves raising possible.
  auto read = decode<TunnelState>(
      R"({"name":"a","desired_up":true,"actually_up":true,"reason":"auto","rx_bytes":0,"tx_bytes":0,"last_handshake_age_secs":null})");
  ASSERT_TRUE(read);
  // A null handshake age reads as absent, which is the case that still counts as raising.
  EXPECT_TRUE(read->raising());
}

TEST(StatusEnums, WireNamesRoundTrip) {
  // Casting every integer from 0 to defaultRouteHeld assumes the enum's values run without gaps
  // from zero; each must write and read back to itself.
  for (int i = 0; i <= static_cast<int>(Reason::defaultRouteHeld); ++i) {
    auto r = static_cast<Reason>(i);
    EXPECT_EQ(decode<Reason>(written(r)).value(), r);
  }
  EXPECT_EQ(wireName(Reason::auto_), "auto");
  EXPECT_EQ(wireName(Reason::byHand), "by_hand");
  EXPECT_EQ(wireName(CollisionKind::subnetShared), "subnet_shared");
  EXPECT_EQ(wireName(WarningKind::dnsShared), "dns_shared");
  EXPECT_EQ(wireName(DnsHeld::unanswering), "unanswering");
  // Under the tool's rules a unit variant may come as a single-key object holding an empty object,
  // but not one holding a number.
  EXPECT_EQ(decode<WarningKind>(R"({"mtu":{}})", Rules::tool).value(), WarningKind::mtu);
  EXPECT_EQ(decode<WarningKind>(R"({"mtu":1})", Rules::tool).error().message,
            "invalid type: integer `1`, expected unit variant");
}

}  // namespace
}  // namespace Proto
