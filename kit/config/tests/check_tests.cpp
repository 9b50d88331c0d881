/*
 * Tests the config checker and the field tests it is built from. TunnelConfig::writable takes a
 * config text and returns std::nullopt when it accepts it, or else one problem as a message.
 * TunnelConfig::Check exposes the smaller tests: key, IP, endpoint, list, domain, number and
 * dialable address. Almost every case starts from local(), a config the checker accepts, and
 * changes one line of it with swapped. swapped throws when its target text is absent, so a helper
 * whose search string drifts fails loudly instead of quietly testing the unchanged config. Cases
 * that hold two problems at once fix which message the checker reports first.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/tunnel_config.hpp"
#include "config_test_support.hpp"

using namespace config_test;
using Check = TunnelConfig::Check;

namespace {

// A local config the checker accepts; cases change one piece of it.
std::string local() {
  // Each line here is unique so the helpers below can find it with swapped. Editing these literals
  // means editing the helpers' search strings too, or swapped throws logic_error.
  return joinedLines({
      "[Interface]",
      "PrivateKey = " + std::string(privateKey),
      "Address = 10.0.0.2/32",
      "DNS = 1.1.1.1",
      "",
      "[Peer]",
      "PublicKey = " + std::string(publicKey),
      "Endpoint = vpn.example.com:51820",
      "AllowedIPs = 0.0.0.0/0",
  });
}

std::string without(std::string_view line) { return swapped(local(), std::string(line) + "\n", ""); }

std::string peerEndpoint(std::string_view endpoint) {
  // Replaces the whole Endpoint line. The new value may carry extra text after it, as the
  // trailing-comment case does.
  return swapped(local(), "Endpoint = vpn.example.com:51820", "Endpoint = " + std::string(endpoint));
}

std::string interfaceAddress(std::string_view address) {
  return swapped(local(), "Address = 10.0.0.2/32", "Address = " + std::string(address));
}

std::string interfaceDNS(std::string_view dns) {
  return swapped(local(), "DNS = 1.1.1.1", "DNS = " + std::string(dns));
}

// Inserts right after the header, ahead of the original keys, so an inserted key is met first. A
// line holding "\n" adds several lines, as the optional-keys case does.
std::string inInterface(std::string_view line) {
  return swapped(local(), "[Interface]\n", "[Interface]\n" + std::string(line) + "\n");
}

std::string inPeer(std::string_view line) {
  // The "first endpoint wins" case relies on this ordering: its inserted Endpoint precedes the
  // original one.
  return swapped(local(), "[Peer]\n", "[Peer]\n" + std::string(line) + "\n");
}

struct Case {
  const char* name;
  std::string text;
  // std::nullopt means the checker is expected to accept the text.
  std::optional<std::string> message;
};

void expectMessages(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // All cases share one EXPECT, so the trace names the case that failed.
    SCOPED_TRACE(c.name);
    // writable yields std::optional<std::string>, so acceptance and each exact message are
    // compared in one step.
    EXPECT_EQ(TunnelConfig::writable(c.text), c.message);
  }
}

// Messages that several cases expect are kept once here, so a wording change is made in one place.
const std::string expectedPair = "expected `key = value` in local tunnel config";
const std::string missingEndpoint = "missing remote peer endpoint address in local tunnel config";
const std::string notAnAddress = "Address is not an IP address in local tunnel config";

}  // namespace

// Every case must come back as std::nullopt. local() carries no "# Id" line, so the checker needs
// no identity. Unknown keys such as Table or PostUp pass untested, a DNS list with only empty
// entries passes, and a bare trailing slash counts as a host address.
TEST(Writable, AcceptsAGoodConfig) {
  expectMessages({
      {"as it stands", local(), std::nullopt},
      {"no identity or other comments needed", local(), std::nullopt},
      {"comments anywhere", "# Id = x\n# [odd] = 1\n" + inPeer("# PublicKey = nonsense"), std::nullopt},
      {"CR LF", swapped(swapped(local(), "\n[Peer]", "\r\n[Peer]"), "\nAllowedIPs", "\r\nAllowedIPs"), std::nullopt},
      {"header case and spaces", swapped(local(), "[Peer]", "[ PEER ]"), std::nullopt},
      {"trailing comment on a key line", peerEndpoint("vpn.example.com:51820 # home"), std::nullopt},
      {"a line that is only a cut comment", inPeer("   # nothing"), std::nullopt},
      {"optional keys",
       inInterface("ListenPort = 51820\nMTU = 1420") + "\nPresharedKey = " + std::string(presharedKey) +
           "\nPersistentKeepalive = 25",
       std::nullopt},
      {"unknown keys are not tested", inInterface("Table = off\nPostUp = echo up"), std::nullopt},
      {"bracketed IPv6 link address", peerEndpoint("[fe80::1]:51820"), std::nullopt},
      {"port zero", peerEndpoint("vpn.example.com:0"), std::nullopt},
      {"resolver and domain", interfaceDNS("10.0.0.1, corp.example"), std::nullopt},
      {"IPv6 resolver", interfaceDNS("fd00::53"), std::nullopt},
      {"empty DNS list", interfaceDNS(" , "), std::nullopt},
      {"address with a bare slash is a host", interfaceAddress("10.0.0.2/"), std::nullopt},
      {"address without prefix", interfaceAddress("10.0.0.2, fd00::2/128"), std::nullopt},
  });
}

TEST(Writable, LinePassMessages) {
  expectMessages({
      {"header with a trailing comment", swapped(local(), "[Peer]", "[Peer] # remote"), expectedPair},
      {"unclosed header", swapped(local(), "[Peer]", "[Peer"), expectedPair},
      {"unknown section, reported in lower case", swapped(local(), "[Peer]", "[ WGQuick ]"),
       "unknown section [wgquick]"},
      {"capital dotted I lower-cased in full", swapped(local(), "[Interface]", "[\u0130NTERFACE]"),
       "unknown section [i\u0307nterface]"},
      {"empty section name", swapped(local(), "[Peer]", "[]"), "unknown section []"},
      {"no equals sign", inInterface("Address 10.0.0.2/32"), expectedPair},
      {"no equals sign before any header", "garbage\n" + local(), expectedPair},
      {"key before any header", "MTU = 1420\n" + local(),
       "key appeared before any section header in local tunnel config"},
      {"empty value", inInterface("MTU ="), expectedPair},
      {"value cut away by a comment", inInterface("MTU = # later"), expectedPair},
      {"empty key", inPeer("= 1"), expectedPair},
      {"bad private key", inInterface("PrivateKey = abc"), "PrivateKey is not a valid WireGuard key"},
      {"second private key is tested too", local() + "\n[Interface]\nPrivateKey = abc",
       "PrivateKey is not a valid WireGuard key"},
      {"bad public key", inPeer("PublicKey = " + std::string(privateKey).substr(1)),
       "PublicKey is not a valid WireGuard key"},
      {"bad preshared key", inPeer("PresharedKey = x"), "PresharedKey is not a valid WireGuard key"},
      {"port too large", inInterface("ListenPort = 65536"), "ListenPort is not a port number in local tunnel config"},
      {"negative port", inInterface("ListenPort = -1"), "ListenPort is not a port number in local tunnel config"},
      {"port with a sign", inInterface("ListenPort = +80"), "ListenPort is not a port number in local tunnel config"},
      {"MTU not a number", inInterface("MTU = 1420b"), "MTU is not a number in local tunnel config"},
      {"MTU beyond 64 bits", inInterface("MTU = 99999999999999999999"), "MTU is not a number in local tunnel config"},
      {"keepalive not a number", inPeer("PersistentKeepalive = every 25"),
       "PersistentKeepalive is not a number in local tunnel config"},
      {"endpoint without port", peerEndpoint("vpn.example.com"), "Endpoint is not `host:port` in local tunnel config"},
      {"endpoint tested in the interface too", inInterface("Endpoint = nowhere"),
       "Endpoint is not `host:port` in local tunnel config"},
  });
}

// Whole-config tests. Cases with two problems pin down their order: PrivateKey under [Interface],
// then Address, [Peer], PublicKey, DNS, a peer Endpoint, whether its host can be dialed, and the
// Address entries last. A host that is neither an IP nor a domain, such as vpn_host, counts as a
// missing endpoint. "10.1" and "0x7f.1" read as numbers rather than names and are rejected as
// hosts. An Address line whose list is empty still counts as present and passes.
TEST(Writable, FinalTestsInOrder) {
  expectMessages({
      {"missing private key", without("PrivateKey = " + std::string(privateKey)),
       "missing PrivateKey in local tunnel config"},
      {"private key in the peer only",
       swapped(without("PrivateKey = " + std::string(privateKey)), "[Peer]\n",
               "[Peer]\nPrivateKey = " + std::string(privateKey) + "\n"),
       "missing PrivateKey in local tunnel config"},
      {"private key reported before address", "[Interface]\nDNS = example.com\n",
       "missing PrivateKey in local tunnel config"},
      {"missing address", without("Address = 10.0.0.2/32"), "missing Address in local tunnel config"},
      {"missing peer", local().substr(0, local().find("[Peer]")), "missing [Peer] in local tunnel config"},
      {"missing public key", without("PublicKey = " + std::string(publicKey)),
       "missing PublicKey in local tunnel config"},
      {"DNS entry of neither kind", interfaceDNS("1.1.1.1, corp_example"),
       "DNS is not an IP address or a domain in local tunnel config"},
      {"DNS checked before the endpoint", swapped(interfaceDNS("bad dns"), "Endpoint = vpn.example.com:51820\n", ""),
       "DNS is not an IP address or a domain in local tunnel config"},
      {"domain with no resolver", interfaceDNS("corp.example"),
       "DNS names domains but no resolver to serve them in local tunnel config"},
      {"missing endpoint", without("Endpoint = vpn.example.com:51820"), missingEndpoint},
      {"endpoint in the interface does not count",
       swapped(without("Endpoint = vpn.example.com:51820"), "[Interface]\n", "[Interface]\nEndpoint = a.example:1\n"),
       missingEndpoint},
      {"host with an underscore", peerEndpoint("vpn_host:51820"), missingEndpoint},
      {"multicast host", peerEndpoint("224.0.0.1:51820"),
       "224.0.0.1 is not a dialable remote peer endpoint address in local tunnel config"},
      {"host that reads as a number", peerEndpoint("10.1:51820"),
       "10.1 is not a dialable remote peer endpoint address in local tunnel config"},
      {"hex host", peerEndpoint("0x7f.1:51820"),
       "0x7f.1 is not a dialable remote peer endpoint address in local tunnel config"},
      {"unspecified IPv6 in brackets", peerEndpoint("[::]:51820"),
       ":: is not a dialable remote peer endpoint address in local tunnel config"},
      {"first endpoint wins", inPeer("Endpoint = 255.255.255.255:1"),
       "255.255.255.255 is not a dialable remote peer endpoint address in local tunnel config"},
      {"endpoint checked before address",
       swapped(peerEndpoint("0.0.0.0:1"), "Address = 10.0.0.2/32", "Address = nonsense"),
       "0.0.0.0 is not a dialable remote peer endpoint address in local tunnel config"},
      {"address with a network prefix", interfaceAddress("10.0.0.2/24"),
       "tunnel interface address 10.0.0.2/24 must be a single host, /32 in local tunnel config"},
      {"IPv6 address with a network prefix", interfaceAddress("10.0.0.2/32, fd00::2/64"),
       "tunnel interface address fd00::2/64 must be a single host, /128 in local tunnel config"},
      {"lone slash", interfaceAddress("/"), notAnAddress},
      {"prefix only", interfaceAddress("/32"), notAnAddress},
      {"prefix past the host length", interfaceAddress("10.0.0.2/33"), notAnAddress},
      {"prefix not a number", interfaceAddress("10.0.0.2/x"), notAnAddress},
      {"doubled slash", interfaceAddress("10.0.0.2//32"), notAnAddress},
      {"name instead of address", interfaceAddress("host.example/32"), notAnAddress},
      {"empty address list", interfaceAddress(","), std::nullopt},
  });
}

// fixture reads each file from the CONFIG_FIXTURES directory and throws if it cannot be opened,
// which fails this test.
TEST(Writable, ManualPageExamples) {
  // Configs written for a server, or with a network prefix, are no local
  // tunnel config; the checker names the first reason.
  expectMessages({
      {"wg(8) example", fixture("wg-example.conf"), "missing Address in local tunnel config"},
      {"client example", fixture("wg-quick-client.conf"),
       "tunnel interface address 10.200.100.8/24 must be a single host, /32 in local tunnel config"},
      {"server example", fixture("wg-quick-server.conf"), missingEndpoint},
      {"policy routing example", fixture("wg-quick-policy-routing.conf"), missingEndpoint},
      {"fragment", fixture("wg-quick-pass.fragment"), "key appeared before any section header in local tunnel config"},
  });
}

// A key must be exactly 44 characters of the standard base64 alphabet ending in one `=` and decode
// to 32 bytes. 43 characters carry 258 bits, so the last character's two low bits must be zero;
// "l" has them set and is refused. "==" after 42 characters gives only 252 bits, which is 31
// bytes.
TEST(CheckFields, IsKey) {
  struct KeyCase {
    std::string value;
    bool valid;
  };
  const std::string good(privateKey);
  // Spaces, a newline, NUL bytes, an extra `=` and the URL-safe `-` each spoil an otherwise good
  // key.
  const KeyCase cases[] = {
      {good, true},
      {std::string(publicKey), true},
      {std::string(43, 'A') + "=", true},
      {good.substr(0, 43), false},           // unpadded
      {good.substr(0, 43) + "A", false},     // 33 bytes, no padding
      {std::string(42, 'A') + "==", false},  // 31 bytes
      {good.substr(0, 42) + "l=", false},    // stray low bits
      {good + "=", false},
      {good.substr(0, 10) + " " + good.substr(11), false},
      {good + "\n", false},
      {swapped(good, "+", "-"), false},  // URL-safe alphabet
      {std::string(43, '\0') + "=", false},
      {"", false},
  };
  // Streaming the value names the key that failed, since the loop has no SCOPED_TRACE.
  for (const auto& c : cases) EXPECT_EQ(Check::isKey(c.value), c.valid) << c.value;
}

// Check::ip accepts only a bare address: four decimal parts each at most 255, or IPv6 text. A zone
// suffix, brackets, surrounding spaces and the short form "10.1" are all refused.
TEST(CheckFields, IP) {
  struct IPCase {
    std::string text;
    std::optional<std::vector<std::uint8_t>> bytes;
  };
  const IPCase cases[] = {
      {"10.0.0.1", std::vector<std::uint8_t>{10, 0, 0, 1}},
      {"255.255.255.255", std::vector<std::uint8_t>{255, 255, 255, 255}},
      {"::1", std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"::ffff:1.2.3.4", std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 1, 2, 3, 4}},
      {"fe80::1%en0", std::nullopt},
      {"10.1", std::nullopt},
      {"256.0.0.1", std::nullopt},
      {" 10.0.0.1", std::nullopt},
      {"[::1]", std::nullopt},
      {std::string("10.0.0.1\0junk", 13), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto ip = Check::ip(c.text);
    // ASSERT stops the case here, so the bytes are only dereferenced when both sides agree a value
    // exists.
    ASSERT_EQ(ip.has_value(), c.bytes.has_value());
    if (!ip) continue;
    EXPECT_EQ(ip->bytes, *c.bytes);
    EXPECT_EQ(ip->isV4(), c.bytes->size() == 4);
  }
}

// Check::endpoint returns the host of `host:port` with its brackets removed, and takes a bare host
// only without a colon. Brackets may hold only an IP. The port must be plain decimal digits from 0
// to 65535, and leading zeros are allowed. Whether the host is a good name is left to the caller.
TEST(CheckFields, Endpoint) {
  struct EndpointCase {
    std::string_view text;
    std::optional<std::string> host;
  };
  const EndpointCase cases[] = {
      {"vpn.example.com:51820", "vpn.example.com"},
      {"host:080", "host"},
      {"host:65535", "host"},
      {"bad_host:1", "bad_host"},  // the host is not checked here
      {"[::1]:80", "::1"},
      {"[1.2.3.4]:80", "1.2.3.4"},
      {"[::1]", std::nullopt},
      {"[::1]80", std::nullopt},
      {"[::1]:", std::nullopt},
      {"[host]:80", std::nullopt},
      {"[::1:80", std::nullopt},
      {"::1:80", std::nullopt},
      {"a:b:80", std::nullopt},
      {":80", std::nullopt},
      {"host:", std::nullopt},
      {"host", std::nullopt},
      {"host:65536", std::nullopt},
      {"host:+80", std::nullopt},
      {"host:8 0", std::nullopt},
      {"host:99999999999999999999999", std::nullopt},
      {"", std::nullopt},
  };
  // The expected value is an optional string, so refusal and the extracted host are checked by one
  // comparison.
  for (const auto& c : cases) EXPECT_EQ(Check::endpoint(c.text), c.host) << c.text;
}

TEST(CheckFields, ListDomainAndNumber) {
  // list splits on commas, trims spaces and tabs around each entry, and drops entries left empty.
  EXPECT_EQ(Check::list(" a , ,b,\t"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(Check::list("").empty());

  // isDomain allows ASCII letters, digits, hyphens and dots, so "10.1" passes as a domain. This is
  // why hosts are also run through readsAsNumber.
  for (auto text : {"example.com", "10.1", "-", "a-b.C9"}) EXPECT_TRUE(Check::isDomain(text)) << text;
  for (auto text : {"", "exa mple", "bücher.de", "a_b", "a:b"}) EXPECT_FALSE(Check::isDomain(text)) << text;

  // readsAsNumber wants one or more dot-separated parts, each decimal or 0x/0X hex with at least
  // one digit. An empty part, as in "10..1", "1." or ".1", refuses the whole text.
  for (auto text : {"10.1", "0x7f.1", "0X7F", "127.0.0.1", "0", "0xABCdef"})
    EXPECT_TRUE(Check::readsAsNumber(text)) << text;
  for (auto text : {"", "example.com", "0x", "10..1", "1.", ".1", "0xg", "1a", "x10"}) {
    EXPECT_FALSE(Check::readsAsNumber(text)) << text;
  }
}

TEST(CheckFields, Undialable) {
  struct DialCase {
    std::string_view address;
    bool undialable;
  };
  const DialCase cases[] = {
      {"0.0.0.0", true},   {"255.255.255.255", true},  {"224.0.0.1", true}, {"239.1.2.3", true},
      {"240.0.0.1", true}, {"223.255.255.255", false}, {"10.0.0.1", false}, {"127.0.0.1", false},
      {"::", true},        {"ff02::1", true},          {"::1", false},      {"fe80::1", false},
  };
  for (const auto& c : cases) {
    auto ip = Check::ip(c.address);
    // Every address here must parse; otherwise undialable would be handed no value.
    ASSERT_TRUE(ip.has_value()) << c.address;
    EXPECT_EQ(Check::undialable(*ip), c.undialable) << c.address;
  }
}
