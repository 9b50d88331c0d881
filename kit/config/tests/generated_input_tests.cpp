// The reader, the writers and the checker take text from outside: files,
// links, scanned codes. Feed them generated malformed texts and hold them to
// their contracts: no crash, a value or a failure every time, and the
// writers' output reads back the way they promise.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "config/tunnel_config.hpp"
#include "config_test_support.hpp"

using namespace config_test;
using Policy = TunnelConfig::Policy;

namespace {

// Fragments the generator glues together. The first three must stay the headers and indexes 30 to
// 37 the eight line breaks, because Generator::any picks by those positions. The last entries are
// invalid or partial UTF-8, a NUL and non-ASCII letters.
const std::vector<std::string> pieces = {
    "[Interface]",
    "[Peer]",
    "[ interface ]",
    "[PEER",
    "]",
    "[",
    "#",
    "# Id = ",
    "# Name = ",
    "# AutoOn = yes",
    "# ExceptOn = ",
    "=",
    "PrivateKey = ",
    "PublicKey = ",
    std::string(privateKey),
    "Endpoint = ",
    "[::1]:",
    ":",
    "Address = ",
    "10.0.0.2/32",
    "/",
    "DNS = ",
    "1.1.1.1",
    ",",
    "MTU = ",
    "-9223372036854775809",
    "0x",
    ".",
    " ",
    "\t",
    "\n",
    "\r",
    "\r\n",
    "\v",
    "\f",
    "\u0085",
    "\u2028",
    "\u2029",
    "\u00A0",
    "\u3000",
    "\xC2",
    "\xE2\x80",
    "\x85",
    "\xC0\x8A",
    "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    "\xFF",
    std::string(1, '\0'),
    "é",
    "日本",
};

// A seeded mt19937, so one seed always yields the same texts and a failing round can be replayed.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  // Draws from 0 to bound - 1, so bound must be at least one. With zero, bound - 1 wraps to the
  // largest size_t.
  std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }

  std::string bytes(std::size_t count) {
    std::string out(count, '\0');
    for (auto& c : out) c = static_cast<char>(below(256));
    return out;
  }

  std::string fromPieces(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += pieces[below(pieces.size())];
    return out;
  }

  // A good config with bytes flipped, pieces inserted and a random cut.
  std::string mutated(const std::string& base) {
    // Each of 1 to 6 edits overwrites a byte, inserts a piece, erases 1 to 8 bytes, or truncates
    // at a random point.
    std::string out = base;
    std::size_t edits = 1 + below(6);
    // The empty check stops the loop once a truncation leaves nothing, so below is never called
    // with zero.
    for (std::size_t i = 0; i < edits && !out.empty(); ++i) {
      std::size_t at = below(out.size());
      switch (below(4)) {
        case 0: out[at] = static_cast<char>(below(256)); break;
        case 1: out.insert(at, pieces[below(pieces.size())]); break;
        case 2: out.erase(at, 1 + below(8)); break;
        default: out.resize(at); break;
      }
    }
    return out;
  }

  // One of six shapes: random bytes, random pieces, headers only, or one long line. Two of the six
  // draws go to mutating the good config, since most readable texts come from there.
  std::string any(const std::string& base) {
    switch (below(6)) {
      case 0: return bytes(below(512));
      case 1: return fromPieces(below(64));
      case 2: {  // only headers
        std::string out;
        // below(3) picks one of the three header pieces, and 30 + below(8) picks one of the eight
        // line-break pieces.
        for (std::size_t i = below(40); i > 0; --i) out += pieces[below(3)] + pieces[30 + below(8)];
        return out;
      }
      // Between 1 and 65536 copies of a piece's first byte. For multibyte pieces this is a lead
      // byte repeated with no continuation byte after it.
      case 3: return std::string(1 + below(1 << 16), pieces[below(pieces.size())].front());  // one long line
      default: return mutated(base);
    }
  }

 private:
  std::mt19937 random_;
};

// Uses CR LF and carries every data comment key, so the stripping and policy writers have work to
// do.
std::string goodConfig() {
  return joinedLines({"# Id = tun-1", "[Interface]", "# Name = Office", "PrivateKey = " + std::string(privateKey),
                      "Address = 10.0.0.2/32", "DNS = 1.1.1.1, corp.example", "MTU = 1420", "", "[Peer]", "# remark",
                      "PublicKey = " + std::string(publicKey), "Endpoint = [fe80::1]:51820", "AllowedIPs = 0.0.0.0/0",
                      "PersistentKeepalive = 25", "# AutoOn = yes", "# ExceptOn = Home"},
                     "\r\n");
}

// The config without the fields the policy writers may change.
TunnelConfig withoutPolicy(TunnelConfig config) {
  config.text.clear();
  config.policy.reset();
  return config;
}

}  // namespace

