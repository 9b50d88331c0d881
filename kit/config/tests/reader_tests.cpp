/*
 * Tests TunnelConfig::read, which turns config text into a TunnelConfig or a Failure, along with
 * the comment-key helpers it uses. The failure cases show how far a text got: any section header
 * at all, then a private key in [Interface], then a public key in [Peer], then an "# Id" comment.
 * Line splitting accepts many kinds of line break, but leaves bytes that do not decode as UTF-8
 * inside the line. For repeated settings, the first key line wins for section keys, while comment
 * keys follow their own rules: last wins for Id, Name and AutoOn, and ExceptOn accumulates. read
 * keeps the text verbatim, and equality includes it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/tunnel_config.hpp"
#include "config_test_support.hpp"

using namespace config_test;
using Failure = TunnelConfig::Failure;
using Policy = TunnelConfig::Policy;

namespace {

// Builds a `name = value` line with single spaces around the sign.
std::string key(std::string_view name, std::string_view value) {
  return std::string(name) + " = " + std::string(value);
}

// A complete config in its smallest form, with the given separator.
std::string minimal(std::string_view separator = "\n") {
  auto privateLine = key("PrivateKey", privateKey);
  auto publicLine = key("PublicKey", publicKey);
  // The "# Id" line comes last, so lines the tests append come after it. This is why a later "# Id
  // =" in some cases can clear the identity.
  return joinedLines({"[Interface]", privateLine, "[Peer]", publicLine, "Endpoint = vpn.example.com:51820",
                      "# Name = Office", "# Id = tun-1"},
                     separator);
}

// On failure this records the error and returns a default TunnelConfig, so the caller's remaining
// EXPECTs run against empty fields instead of dereferencing a missing value.
TunnelConfig readOrFail(std::string_view text) {
  auto config = TunnelConfig::read(text);
  if (!config) {
    ADD_FAILURE() << "read failed with case " << static_cast<int>(config.error());
    return {};
  }
  return *config;
}

}  // namespace

TEST(TunnelConfigRead, EveryLineBreakEndsALine) {
  struct Case {
    const char* name;
    std::string_view separator;
  };
  const Case cases[] = {
      {"LF", "\n"},
      {"CR", "\r"},
      {"CR LF", "\r\n"},
      {"VT", "\v"},
      {"FF", "\f"},
      {"NEL", "\u0085"},
      {"LINE SEPARATOR", "\u2028"},
      {"PARAGRAPH SEPARATOR", "\u2029"},
      {"LF CR (two breaks)", "\n\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = minimal(c.separator);
    auto config = readOrFail(text);
    EXPECT_EQ(config.id, "tun-1");
    EXPECT_EQ(config.endpoint, "vpn.example.com:51820");
    EXPECT_EQ(config.label, "Office");
    // text is the input exactly, whatever the separator used.
    EXPECT_EQ(config.text, text);
  }
}

// The label check shows that each oddity stayed inside the Name line instead of splitting it.
TEST(TunnelConfigRead, BytesThatDoNotDecodeAreNoLineBreaks) {
  // Overlong and truncated forms of NEL and U+2028, a lone continuation byte
  // like NEL's second byte, and an encoded surrogate stay inside the line.
  const std::string_view oddities[] = {"\x85", "\xC1\x85", "\xE0\x82\x85", "\xE2\x80", "\xED\xA0\x80", "\xFF"};
  for (auto odd : oddities) {
    std::string name = "a" + std::string(odd) + "b";
    std::string text = minimal() + "\n# Name = " + name;
    auto config = readOrFail(text);
    EXPECT_EQ(config.label, name);
  }
  // Standing at the ends of a value, they are not trimmed either.
  for (auto odd : oddities) {
    // U+3000 before and space plus tab after are trimmed, but the odd bytes are not, so the label
    // is just those bytes.
    auto config = readOrFail(minimal() + "\n# Name = \u3000" + std::string(odd) + " \t");
    EXPECT_EQ(config.label, std::string(odd));
  }
  // A truncated sequence at the very end of the text.
  auto config = readOrFail(minimal() + "\n# Name = x\xE2\x80");
  EXPECT_EQ(config.label, "x\xE2\x80");
}

// Failures are checked in the order read meets them. notAConfig is returned when there is no
// section header. noInterface covers a private key that is missing, empty, placed before the
// header, under another section, or under a header that does not match. Then comes noPeer, and
// unidentified last. A key line "Id = x" sets no identity, and neither does an Id of only
// whitespace.
TEST(TunnelConfigRead, FailuresInTheirOrder) {
  auto privateLine = key("PrivateKey", privateKey);
  auto publicLine = key("PublicKey", publicKey);
  struct Case {
    const char* name;
    std::string text;
    Failure failure;
  };
  const Case cases[] = {
      {"empty text", "", Failure::notAConfig},
      {"only breaks and spaces", "\n \t\r\n\u2028", Failure::notAConfig},
      {"comments only", "# hello\n# Id = x\n# Name = y", Failure::notAConfig},
      {"key lines without headers", joinedLines({privateLine, publicLine, "# Id = x"}), Failure::notAConfig},
      {"peer without interface", joinedLines({"[Peer]", publicLine, "# Id = x"}), Failure::noInterface},
      {"interface without private key",
       joinedLines({"[Interface]", "Address = 10.0.0.2/32", "[Peer]", publicLine, "# Id = x"}), Failure::noInterface},
      {"private key with empty value", joinedLines({"[Interface]", "PrivateKey =", "[Peer]", publicLine, "# Id = x"}),
       Failure::noInterface},
      {"private key before the header", joinedLines({privateLine, "[Interface]", "[Peer]", publicLine, "# Id = x"}),
       Failure::noInterface},
      {"private key under another section",
       joinedLines({"[Interface]", "[Extra]", privateLine, "[Peer]", publicLine, "# Id = x"}), Failure::noInterface},
      // Lower-cased in full, a capital dotted I keeps its dot: no interface.
      {"header with a capital dotted I",
       joinedLines({"[\u0130NTERFACE]", privateLine, "[Peer]", publicLine, "# Id = x"}), Failure::noInterface},
      {"header with a trailing comment is no header",
       joinedLines({"[Interface] # main", privateLine, "[Peer]", publicLine, "# Id = x"}), Failure::noInterface},
      {"no peer header", joinedLines({"[Interface]", privateLine, publicLine, "# Id = x"}), Failure::noPeer},
      {"peer without public key", joinedLines({"[Interface]", privateLine, "[Peer]", "Endpoint = a:1", "# Id = x"}),
       Failure::noPeer},
      {"public key in the interface only", joinedLines({"[Interface]", privateLine, publicLine, "[Peer]", "# Id = x"}),
       Failure::noPeer},
      {"no identity", joinedLines({"[Interface]", privateLine, "[Peer]", publicLine}), Failure::unidentified},
      {"identity cleared by a later empty line",
       joinedLines({"# Id = x", "[Interface]", privateLine, "[Peer]", publicLine, "# Id ="}), Failure::unidentified},
      {"identity of spaces only", joinedLines({"[Interface]", privateLine, "[Peer]", publicLine, "# Id = \t "}),
       Failure::unidentified},
      {"identity written as a key line", joinedLines({"[Interface]", privateLine, "Id = x", "[Peer]", publicLine}),
       Failure::unidentified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = TunnelConfig::read(c.text);
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error(), c.failure);
  }
}

TEST(TunnelConfigRead, ReadsEveryField) {
  std::string text = joinedLines({
      "# Id = 3f2a=b",
      "[Interface]",
      "  PrivateKey = " + std::string(privateKey) + "  ",
      "Address = 10.0.0.2/32, ,fd00::2/128,",
      "DNS = 1.1.1.1,\texample.com",
      "MTU = 1420",
      "[Peer]",
      "# Office server",
      "PublicKey = " + std::string(publicKey),
      "Endpoint = vpn.example.com:51820 # home gateway",
      "AllowedIPs = 0.0.0.0/0, ::/0",
      "PersistentKeepalive = 25",
      "# Name = Office",
      "# AutoOn = yes",
      "# ExceptOn = Home",
  });
  // The Id keeps everything after the first `=`. Address entries drop the empty parts of ", ,".
  // The Endpoint's trailing "# home gateway" is cut. "# Name" overrides the peer remark as the
  // label.
  auto config = readOrFail(text);
  EXPECT_EQ(config.id, "3f2a=b");
  EXPECT_EQ(config.text, text);
  EXPECT_EQ(config.addresses, (std::vector<std::string>{"10.0.0.2/32", "fd00::2/128"}));
  EXPECT_EQ(config.dns, (std::vector<std::string>{"1.1.1.1", "example.com"}));
  EXPECT_EQ(config.mtu, 1420);
  EXPECT_EQ(config.endpoint, "vpn.example.com:51820");
  EXPECT_EQ(config.allowedIPs, (std::vector<std::string>{"0.0.0.0/0", "::/0"}));
  EXPECT_EQ(config.keepalive, 25);
  EXPECT_EQ(config.label, "Office");
  EXPECT_EQ(config.policy, (Policy{true, {"Home"}}));
  EXPECT_TRUE(config.carriesDefaultRoute());
}

// Optional settings left out stay empty or std::nullopt rather than taking defaults.
TEST(TunnelConfigRead, MinimalConfigLeavesOptionalFieldsEmpty) {
  auto config = readOrFail(
      joinedLines({"[Interface]", key("PrivateKey", privateKey), "[Peer]", key("PublicKey", publicKey), "# Id = x"}));
  EXPECT_TRUE(config.addresses.empty());
  EXPECT_TRUE(config.dns.empty());
  EXPECT_EQ(config.mtu, std::nullopt);
  EXPECT_EQ(config.endpoint, std::nullopt);
  EXPECT_EQ(config.keepalive, std::nullopt);
  EXPECT_EQ(config.label, std::nullopt);
  EXPECT_EQ(config.policy, std::nullopt);
  EXPECT_FALSE(config.carriesDefaultRoute());
}

// Key names and header names match regardless of case, spaces inside the brackets are ignored, and
// a key needs no spaces around `=`.
TEST(TunnelConfigRead, HeadersAndKeysIgnoreCaseAndInnerSpaces) {
  auto config = readOrFail(
      joinedLines({"[ INTERFACE ]", "privatekey = " + std::string(privateKey), "dns = 9.9.9.9", "[\tpeer ]",
                   "PUBLICKEY=" + std::string(publicKey), "ENDPOINT=a.example:1", "# ID = upper"}));
  EXPECT_EQ(config.id, "upper");
  EXPECT_EQ(config.dns, std::vector<std::string>{"9.9.9.9"});
  EXPECT_EQ(config.endpoint, "a.example:1");
}

// The empty DNS line in the first [Interface] does not claim the key, so the later DNS fills it.
// PrivateKey, PublicKey and Endpoint keep their first values, which is why "second" never fails
// the key checks.
TEST(TunnelConfigRead, FirstKeyLineWinsAcrossRepeatedHeaders) {
  auto config = readOrFail(joinedLines({
      "[Interface]",
      key("PrivateKey", privateKey),
      "DNS =",  // an empty value takes no slot
      "[Peer]",
      key("PublicKey", publicKey),
      "Endpoint = first.example:1",
      "[Interface]",
      "DNS = 1.1.1.1",
      "PrivateKey = second",
      "[Peer]",
      "PublicKey = second",
      "Endpoint = second.example:2",
      "AllowedIPs = 10.0.0.0/8",
      "# Id = x",
  }));
  EXPECT_EQ(config.dns, std::vector<std::string>{"1.1.1.1"});
  EXPECT_EQ(config.endpoint, "first.example:1");
  // Keys the first peer lacks are taken from a later one.
  EXPECT_EQ(config.allowedIPs, std::vector<std::string>{"10.0.0.0/8"});
}

// AutoOn is true only for "yes" in any case, the last one counts, and even an empty one creates a
// policy. ExceptOn entries accumulate in order. Exact repeats are dropped but case variants kept,
// and the value keeps any `#` or `=`. Empty ExceptOn lines alone produce no policy.
TEST(TunnelConfigRead, CommentKeysForPolicy) {
  struct Case {
    const char* name;
    std::vector<std::string_view> lines;
    std::optional<Policy> policy;
  };
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"auto-on YES", {"# AutoOn = YES"}, Policy{true, {}}},
      {"auto-on true is not yes", {"# AutoOn = true"}, Policy{false, {}}},
      {"auto-on no", {"# AutoOn = no"}, Policy{false, {}}},
      {"last auto-on wins", {"# autoon = yes", "# AUTOON = no"}, Policy{false, {}}},
      {"empty auto-on still declares", {"# AutoOn ="}, Policy{false, {}}},
      {"one exception alone", {"# ExceptOn = Home"}, Policy{false, {"Home"}}},
      {"exception written twice", {"# ExceptOn = Home", "# exceptOn = Home"}, Policy{false, {"Home"}}},
      {"exceptions differing in case", {"# ExceptOn = home", "# ExceptOn = Home"}, Policy{false, {"home", "Home"}}},
      {"exception keeps # and =", {"# ExceptOn = Café #2 = best"}, Policy{false, {"Café #2 = best"}}},
      {"empty exception ignored", {"# ExceptOn =", "#ExceptOn=   "}, std::nullopt},
      {"exceptions in order", {"# AutoOn = Yes", "# ExceptOn = B", "# ExceptOn = A"}, Policy{true, {"B", "A"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = minimal();
    // The lines are appended after minimal's own comments, so they are read last.
    for (auto line : c.lines) text += "\n" + std::string(line);
    EXPECT_EQ(readOrFail(text).policy, c.policy);
  }
}

// Comment keys count before the first header and under any section, including an unknown one; the
// trailing "# Id" sits under [Other].
TEST(TunnelConfigRead, CommentKeysCountInEverySection) {
  auto config = readOrFail(
      joinedLines({"# ExceptOn = Before", "[Interface]", "# ExceptOn = Interface", key("PrivateKey", privateKey),
                   "[Peer]", key("PublicKey", publicKey), "# ExceptOn = Peer", "[Other]", "# Id = x"}));
  EXPECT_EQ(config.policy, (Policy{false, {"Before", "Interface", "Peer"}}));
  EXPECT_EQ(config.id, "x");
}

// Identity and label are resolved separately. The label is the first non-empty plain comment under
// [Peer], unless a "# Name" line exists; then the last Name wins, even when empty. Trimming covers
// Unicode spaces such as U+00A0, U+3000 and U+2003, but not the zero-width space.
TEST(TunnelConfigRead, IdentityAndLabel) {
  auto privateLine = key("PrivateKey", privateKey);
  auto publicLine = key("PublicKey", publicKey);
  struct Case {
    const char* name;
    std::string text;
    std::string id;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {"later identity replaces",
       joinedLines({"# Id = a", "[Interface]", privateLine, "[Peer]", publicLine, "# Id = b"}), "b", std::nullopt},
      {"peer remark is the label",
       joinedLines({"[Interface]", privateLine, "[Peer]", "# Office server", publicLine, "# Id = x"}), "x",
       "Office server"},
      {"only the first remark counts",
       joinedLines({"[Interface]", privateLine, "[Peer]", "#", "#   ", "# first", "# second", publicLine, "# Id = x"}),
       "x", "first"},
      {"a comment with another key is a remark",
       joinedLines({"[Interface]", privateLine, "[Peer]", "# Owner = Sam", publicLine, "# Id = x"}), "x",
       "Owner = Sam"},
      {"interface remarks are no label",
       joinedLines({"[Interface]", "# Office server", privateLine, "[Peer]", publicLine, "# Id = x"}), "x",
       std::nullopt},
      {"remark under an unknown section is no label",
       joinedLines({"[Interface]", privateLine, "[Peer]", publicLine, "[Other]", "# aside", "# Id = x"}), "x",
       std::nullopt},
      {"name line beats the remark",
       joinedLines({"[Interface]", privateLine, "[Peer]", "# remark", publicLine, "# Name = Named", "# Id = x"}), "x",
       "Named"},
      {"empty name is an empty label",
       joinedLines({"[Interface]", privateLine, "[Peer]", "# remark", publicLine, "# Name =", "# Id = x"}), "x", ""},
      {"last name wins",
       joinedLines({"# Name = A", "[Interface]", privateLine, "[Peer]", publicLine, "# NAME = B", "# Id = x"}), "x",
       "B"},
      {"Unicode spaces are trimmed",
       joinedLines({"[Interface]", privateLine, "[Peer]", publicLine, "\u00A0# Name =\u3000Café\u2003", "# Id = x"}),
       "x", "Café"},
      {"a zero-width space is no space",
       joinedLines({"[Interface]", privateLine, "[Peer]", publicLine, "# Name = \u200Bx", "# Id = x"}), "x", "\u200Bx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = readOrFail(c.text);
    EXPECT_EQ(config.id, c.id);
    EXPECT_EQ(config.label, c.label);
  }
}

// MTU and PersistentKeepalive take only decimal integers within int64, with one optional sign and
// leading zeros allowed. Anything else leaves the field empty without failing the read.
TEST(TunnelConfigRead, NumbersReadAsDecimalIntegersOrNothing) {
  struct Case {
    std::string_view written;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"1420", 1420},
      {"+1420", 1420},
      {"-5", -5},
      {"0", 0},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"0x10", std::nullopt},
      {"14 20", std::nullopt},
      {"1e3", std::nullopt},
      {"1.5", std::nullopt},
      {"+-1", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"\uFF11\uFF12", std::nullopt},  // fullwidth digits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.written));
    // The same written value feeds both numeric keys, so each case checks both parsers.
    std::string text = joinedLines({"[Interface]", key("PrivateKey", privateKey), key("MTU", c.written), "[Peer]",
                                    key("PublicKey", publicKey), key("PersistentKeepalive", c.written), "# Id = x"});
    auto config = readOrFail(text);
    EXPECT_EQ(config.mtu, c.value);
    EXPECT_EQ(config.keepalive, c.value);
  }
}

TEST(TunnelConfigRead, DefaultRouteOnlyInItsPlainForms) {
  struct Case {
    std::string_view allowed;
    bool carries;
  };
  const Case cases[] = {
      {"0.0.0.0/0", true},   {"::/0", true},   {"10.0.0.0/8, ::/0", true},
      {"0.0.0.0/00", false}, {"0::/0", false}, {"0.0.0.0/1, 128.0.0.0/1", false},
      {"10.0.0.0/8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.allowed));
    auto config = readOrFail(minimal() + "\nAllowedIPs = " + std::string(c.allowed));
    EXPECT_EQ(config.carriesDefaultRoute(), c.carries);
  }
}

// The CR LF version parses to the same settings but a different text, so equality must fail.
TEST(TunnelConfigRead, EqualityCoversEveryField) {
  auto base = readOrFail(minimal());
  EXPECT_EQ(base, readOrFail(minimal()));
  // The same settings written differently are different texts.
  EXPECT_NE(base, readOrFail(minimal("\r\n")));
  auto other = base;
  other.policy = Policy{false, {}};
  EXPECT_NE(base, other);
}

// commentKey returns the text between `#` and the first `=`, trimmed, with its case kept and inner
// spaces allowed. It gives nothing without a leading `#`, without `=`, or with an empty key.
TEST(TunnelConfigCommentKeys, CommentKeyOfALine) {
  struct Case {
    std::string_view line;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"# Id = x", "Id"},           {"  #  Name=foo", "Name"},     {"\t# ExceptOn = a=b", "ExceptOn"},
      {"# AUTOON = yes", "AUTOON"}, {"#Some Key = v", "Some Key"}, {"#=x", std::nullopt},
      {"#  = x", std::nullopt},     {"# no equals", std::nullopt}, {"Id = x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    EXPECT_EQ(TunnelConfig::commentKey(c.line), c.key);
  }
}

// isDataKey matches whole names only, ignoring case. declares is true only for AutoOn and ExceptOn
// comment lines, not Id or uncommented keys.
TEST(TunnelConfigCommentKeys, DataKeysIgnoreCase) {
  EXPECT_EQ(TunnelConfig::dataKeys, (std::array<std::string_view, 4>{"Id", "Name", "AutoOn", "ExceptOn"}));
  for (auto key : {"Id", "ID", "name", "AUTOON", "exceptOn"}) EXPECT_TRUE(TunnelConfig::isDataKey(key)) << key;
  for (auto key : {"", "Ident", "Auto On", "Except", "PrivateKey"}) EXPECT_FALSE(TunnelConfig::isDataKey(key)) << key;
  EXPECT_TRUE(Policy::declares("# autoon = yes"));
  EXPECT_TRUE(Policy::declares("  #EXCEPTON=x"));
  EXPECT_FALSE(Policy::declares("# Id = x"));
  EXPECT_FALSE(Policy::declares("AutoOn = yes"));
}

// The example configs of the WireGuard manual pages. None carries an
// identity line, so the complete ones stop at that last test; given one,
// they read in full.
TEST(TunnelConfigRead, ManualPageExamples) {
  struct Case {
    const char* file;
    std::optional<Failure> failure;
    std::optional<std::string> endpoint;
    std::vector<std::string> allowedIPs;
  };
  const Case cases[] = {
      {"wg-example.conf", Failure::unidentified, "192.95.5.67:1234", {"10.192.122.3/32", "10.192.124.1/24"}},
      {"wg-quick-client.conf", Failure::unidentified, "demo.wireguard.com:51820", {"0.0.0.0/0"}},
      {"wg-quick-server.conf", Failure::unidentified, std::nullopt, {"10.192.122.3/32", "10.192.124.1/24"}},
      {"wg-quick-policy-routing.conf", Failure::unidentified, std::nullopt, {"0.0.0.0/0"}},
      {"wg-quick-kill-switch.fragment", Failure::notAConfig, std::nullopt, {}},
      {"wg-quick-pass.fragment", Failure::notAConfig, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text = fixture(c.file);
    auto plain = TunnelConfig::read(text);
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error(), c.failure);
    // Only the texts that fail for lack of identity are read again, with an Id prepended, to check
    // their fields.
    if (c.failure != Failure::unidentified) continue;
    auto identified = TunnelConfig::read("# Id = manual\n" + text);
    ASSERT_TRUE(identified.has_value());
    EXPECT_EQ(identified->endpoint, c.endpoint);
    EXPECT_EQ(identified->allowedIPs, c.allowedIPs);
  }
  // The client example keeps its /24 address; read does not apply the checker's host-prefix rule.
  auto client = readOrFail("# Id = manual\n" + fixture("wg-quick-client.conf"));
  EXPECT_EQ(client.addresses, std::vector<std::string>{"10.200.100.8/24"});
  EXPECT_EQ(client.dns, std::vector<std::string>{"10.200.100.1"});
  EXPECT_TRUE(client.carriesDefaultRoute());
  auto server = readOrFail("# Id = manual\n" + fixture("wg-quick-server.conf"));
  EXPECT_EQ(server.addresses, std::vector<std::string>{"10.192.122.1/24"});  // the first Address line wins
}
