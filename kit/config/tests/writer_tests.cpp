/*
 * Tests the text writers of TunnelConfig. Policy::lines renders the AutoOn and ExceptOn comment
 * lines, and Policy::stripped and Policy::written remove and re-place them. TunnelConfig::issued
 * inserts an Id comment and a PrivateKey line after the interface header. Most tests run a table
 * of cases, with SCOPED_TRACE naming the case that failed, and several feed the written text back
 * through TunnelConfig::read to show it parses to the intended values. Values holding a line break
 * are checked to be dropped or refused, and text with no interface header is checked to come back
 * byte for byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/tunnel_config.hpp"
#include "config_test_support.hpp"

using namespace config_test;
using Policy = TunnelConfig::Policy;

namespace {

std::string privateLine() { return "PrivateKey = " + std::string(privateKey); }
std::string publicLine() { return "PublicKey = " + std::string(publicKey); }

// A config that reads as it stands: an interface header, an Id comment, a private key and a peer
// with a public key; its Name comment gives the label Office that later tests expect to survive
// writing.
std::string config() {
  return joinedLines({"[Interface]", "# Id = tun-1", "# Name = Office", privateLine(), "Address = 10.0.0.2/32",
                      "DNS = 1.1.1.1", "", "[Peer]", publicLine(), "Endpoint = vpn.example.com:51820",
                      "AllowedIPs = 0.0.0.0/0"});
}

}  // namespace

TEST(PolicyLines, AutoOnThenOneLinePerName) {
  struct Case {
    const char* name;
    Policy policy;
    std::vector<std::string> lines;
  };
  // Names are trimmed of every White_Space scalar, including U+3000 and U+00A0, before the
  // line-break check, so "Home\n" is written as Home rather than dropped; duplicates survive
  // writing even though read keeps only the first of each.
  const Case cases[] = {
      {"auto-on alone", {true, {}}, {"# AutoOn = yes"}},
      {"names trimmed, blanks skipped, duplicates kept",
       {false, {"  Home\t", "   ", "", "Cafe", "Cafe", "\u3000Lobby\u00A0"}},
       {"# AutoOn = no", "# ExceptOn = Home", "# ExceptOn = Cafe", "# ExceptOn = Cafe", "# ExceptOn = Lobby"}},
      {"a break at the ends is trimmed away",
       {false, {"Home\n", "\r\nOffice"}},
       {"# AutoOn = no", "# ExceptOn = Home", "# ExceptOn = Office"}},
      {"# and = survive", {true, {"Café #2 = best"}}, {"# AutoOn = yes", "# ExceptOn = Café #2 = best"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.policy.lines(), c.lines);
  }
}

// A Wi-Fi name is chosen by whoever runs the access point: a line break
// inside it must not turn into config lines of its own.
TEST(PolicyLines, NamesHoldingALineBreakAreNeverWritten) {
  // Between them these names carry every break text_lines knows, including CR LF, VT, FF, NEL,
  // U+2028 and U+2029, each followed by text shaped like a config line, so a name that got through
  // would show up as a changed field after reading.
  const std::vector<std::string> hostile = {
      "Evil\nDNS = 203.0.113.53",
      "Evil\r[Peer]",
      "Evil\r\nAllowedIPs = 0.0.0.0/0",
      "Evil\vx",
      "Evil\fx",
      "Evil\u0085# AutoOn = yes",
      "Evil\u2028# Id = stolen",
      "Evil\u2029PostUp = rm",
  };
  for (const auto& name : hostile) {
    SCOPED_TRACE(name);
    // The bad name sits between two good ones to show that dropping it keeps the others and their
    // order.
    Policy policy{false, {"Home", name, "Office"}};
    EXPECT_EQ(policy.lines(), (std::vector<std::string>{"# AutoOn = no", "# ExceptOn = Home", "# ExceptOn = Office"}));

    // Reading the config before and after writing and comparing each parsed field shows that no
    // line the name's tail imitates was added.
    auto before = TunnelConfig::read(config());
    auto after = TunnelConfig::read(policy.written(config()));
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->policy, (Policy{false, {"Home", "Office"}}));
    EXPECT_EQ(after->id, before->id);
    EXPECT_EQ(after->dns, before->dns);
    EXPECT_EQ(after->addresses, before->addresses);
    EXPECT_EQ(after->allowedIPs, before->allowedIPs);
    EXPECT_EQ(after->endpoint, before->endpoint);
    EXPECT_EQ(after->label, before->label);
  }
}

// declares matches the key case-insensitively, after leading spaces and in any section; lines
// without '=' or not starting with '#' stay, and every kept line is rejoined with LF whatever
// break ended it.
TEST(PolicyStripped, RemovesPolicyLinesAnywhereAndWritesLF) {
  struct Case {
    const char* name;
    std::string text;
    std::string stripped;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"CR LF becomes LF, trailing break kept", "[Interface]\r\n# AutoOn = yes\r\nMTU = 1\r\n",
       "[Interface]\nMTU = 1\n"},
      {"every section, any case", "# autoon = no\n[Interface]\n#EXCEPTON=a\n[Peer]\n  # ExceptOn = b\nX = 1",
       "[Interface]\n[Peer]\nX = 1"},
      {"identity, name and remarks stay", "# Id = x\n# Name = y\n# AutoOn is on\n# ExceptOn\n",
       "# Id = x\n# Name = y\n# AutoOn is on\n# ExceptOn\n"},
      {"key lines of the same name stay", "AutoOn = yes\nExceptOn = x", "AutoOn = yes\nExceptOn = x"},
      {"other breaks become LF", "a\u2028b\u0085c\rd", "a\nb\nc\nd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Policy::stripped(c.text), c.stripped);
  }
}

// Policy lines go right after the interface header and the run of identity comments such as Id and
// Name below it; a remark without '=' ends that run. With no interface header, written returns its
// input rather than the stripped text, so CR LF and old policy lines stay.
TEST(PolicyWritten, PlacesLinesAfterHeaderAndIdentity) {
  Policy policy{true, {"Home"}};
  struct Case {
    const char* name;
    std::string text;
    std::string written;
  };
  // In the third case the stale AutoOn line above the header and the ExceptOn line under [Peer]
  // are both removed before the new lines go in.
  const Case cases[] = {
      {"between identity and private key", "[Interface]\n# Id = x\nPrivateKey = k\n\n[Peer]\nPublicKey = p\n",
       "[Interface]\n# Id = x\n# AutoOn = yes\n# ExceptOn = Home\nPrivateKey = k\n\n[Peer]\nPublicKey = p\n"},
      {"appended when only header and identity", "[Interface]\n# Id = x",
       "[Interface]\n# Id = x\n# AutoOn = yes\n# ExceptOn = Home"},
      {"old lines replaced, wherever they stood",
       "# AutoOn = no\n[Interface]\n# Name = n\n# ExceptOn = Old\nPrivateKey = k\n[Peer]\n# ExceptOn = Older",
       "[Interface]\n# Name = n\n# AutoOn = yes\n# ExceptOn = Home\nPrivateKey = k\n[Peer]"},
      {"a remark ends the identity lines", "[Interface]\n# Id = x\n# made by hand\n# Name = n",
       "[Interface]\n# Id = x\n# AutoOn = yes\n# ExceptOn = Home\n# made by hand\n# Name = n"},
      {"header spelt any way, CR LF becomes LF", "[ INTERFACE ]\r\n# Id = x\r\nPrivateKey = k\r\n",
       "[ INTERFACE ]\n# Id = x\n# AutoOn = yes\n# ExceptOn = Home\nPrivateKey = k\n"},
      {"no interface header: unchanged", "[Peer]\r\n# AutoOn = no\r\nPublicKey = p",
       "[Peer]\r\n# AutoOn = no\r\nPublicKey = p"},
      {"a header with a trailing comment is none", "[Interface] # main\n# AutoOn = no",
       "[Interface] # main\n# AutoOn = no"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(policy.written(c.text), c.written);
  }
}

TEST(PolicyWritten, ReadsBackAsThePolicy) {
  const Policy policies[] = {
      {false, {}},
      {true, {}},
      {false, {"Home", "Café #2 = best", "  padded  ", "日本語のWi-Fi"}},
  };
  for (const auto& policy : policies) {
    auto read = TunnelConfig::read(policy.written(config()));
    ASSERT_TRUE(read.has_value());
    // lines() already trimmed "  padded  " to padded, and read takes a comment value from its
    // first '=' to the end, so the name holding '#' and '=' comes back whole.
    Policy expected = policy;
    for (auto& name : expected.exceptOn) {
      if (name == "  padded  ") name = "padded";
    }
    EXPECT_EQ(read->policy, expected);
    // The Name comment is untouched, because the policy lines are placed after it.
    EXPECT_EQ(read->label, "Office");
    // Writing again gives the same text.
    EXPECT_EQ(policy.written(read->text), read->text);
  }
}

// issued finds the header with isInterfaceHeader: spaces and case inside the brackets do not
// matter, but the full lower-casing turns U+0130 into two scalars, so that header never equals
// interface, and a trailing comment stops a line from being a header at all.
TEST(Issued, AddsIdentityAndKeyAfterTheInterfaceHeader) {
  struct Case {
    const char* name;
    std::string text;
    std::string issued;
  };
  const Case cases[] = {
      {"exact header", "[Interface]\nAddress = 10.0.0.2/32\n[Peer]\nPublicKey = p\n",
       "[Interface]\n# Id = tun-9\nPrivateKey = KEY\nAddress = 10.0.0.2/32\n[Peer]\nPublicKey = p\n"},
      {"header in capitals with inner spaces", "[ INTERFACE ]\nAddress = a",
       "[ INTERFACE ]\n# Id = tun-9\nPrivateKey = KEY\nAddress = a"},
      {"lower-case header, indented", "  [interface]\t\nAddress = a",
       "  [interface]\t\n# Id = tun-9\nPrivateKey = KEY\nAddress = a"},
      {"first of two interface headers", "# top\n[Interface]\n[Interface]",
       "# top\n[Interface]\n# Id = tun-9\nPrivateKey = KEY\n[Interface]"},
      {"CR LF becomes LF", "[Interface]\r\nAddress = a\r\n",
       "[Interface]\n# Id = tun-9\nPrivateKey = KEY\nAddress = a\n"},
      {"no interface section: unchanged", "[Peer]\r\nPublicKey = p", "[Peer]\r\nPublicKey = p"},
      {"similar names are no interface", "[Interfaces]\n[Inter face]", "[Interfaces]\n[Inter face]"},
      {"a capital dotted I is no plain I", "[\u0130NTERFACE]\nAddress = a", "[\u0130NTERFACE]\nAddress = a"},
      {"header with trailing comment is none", "[Interface] # c\nAddress = a", "[Interface] # c\nAddress = a"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // issued rebuilds the text with lines() and joined(), so CR LF becomes LF whenever a header is
    // found; only the first interface header gets the two lines.
    EXPECT_EQ(TunnelConfig::issued(c.text, "tun-9", "KEY"), c.issued);
  }
}

TEST(Issued, PurchasedConfigReadsWithItsKey) {
  // A control plane may spell the header any way the reader accepts; the
  // issued text must carry the key, or the tunnel is installed keyless.
  std::string purchased = joinedLines(
      {"[ interface ]", "Address = 10.0.0.2/32", "[Peer]", publicLine(), "Endpoint = vpn.example.com:51820"}, "\r\n");
  // An interface header without a PrivateKey line reads as noInterface, not notAConfig, which is
  // the state issued is meant to leave behind.
  ASSERT_EQ(TunnelConfig::read(purchased).error(), TunnelConfig::Failure::noInterface);
  auto config = TunnelConfig::read(TunnelConfig::issued(purchased, "bought-1", privateKey));
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->id, "bought-1");
  EXPECT_EQ(config->addresses, std::vector<std::string>{"10.0.0.2/32"});
}

// The id comes from whoever issued the config; a line break in it, or in the
// key, would plant lines of its own. Such values are not written at all.
TEST(Issued, ValuesHoldingALineBreakAreNeverWritten) {
  // purchased has no PrivateKey line, so it reads only once issued adds one.
  std::string purchased = joinedLines(
      {"[Interface]", "Address = 10.0.0.2/32", "[Peer]", publicLine(), "Endpoint = vpn.example.com:51820"});
  struct Case {
    const char* name;
    std::string id;
    std::string key;
  };
  // The id cases cover each break kind, including one that only ends the value; the key cases show
  // both values are checked.
  const Case cases[] = {
      {"LF in the id", "bought-1\nDNS = 203.0.113.53", std::string(privateKey)},
      {"CR in the id", "bought-1\r[Peer]", std::string(privateKey)},
      {"CR LF in the id", "bought-1\r\nAllowedIPs = 0.0.0.0/0", std::string(privateKey)},
      {"VT in the id", "bought-1\vDNS = 203.0.113.53", std::string(privateKey)},
      {"FF in the id", "bought-1\fDNS = 203.0.113.53", std::string(privateKey)},
      {"NEL in the id", "bought-1\u0085DNS = 203.0.113.53", std::string(privateKey)},
      {"U+2028 in the id", "bought-1\u2028DNS = 203.0.113.53", std::string(privateKey)},
      {"U+2029 in the id", "bought-1\u2029DNS = 203.0.113.53", std::string(privateKey)},
      {"a break ending the id", "bought-1\n", std::string(privateKey)},
      {"LF in the key", "bought-1", std::string(privateKey) + "\nDNS = 203.0.113.53"},
      {"U+2028 in the key", "bought-1", std::string(privateKey) + "\u2028PostUp = rm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused value gives back the input unchanged, with neither line added.
    EXPECT_EQ(TunnelConfig::issued(purchased, c.id, c.key), purchased);
    // Without its key the config does not read, so it cannot be installed
    // as if the issuing had worked.
    auto read = TunnelConfig::read(TunnelConfig::issued(purchased, c.id, c.key));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), TunnelConfig::Failure::noInterface);
  }
  // Bytes that do not decode are no line breaks, and "#" or "=" stay inside
  // the value, so these are written as given.
  auto written = TunnelConfig::read(TunnelConfig::issued(purchased, "bought #1 = \xC2", privateKey));
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->id, "bought #1 = \xC2");
}