TEST(GeneratedInput, ReaderCheckerAndWritersHoldTheirContracts) {
  Generator generator(20261212);
  const std::string base = goodConfig();
  // One exception holds a line break followed by a DNS line, and one is padded with spaces.
  // writtenBack expects the first dropped and the second trimmed. Comparing the other fields
  // proves the DNS line did not become a setting.
  const Policy policy{true, {"Home", "Evil\nDNS = 203.0.113.53", " Office "}};
  const Policy writtenBack{true, {"Home", "Office"}};

  for (int round = 0; round < 4000; ++round) {
    // The generator is seeded, so the round number reproduces a failure.
    SCOPED_TRACE(round);
    std::string text = generator.any(base);

    // Whenever read succeeds, the test requires a non-empty id and the text kept byte for byte.
    auto config = TunnelConfig::read(text);
    if (config) {
      EXPECT_FALSE(config->id.empty());
      EXPECT_EQ(config->text, text);
    }

    if (auto problem = TunnelConfig::writable(text)) {
      EXPECT_FALSE(problem->empty());
    }

    // Whatever the input, stripped must contain no CR, VT or FF. A readable text must stay
    // readable with no policy and otherwise the same fields.
    std::string stripped = Policy::stripped(text);
    for (auto c : {'\r', '\v', '\f'}) EXPECT_EQ(stripped.find(c), std::string::npos);
    if (config) {
      auto reread = TunnelConfig::read(stripped);
      ASSERT_TRUE(reread.has_value());
      EXPECT_EQ(reread->policy, std::nullopt);
      EXPECT_EQ(withoutPolicy(*reread), withoutPolicy(*config));
    }

    std::string written = policy.written(text);
    if (config) {
      auto reread = TunnelConfig::read(written);
      ASSERT_TRUE(reread.has_value());
      EXPECT_EQ(reread->policy, writtenBack);
      EXPECT_EQ(withoutPolicy(*reread), withoutPolicy(*config));
    }

    // Reissuing a readable text under a new id and key must still give a readable config.
    std::string issued = TunnelConfig::issued(text, "issued-id", privateKey);
    if (config) {
      EXPECT_TRUE(TunnelConfig::read(issued).has_value());
    }
  }
}

// Only crash-freedom is checked for most calls here. The few EXPECTs check shape: list never
// yields an empty entry, an IP is 4 or 16 bytes, and an endpoint's host is shorter than its text
// because ":port" was removed.
TEST(GeneratedInput, FieldTestsTakeAnyText) {
  Generator generator(7);
  for (int round = 0; round < 4000; ++round) {
    std::string text = round % 2 ? generator.bytes(generator.below(64)) : generator.fromPieces(generator.below(8));
    // PrintToString escapes the raw bytes, so the trace stays legible for binary input.
    SCOPED_TRACE(::testing::PrintToString(text));
    TunnelConfig::Check::isKey(text);
    TunnelConfig::Check::isDomain(text);
    TunnelConfig::Check::readsAsNumber(text);
    for (const auto& entry : TunnelConfig::Check::list(text)) EXPECT_FALSE(entry.empty());
    if (auto ip = TunnelConfig::Check::ip(text)) {
      EXPECT_TRUE(ip->bytes.size() == 4 || ip->bytes.size() == 16);
      TunnelConfig::Check::undialable(*ip);
    }
    if (auto host = TunnelConfig::Check::endpoint(text)) {
      EXPECT_LT(host->size(), text.size());
    }
    TunnelConfig::commentKey(text);
    TunnelConfig::isDataKey(text);
  }
}

// Huge texts: a few megabytes in one line, and as many empty lines. Each of
// the slow ones is a test of its own, so the shards run them side by side.
TEST(GeneratedInput, HugeLines) {
  // 4 << 20 is 4 MiB of 'A' as one key value. read stops at the missing peer without judging the
  // key, while writable rejects the key.
  std::string oneLine = "[Interface]\nPrivateKey = " + std::string(4 << 20, 'A');
  EXPECT_EQ(TunnelConfig::read(oneLine).error(), TunnelConfig::Failure::noPeer);
  EXPECT_EQ(TunnelConfig::writable(oneLine), "PrivateKey is not a valid WireGuard key");
  std::string spaces;
  // 1 << 18 ideographic spaces of three bytes each make 786432 bytes on each side of the comment.
  // With no section header the text is still notAConfig.
  for (int i = 0; i < 1 << 18; ++i) spaces += "\u3000";
  EXPECT_EQ(TunnelConfig::read(spaces + "# Id = x" + spaces).error(), TunnelConfig::Failure::notAConfig);
}

// Built once at namespace scope and shared by the two tests below, which run as separate tests so
// shards can take them in parallel.
const std::string manyBreaks(4 << 20, '\n');

TEST(GeneratedInput, HugeCountsOfLinesRead) {
  EXPECT_EQ(TunnelConfig::read(manyBreaks).error(), TunnelConfig::Failure::notAConfig);
}

// A text of LF breaks only has nothing to strip and must come back unchanged.
TEST(GeneratedInput, HugeCountsOfLinesStripped) { EXPECT_EQ(Policy::stripped(manyBreaks), manyBreaks); }
