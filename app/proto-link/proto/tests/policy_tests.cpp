/*
 * Tests the policy values: how a Place is named and matched, and how TunnelPolicy::addException
 * merges. It also tests Secret redaction and Unicode equality, the written form of policies,
 * overrides and secrets, and the reading rules for policies, fingerprints, places, enums and key
 * Material. A Place pairs an optional Wi-Fi name with an optional NetworkFingerprint. same()
 * decides whether two places match, and addException relies on that matching to merge into an
 * existing entry rather than append. Reading cases run under both rule sets. Where a read fails,
 * the tests also check the dotted path that locates the bad value.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <unordered_set>

#include "cases.hpp"

namespace Proto {
namespace {
using testing::checkBothRules;
using testing::ReadCase;
using testing::reads;
using testing::written;

// A fingerprint made of just a gateway MAC, with neither IP nor subnet.
NetworkFingerprint mac(std::string m) { return NetworkFingerprint{std::move(m), std::nullopt, std::nullopt}; }

TEST(PlaceWords, NamesThePlace) {
  struct Case {
    Place place;
    std::string words;
  } cases[] = {
      {Place(), "an unnamed network"},
      {Place("Home", std::nullopt), "Home"},
      {Place("Home", mac("aa:bb")), "Home"},
      {Place("", mac("aa:bb")), "aa:bb"},
      {Place("", std::nullopt), "an unnamed network"},
      {Place(std::nullopt, mac("")), ""},
  };
  // words() gives a non-empty name first, then the gateway MAC if there is a network, and the
  // fixed phrase only when there is neither. A network whose MAC is empty therefore gives "".
  for (const auto& c : cases) EXPECT_EQ(c.place.words(), c.words);
}

TEST(PlaceSame, ComparesByGatewayThenByName) {
  struct Case {
    const char* what;
    Place a, b;
    bool same;
  } cases[] = {
      {"same MAC, other names", Place("A", mac("m1")), Place("B", mac("m1")), true},
      {"other MACs, same name", Place("Cafe", mac("m1")), Place("Cafe", mac("m2")), true},
      {"only empty names", Place("", std::nullopt), Place("", std::nullopt), false},
      {"nothing against nothing", Place(), Place(), false},
      {"network-less against empty", Place(std::nullopt, std::nullopt), Place("", std::nullopt), false},
      {"name against no name", Place("Cafe", std::nullopt), Place(std::nullopt, mac("m1")), false},
      {"other MACs, no names", Place(std::nullopt, mac("m1")), Place(std::nullopt, mac("m2")), false},
      // U+00E9 precomposed against e + U+0301: the same text in two forms.
      {"names in two normal forms", Place("Caf\xC3\xA9", std::nullopt), Place("Cafe\xCC\x81", std::nullopt), true},
      {"case counts", Place("cafe", std::nullopt), Place("Cafe", std::nullopt), false},
      {"spaces count", Place("Cafe ", std::nullopt), Place("Cafe", std::nullopt), false},
  };
  // Equal MACs are enough for a match, whatever the names. Equal non-empty names also match, even
  // with different MACs. Empty or absent names never match each other. Names are compared after
  // Unicode normalisation, but case and spaces still count.
  for (const auto& c : cases) EXPECT_EQ(c.a.same(c.b), c.same) << c.what;
}

TEST(AddException, MergesIntoTheFirstMatchOrAppends) {
  // A name-only exception gains the network of the same name; length kept.
  TunnelPolicy p(true, {Place("Home", std::nullopt), Place("Work", std::nullopt)});
  // The new place matches the first entry by name. That entry gains the network, and the entry
  // count stays at two.
  p.addException(Place("Home", mac("m1")));
  ASSERT_EQ(p.except.size(), 2u);
  EXPECT_EQ(p.except[0].ssid, "Home");
  ASSERT_TRUE(p.except[0].network);
  EXPECT_EQ(p.except[0].network->gatewayMac, "m1");
  EXPECT_FALSE(p.except[1].network);

  // A network-only exception gains the name and keeps its own network.
  NetworkFingerprint own{"m2", "10.0.0.1", "10.0.0.0/24"};
  TunnelPolicy q(false, {Place(std::nullopt, own)});
  q.addException(Place("Cafe", NetworkFingerprint{"m2", "192.168.1.1", std::nullopt}));
  ASSERT_EQ(q.except.size(), 1u);
  EXPECT_EQ(q.except[0].ssid, "Cafe");
  EXPECT_EQ(q.except[0].network->gatewayIp, "10.0.0.1");

  // An empty name is replaced, even by none.
  TunnelPolicy r(false, {Place("", mac("m3"))});
  r.addException(Place(std::nullopt, mac("m3")));
  EXPECT_FALSE(r.except[0].ssid.has_value());

  // Two matching entries: only the first changes.
  TunnelPolicy s(false, {Place("X", std::nullopt), Place("X", std::nullopt)});
  s.addException(Place("X", mac("m4")));
  EXPECT_TRUE(s.except[0].network);
  EXPECT_FALSE(s.except[1].network);

  // A non-empty name is never replaced.
  TunnelPolicy t(false, {Place("Old", mac("m5"))});
  // The match here comes from the shared MAC m5. The old name stays because it is not empty.
  t.addException(Place("New", mac("m5")));
  EXPECT_EQ(t.except[0].ssid, "Old");

  // No match: appended at the end.
  s.addException(Place("Y", std::nullopt));
  ASSERT_EQ(s.except.size(), 3u);
  EXPECT_EQ(s.except[2].ssid, "Y");
}

TEST(SecretText, IsRedactedWhenStreamedAndComparedAsUnicode) {
  // Streaming prints a fixed placeholder. Only value() gives the text itself.
  Secret secret("PrivateKey = abc");
  std::ostringstream out;
  out << secret;
  EXPECT_EQ(out.str(), "<redacted>");
  EXPECT_EQ(secret.value(), "PrivateKey = abc");

  Secret composed("Caf\xC3\xA9"), decomposed("Cafe\xCC\x81");
  EXPECT_EQ(composed, decomposed);
  // Equal secrets must hash alike for unordered_set to find one by the other. That holds here
  // because both equality and hashing see the two normal forms as one text.
  EXPECT_EQ(std::hash<Secret>{}(composed), std::hash<Secret>{}(decomposed));
  EXPECT_FALSE(Secret("a") == Secret("A"));
  std::unordered_set<Secret> set{composed};
  EXPECT_TRUE(set.contains(decomposed));
}

TEST(PolicyWriting, WritesEveryKeyWithNullForMissing) {
  // Every key is written, with null for an absent name or network. An empty name stays "" and is
  // not turned into null.
  EXPECT_EQ(written(Place()), R"({"ssid":null,"network":null})");
  EXPECT_EQ(written(Place("", mac("m"))),
            R"({"ssid":"","network":{"gateway_mac":"m","gateway_ip":null,"subnet":null}})");
  EXPECT_EQ(written(TunnelPolicy()), R"({"auto_on":false,"except":[]})");
  Policies policies;
  policies.policies["wg1"] = TunnelPolicy(true, {Place("Home", std::nullopt)});
  policies.policies["wg0"] = TunnelPolicy();
  // Tunnels come out in key order, wg0 before wg1, although wg1 was added first.
  EXPECT_EQ(
      written(policies),
      R"({"policies":{"wg0":{"auto_on":false,"except":[]},"wg1":{"auto_on":true,"except":[{"ssid":"Home","network":null}]}}})");
  EXPECT_EQ(written(Force::off), R"("off")");
  EXPECT_EQ(written(Override(Force::on, mac("m"))),
            R"({"force":"on","network":{"gateway_mac":"m","gateway_ip":null,"subnet":null}})");
  // Unlike streaming, writing a Secret gives its real text, escaped as a JSON string.
  EXPECT_EQ(written(Secret("a\nb")), R"("a\nb")");
  Overrides overrides;
  overrides.overrides["wg0"] = Override(Force::off, mac("m"));
  EXPECT_EQ(written(overrides),
            R"({"overrides":{"wg0":{"force":"off","network":{"gateway_mac":"m","gateway_ip":null,"subnet":null}}}})");
  EXPECT_EQ(written(Overrides()), R"({"overrides":{}})");
}

TEST(PolicyReading, TunnelPolicyRulesPerProgram) {
  // Under the app's rules, nulls take the defaults and unknown keys are skipped. The tool refuses
  // the nulls but also skips unknown keys. Both refuse wrong types, duplicate keys, and a
  // fingerprint without a MAC.
  const ReadCase cases[] = {
      {"empty object", "{}", reads, reads},
      {"auto_on null", R"({"auto_on":null})", reads, "invalid type: null, expected a boolean"},
      {"except null", R"({"except":null})", reads, "invalid type: null, expected a sequence"},
      {"unknown key at two levels", R"({"x":1,"except":[{"ssid":"a","y":[1]}]})", reads, reads},
      {"auto_on as text", R"({"auto_on":"yes"})", "flag", "invalid type: string \"yes\", expected a boolean"},
      {"auto_on twice", R"({"auto_on":true,"auto_on":false})", "duplicate", "duplicate field `auto_on`"},
      {"place with bad network", R"({"except":[{"network":{"gateway_ip":"1.2.3.4"}}]})", "gateway_mac",
       "missing field `gateway_mac`"},
      {"not an object", "[]", "object", "invalid type: sequence, expected struct TunnelPolicy"},
  };
  for (const auto& c : cases) checkBothRules<TunnelPolicy>(c);

  auto empty = decode<TunnelPolicy>("{}");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->autoOn);
  EXPECT_TRUE(empty->except.empty());
  // Under the default rules, nulls read as the defaults: auto_on is false and except is empty.
  auto nulls = decode<TunnelPolicy>(R"({"auto_on":null,"except":null})");
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->autoOn);
}

TEST(PolicyReading, PoliciesAndFingerprints) {
  // An absent or null policies map reads as empty for the app. A tunnel named twice is refused by
  // both rule sets.
  const ReadCase policies[] = {
      {"empty object", "{}", reads, reads},
      {"policies null", R"({"policies":null})", reads, "invalid type: null, expected a map"},
      {"one tunnel", R"({"policies":{"wg0":{"auto_on":true}}})", reads, reads},
      {"tunnel named twice", R"({"policies":{"wg0":{},"wg0":{}}})", "duplicate", "duplicate field `wg0`"},
  };
  for (const auto& c : policies) checkBothRules<Policies>(c);
  auto one = decode<Policies>(R"({"policies":{"wg0":{"auto_on":true}}})", Rules::tool);
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->policies.at("wg0").autoOn);

  // Tunnel names are the daemon's texts: an empty name or one that looks
  // like a list index still shows as a key in the app's path.
  struct PathCase {
    std::string json, path;
  } paths[] = {
      {R"({"policies":{"wg0":{"auto_on":5}}})", "policies.wg0.auto_on"},
      {R"({"policies":{"":{"auto_on":5}}})", "policies..auto_on"},
      {R"({"policies":{"[1]":{"except":[{},{"ssid":5}]}}})", "policies.[1].except[1].ssid"},
  };
  // The error path joins object keys with dots and list positions with [n]. Keys go in raw, so the
  // empty name leaves two dots in a row, and a name like [1] looks like a position.
  for (const auto& c : paths) {
    auto bad = decode<Policies>(c.json);
    ASSERT_FALSE(bad) << c.json;
    EXPECT_EQ(bad.error().path, c.path) << c.json;
  }

  // Only gateway_mac is required in a fingerprint. Unlike a Place's optional members, the MAC may
  // not be null, and a null gateway_ip reads under both rule sets.
  const ReadCase fingerprints[] = {
      {"only the MAC", R"({"gateway_mac":"aa"})", reads, reads},
      {"no MAC", R"({"subnet":"x"})", "gateway_mac", "missing field `gateway_mac`"},
      {"MAC null", R"({"gateway_mac":null})", "gateway_mac", "invalid type: null, expected a string"},
      {"ip null", R"({"gateway_mac":"aa","gateway_ip":null})", reads, reads},
  };
  for (const auto& c : fingerprints) checkBothRules<NetworkFingerprint>(c);
  auto only = decode<NetworkFingerprint>(R"({"gateway_mac":"aa"})");
  ASSERT_TRUE(only);
  EXPECT_FALSE(only->gatewayIp);
  EXPECT_FALSE(only->subnet);

  // A bad fingerprint fails the place around it, with the path to it.
  auto place = decode<Place>(R"({"ssid":"a","network":{"gateway_mac":null}})");
  ASSERT_FALSE(place);
  EXPECT_EQ(place.error().path, "network.gateway_mac");

  // An empty name reads as "" and is kept apart from an absent one.
  auto emptySsid = decode<Place>(R"({"ssid":""})");
  ASSERT_TRUE(emptySsid);
  EXPECT_EQ(emptySsid->ssid, "");
}

TEST(PolicyReading, EnumsMatchExactly) {
  // Enum texts must match exactly: case matters and null is refused. The tool names the word it
  // got and the words it expects.
  EXPECT_EQ(decode<Force>(R"("on")").value(), Force::on);
  EXPECT_EQ(decode<Confidence>(R"("weak")").value(), Confidence::weak);
  EXPECT_FALSE(decode<Force>(R"("ON")"));
  EXPECT_FALSE(decode<Confidence>(R"("Strong")"));
  EXPECT_FALSE(decode<Force>("null"));
  EXPECT_EQ(decode<Force>(R"("up")", Rules::tool).error().message, "unknown variant `up`, expected `on` or `off`");
  auto o = decode<Override>(R"({"force":"off","network":{"gateway_mac":"m"}})");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->force, Force::off);
  // An override without a network is refused.
  EXPECT_FALSE(decode<Override>(R"({"force":"off"})"));
  // A null overrides map reads as empty.
  EXPECT_TRUE(decode<Overrides>(R"({"overrides":null})").value().overrides.empty());
  EXPECT_FALSE(decode<Secret>("null"));
  EXPECT_EQ(decode<Secret>(R"("[Interface]\n")").value().value(), "[Interface]\n");
}

// Every Material key is required and may not be null. remote_port is read as a u16.
TEST(MaterialReading, AllEightKeysRequiredAndThePortChecked) {
  const std::string full =
      R"({"local_private":"a","local_public":"b","remote_private":"c","remote_public":"d",)"
      R"("local_address":"10.0.0.1/32","remote_address":"10.0.0.2/32","remote_port":51820,"preshared":"e"})";
  auto m = decode<Material>(full);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->remotePort, 51820);
  EXPECT_EQ(m->preshared.value(), "e");
  EXPECT_EQ(m->localAddress, "10.0.0.1/32");
  ASSERT_TRUE(decode<Material>(full, Rules::tool));

  // Replaces the value of `key` in `full`. The value starts three characters past the key's start
  // (its two quotes and the colon) and runs to the next comma or brace. This holds only because no
  // value in `full` contains either.
  auto with = [&](std::string_view key, std::string_view value) {
    std::string s = full;
    auto at = s.find("\"" + std::string(key) + "\":");
    auto start = at + key.size() + 3;
    auto end = s.find_first_of(",}", start);
    return s.replace(start, end - start, value);
  };
  // Renaming a key drops it and leaves an unknown key in its place.
  auto without = [&](std::string_view key) {
    std::string s = full;
    // Inserting old_ just after the key's opening quote renames it, so the real key goes missing.
    return s.insert(s.find("\"" + std::string(key) + "\":") + 1, "old_");
  };
  for (const char* key : {"local_private", "local_public", "remote_private", "remote_public", "local_address",
                          "remote_address", "remote_port", "preshared"}) {
    checkBothRules<Material>({"missing", without(key), key, "missing field `" + std::string(key) + "`"});
    // null is refused for each key under both rules, unlike the defaulted keys of the other
    // records.
    EXPECT_FALSE(decode<Material>(with(key, "null"), Rules::app)) << key;
    EXPECT_FALSE(decode<Material>(with(key, "null"), Rules::tool)) << key;
  }
  // Port limits: 0 and 65535 read, while 65536, -1, a fraction and a text are refused by both rule
  // sets.
  const ReadCase ports[] = {
      {"port as text", with("remote_port", R"("51820")"), "u16", "invalid type: string \"51820\", expected u16"},
      {"port too large", with("remote_port", "65536"), "out of range", "invalid value: integer `65536`, expected u16"},
      {"port negative", with("remote_port", "-1"), "out of range", "invalid value: integer `-1`, expected u16"},
      {"port with fraction", with("remote_port", "51820.5"), "whole",
       "invalid type: floating point `51820.5`, expected u16"},
      {"port 65535", with("remote_port", "65535"), reads, reads},
      {"port 0", with("remote_port", "0"), reads, reads},
  };
  for (const auto& c : ports) checkBothRules<Material>(c);
  // A whole number written with a fraction or exponent: the app takes it, the tool does not.
  EXPECT_EQ(decode<Material>(with("remote_port", "5182e1")).value().remotePort, 51820);
  EXPECT_EQ(decode<Material>(with("remote_port", "5.0"), Rules::tool).error().message,
            "invalid type: floating point `5.0`, expected u16");
}

}  // namespace
}  // namespace Proto
