/*
 * Pins the text that cli::debug makes of a daemon reply, in the form `Name { field: value }`, with
 * optional values as None or Some(...). Each test builds a Proto::Response and compares the
 * rendering either whole or by the substring under test. The cases cover every secret field
 * printed as <redacted>, strings escaped inside their quotes, containers printed in their own key
 * order, and real numbers written as plain decimals with a point and no exponent.
 */
#include <gtest/gtest.h>

#include "debug.hpp"

namespace {

namespace Rs = Proto::Responses;

// Covers one reply of each kind in a single table. A unit variant such as Ok prints as its bare
// name, and the others list their fields in declaration order with snake_case names.
TEST(Debug, RepliesByCaseName) {
  Proto::Policies policies;
  // wg1 is inserted before wg0, yet the expected text lists wg0 first, so the rendering must
  // follow the container's key order rather than insertion order. The SSID's inner quotes come out
  // as \".
  policies.policies["wg1"] = Proto::TunnelPolicy(true, {Proto::Place("Home \"2\"", std::nullopt)});
  policies.policies["wg0"] = Proto::TunnelPolicy(false, {});
  const std::pair<Proto::Response, std::string> cases[] = {
      {Rs::Ok{}, "Ok"},
      {Rs::Error{"no such tunnel"}, "Error { message: \"no such tunnel\" }"},
      {Rs::Network{std::nullopt}, "Network { network: None }"},
      {Rs::Network{Proto::NetworkFingerprint{"aa:bb", std::nullopt, "10.0.0.0/8"}},
       "Network { network: Some(NetworkFingerprint { gateway_mac: \"aa:bb\", gateway_ip: None, subnet: "
       "Some(\"10.0.0.0/8\") }) }"},
      {Rs::Config{Proto::Secret("[Interface]\nPrivateKey = x")}, "Config { config: <redacted> }"},
      {Rs::Hooks{Proto::Secret("rm -rf")}, "Hooks { hooks: <redacted> }"},
      {Rs::Policies{policies},
       "Policies { policies: Policies { policies: {\"wg0\": TunnelPolicy { auto_on: false, except: [] }, \"wg1\": "
       "TunnelPolicy { auto_on: true, except: [Place { ssid: Some(\"Home \\\"2\\\"\"), network: None }] }} } }"},
      {Rs::History{{Proto::Sample{1, 2, 3}}}, "History { samples: [Sample { at: 1, rx_bytes: 2, tx_bytes: 3 }] }"},
      {Rs::Account{std::nullopt}, "Account { account: None }"},
      {Rs::Denominated{{"1", "2"}}, "Denominated { amount: [\"1\", \"2\"] }"},
      {Rs::Gas{"0.1", true}, "Gas { amount: \"0.1\", covers: true }"},
      {Rs::Confirmations{1, 2, 3}, "Confirmations { done: 1, needed: 2, takes_secs: 3 }"},
      {Rs::Held{"5", false}, "Held { amount: \"5\", covers: false }"},
      {Rs::Clashes{{Proto::Collision{"10.0.0.0/8", "wg2", Proto::CollisionKind::carriesNetwork}}},
       "Clashes { collisions: [Collision { range: \"10.0.0.0/8\", against: \"wg2\", kind: CarriesNetwork }] }"},
      {Rs::Networks{{}}, "Networks { networks: [] }"},
      {Rs::Absent{{}}, "Absent { tunnels: [] }"},
  };
  // Each case is compared as the whole string, so any extra or missing field fails it.
  for (const auto& [reply, text] : cases) EXPECT_EQ(cli::debug(reply), text);
}

// All three Secret fields of the material must print as <redacted>. The public keys and addresses
// stay quoted, and the port is a bare number.
TEST(Debug, KeypairNeverShowsPrivateKeys) {
  Proto::Material material{Proto::Secret("LOCALPRIV"),
                           "localpub",
                           Proto::Secret("REMOTEPRIV"),
                           "remotepub",
                           "10.0.0.1/32",
                           "10.0.0.2/32",
                           51820,
                           Proto::Secret("PSK")};
  // debug takes a Proto::Response, so the variant is wrapped before rendering.
  std::string text = cli::debug(Proto::Response(Rs::Keypair{material}));
  EXPECT_EQ(text,
            "Keypair { material: Material { local_private: <redacted>, local_public: \"localpub\", remote_private: "
            "<redacted>, remote_public: \"remotepub\", local_address: \"10.0.0.1/32\", remote_address: "
            "\"10.0.0.2/32\", remote_port: 51820, preshared: <redacted> } }");
}

// Sets only some fields, so the expected text also pins the defaults of the rest: false booleans,
// zero counters, None options, and empty lists for collisions. Status alone renders in tuple form,
// Status(State { ... }). The tab in the label is written as \t.
TEST(Debug, StatusWithEveryKindOfField) {
  Proto::TunnelState tunnel;
  tunnel.name = "wg1";
  tunnel.slot = 2;
  tunnel.label = "Tab\there";
  tunnel.desiredUp = true;
  tunnel.reason = Proto::Reason::defaultRouteHeld;
  tunnel.allowedIps = {"0.0.0.0/0"};
  tunnel.defaultRouteHeldBy = "wg2";
  tunnel.warnings = {Proto::Warning{Proto::WarningKind::mtu, std::nullopt, 1500, 1420}};
  tunnel.dnsOverriddenBy = Proto::DnsOverride::ofTunnel("wg2");
  tunnel.dnsHeld = Proto::DnsHeld::unanswering;
  tunnel.lossPermil = 4;
  tunnel.rxBytes = 10;
  Proto::State state;
  state.updatedAt = 5;
  state.daemonVersion = "1.2.0";
  state.cpuMs = 7;
  state.tunnels = {tunnel};
  EXPECT_EQ(cli::debug(Proto::Response(Rs::Status{state})),
            "Status(State { updated_at: 5, daemon_version: \"1.2.0\", network: None, ssid: None, cpu_ms: Some(7), "
            "tunnels: [TunnelState { name: \"wg1\", slot: 2, label: \"Tab\\there\", desired_up: true, actually_up: "
            "false, reason: DefaultRouteHeld, policy_up: false, auto_on: false, allowed_ips: [\"0.0.0.0/0\"], "
            "default_route: false, default_route_held_by: Some(\"wg2\"), collisions: [], warnings: [Warning { kind: "
            "Mtu, other: None, figure: Some(1500), instead: Some(1420) }], dns_overridden_by: Some(Tunnel(\"wg2\")), "
            "dns_held: Some(Unanswering), pre_up_failed: None, last_handshake_age_secs: None, latency_ms: None, "
            "loss_permil: Some(4), rx_bytes: 10, tx_bytes: 0, up_since: None, issued: None }] })");
  // The other DnsOverride case renders as a bare System inside Some, unlike Tunnel("wg2") above.
  state.tunnels[0].dnsOverriddenBy = Proto::DnsOverride::system();
  EXPECT_NE(cli::debug(Proto::Response(Rs::Status{state})).find("dns_overridden_by: Some(System)"), std::string::npos);
}

// The whole number 47 must still render as 47.0. The unset callout renders as "", and the Sale
// enum renders in CamelCase.
TEST(Debug, OfferNumbersAndSale) {
  Proto::Offer offer;
  Proto::Region region;
  region.code = "ch";
  region.lat = 47;
  region.lon = 8.5;
  region.sale = Proto::Sale::codes;
  offer.regions = {region};
  std::string text = cli::debug(Proto::Response(Rs::Offer{offer}));
  EXPECT_NE(text.find("lat: 47.0, lon: 8.5, callout: \"\", sale: Codes"), std::string::npos) << text;
  // rfind with a start of 0 succeeds only at position 0, which makes this a prefix check.
  EXPECT_EQ(text.rfind("Offer { offer: Offer { regions: [Region { code: \"ch\"", 0), 0u) << text;
}

// Reals are written in positional notation, never with an exponent. The digits are the shortest
// ones that name the double, padded with zeros, so 1e-07 becomes 0.0000001 and 1e300 becomes a 1,
// then 300 zeros, then .0. A sign is kept even on zero.
TEST(Debug, RealNumbersArePlainDecimals) {
  const std::pair<double, std::string> cases[] = {
      {47, "47.0"},
      {-8.5, "-8.5"},
      {0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {1e+300, "1" + std::string(300, '0') + ".0"},
      {1e-07, "0.0000001"},
      {-1.5e-10, "-0.00000000015"},
      {123456789012345680000.0, "123456789012345680000.0"},
      {5e-324, "0." + std::string(323, '0') + "5"},                                  // the smallest subnormal
      {1.7976931348623157e308, "17976931348623157" + std::string(292, '0') + ".0"},  // the largest double
  };
  for (const auto& [number, text] : cases) {
    Proto::Offer offer;
    // The region is otherwise default, so lon is 0 and renders as 0.0.
    offer.regions.emplace_back().lat = number;
    const std::string rendered = cli::debug(Proto::Response(Rs::Offer{offer}));
    // Matching through ", lon: 0.0," anchors both ends of the number, so a rendering with extra
    // digits cannot pass as a prefix.
    EXPECT_NE(rendered.find("lat: " + text + ", lon: 0.0,"), std::string::npos) << number << "\n" << rendered;
  }
}

}  // namespace
