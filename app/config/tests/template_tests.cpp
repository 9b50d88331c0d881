/*
 * Checks the two texts that Template::both renders against stored golden files and a set of fixed
 * rules: line counts, how the port is written, where the host placeholder appears, the em dashes
 * in the hook guidance, and that TunnelConfig::read rejects both texts for lacking an identity
 * line. The helpers load a fixture from the CONFIG_FIXTURES directory, build a Material from fixed
 * keys and addresses with a chosen port, and split a text into lines that each must end in a line
 * feed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/template.hpp"
#include "config/tunnel_config.hpp"

namespace {

// Binary mode keeps the fixture's bytes exactly as stored, which the byte-for-byte comparison
// depends on.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(CONFIG_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The default port is the one the placeholder test expects to find after the host, as ":51820\n".
Material sample(std::uint16_t port = 51820) {
  return Material("aLocalPrivateKeyAAAAAAAAAAAAAAAAAAAAAAAAAA=", "aLocalPublicKeyAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
                  "aRemotePrivateKeyAAAAAAAAAAAAAAAAAAAAAAAAA=", "aRemotePublicKeyAAAAAAAAAAAAAAAAAAAAAAAAAA=",
                  "10.44.0.1/32", "10.44.0.2/32", port, "aPresharedKeyAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Each line feed closes one line. Text after the last line feed is not returned, so "a\nb\n"
  // gives {"a","b"} with start 4, equal to the size, while "a\nb" gives {"a"} with start 2, not 3,
  // and fails the check below.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  EXPECT_EQ(start, text.size()) << "the last line ends without a line feed";
  return out;
}

TEST(Template, BothTextsMatchTheGoldenFilesByteForByte) {
  const Template::Pair pair = Template::both(sample(), "Home, office & co");
  EXPECT_EQ(pair.local, fixture("new-tunnel-local.conf"));
  EXPECT_EQ(pair.remote, fixture("new-tunnel-remote.conf"));
}

TEST(Template, LineCountsHoldAndEveryLineEndsInALineFeed) {
  // These ports are written with one, one and five digits, so the line counts are shown not to
  // depend on the port's width.
  for (const std::uint16_t port : {std::uint16_t{0}, std::uint16_t{7}, std::uint16_t{65535}}) {
    const Template::Pair pair = Template::both(sample(port), "wg0");
    EXPECT_EQ(linesOf(pair.local).size(), 21u);
    EXPECT_EQ(linesOf(pair.remote).size(), 14u);
  }
}

TEST(Template, ThePortIsPlainDecimalInBothPlaces) {
  const struct {
    std::uint16_t port;
    std::string written;
  } cases[] = {{0, "0"}, {80, "80"}, {65535, "65535"}};
  for (const auto& c : cases) {
    const Template::Pair pair = Template::both(sample(c.port), "wg0");
    // Index 19 is the 20th of the local text's 21 lines. Index 5 is the sixth of the remote text's
    // 14.
    EXPECT_EQ(linesOf(pair.local)[19], "Endpoint = {remote_ip/hostname}:" + c.written);
    EXPECT_EQ(linesOf(pair.remote)[5], "ListenPort = " + c.written);
  }
}

TEST(Template, ThePlaceholderStandsOnceAndOnlyInTheLocalEndpoint) {
  const Template::Pair pair = Template::both(sample(), "wg0");
  const std::string host(Template::endpointHost);
  // The first and last matches coincide only when there is at most one match. The next check shows
  // there is one.
  EXPECT_EQ(pair.local.find(host), pair.local.rfind(host));
  EXPECT_NE(pair.local.find(host + ":51820\n"), std::string::npos);
  EXPECT_EQ(pair.remote.find(host), std::string::npos);
  EXPECT_EQ(pair.local.find("ListenPort"), std::string::npos);
}

TEST(Template, TheGuidanceCarriesEmDashesNotHyphens) {
  // A line feed is added because linesOf counts only terminated lines. The last check shows the
  // guidance has none of its own, so it holds exactly nine lines.
  const std::vector<std::string> guidance = linesOf(std::string(Template::hookGuidance) + "\n");
  ASSERT_EQ(guidance.size(), 9u);
  EXPECT_NE(guidance[1].find("root \u2014 uncommenting"), std::string::npos);
  EXPECT_NE(guidance[4].find("sudo -n \u2014 a hook"), std::string::npos);
  EXPECT_NE(Template::hookGuidance.back(), '\n');
}

TEST(Template, NeitherTextReadsWithoutAnIdentityLine) {
  // Both carry their keys; only the identity line is missing until the
  // make step writes one into the local text.
  const Template::Pair pair = Template::both(sample(), "wg0");
  for (const std::string& text : {pair.local, pair.remote}) {
    const auto read = TunnelConfig::read(text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), TunnelConfig::Failure::unidentified);
  }
}

}  // namespace
