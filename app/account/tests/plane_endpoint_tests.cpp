// Where the control plane is: the built-in origin outside harness mode
// whatever the settings say, the two settings only in harness mode.

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "account/plane_endpoint.hpp"

namespace {

// One row of the table: whether harness mode is on, the settings the reader may find, and the
// endpoint `chosen` must return for them.
struct Case {
  const char* name;
  bool harness;
  std::map<std::string, std::string> settings;
  PlaneEndpoint expected;
};

// Outside harness mode every row must give the built-in origin with no trust file. Inside it, an
// empty setting or a lone slash counts as unset, and an origin whose scheme is not https comes out
// empty while a given trust file is still kept.
TEST(PlaneEndpoint, SettingsCountOnlyInHarnessMode) {
  const std::string builtIn(builtInPlaneOrigin);
  const Case cases[] = {
      {"nothing set", false, {}, {builtIn, std::nullopt}},
      {"stray settings outside harness mode",
       false,
       {{"planeOrigin", "https://elsewhere.example"}, {"planeTrust", "/tmp/ca.pem"}},
       {builtIn, std::nullopt}},
      {"harness mode without settings", true, {}, {builtIn, std::nullopt}},
      {"harness mode with both",
       true,
       {{"planeOrigin", "https://127.0.0.1:4431"}, {"planeTrust", "/tmp/ca.pem"}},
       {"https://127.0.0.1:4431", "/tmp/ca.pem"}},
      {"trailing slashes dropped",
       true,
       {{"planeOrigin", "https://127.0.0.1:4431//"}},
       {"https://127.0.0.1:4431", std::nullopt}},
      {"empty settings count as absent", true, {{"planeOrigin", ""}, {"planeTrust", ""}}, {builtIn, std::nullopt}},
      {"a slash alone counts as absent", true, {{"planeOrigin", "/"}}, {builtIn, std::nullopt}},
      {"trust alone keeps the built-in origin", true, {{"planeTrust", "/tmp/ca.pem"}}, {builtIn, "/tmp/ca.pem"}},
      {"the scheme in any case",
       true,
       {{"planeOrigin", "HTTPS://127.0.0.1:4431"}},
       {"HTTPS://127.0.0.1:4431", std::nullopt}},
      {"plain http reaches nothing",
       true,
       {{"planeOrigin", "http://127.0.0.1:4431"}, {"planeTrust", "/tmp/ca.pem"}},
       {"", "/tmp/ca.pem"}},
      {"no scheme reaches nothing", true, {{"planeOrigin", "127.0.0.1:4431"}}, {"", std::nullopt}},
      {"another scheme reaches nothing", true, {{"planeOrigin", "ftp://127.0.0.1"}}, {"", std::nullopt}},
      {"an https look-alike reaches nothing", true, {{"planeOrigin", "https:/127.0.0.1"}}, {"", std::nullopt}},
  };
  for (const Case& c : cases) {
    // Counts calls to the reader, so the rows outside harness mode can prove no setting was even
    // looked up.
    int reads = 0;
    // Gathers every line `chosen` reports through its third argument.
    std::string said;
    const PlaneEndpoint endpoint = PlaneEndpoint::chosen(
        c.harness,
        [&](std::string_view key) -> std::optional<std::string> {
          ++reads;
          const auto found = c.settings.find(std::string(key));
          // A key that is not in the row's map reads as unset, the same as the "nothing set" row.
          if (found == c.settings.end()) return std::nullopt;
          return found->second;
        },
        [&](std::string_view line) { said += line; });
    EXPECT_EQ(endpoint, c.expected) << c.name;
    // A line is expected exactly when the origin came out empty. For example, the "plain http" row
    // keeps "/tmp/ca.pem" but has origin "", so `said` must equal `notHttps`; every accepted row
    // must report nothing.
    EXPECT_EQ(said, endpoint.origin.empty() ? std::string(PlaneEndpoint::notHttps) : "") << c.name;
    if (!c.harness) {
      EXPECT_EQ(reads, 0) << c.name << ": no setting is read outside harness mode";
    }
  }
}

// Checks the built-in origin against the same rules the settings are held to, and pins the two key
// names the rows above use.
TEST(PlaneEndpoint, BuiltInOriginIsHttpsWithoutTrailingSlash) {
  EXPECT_TRUE(builtInPlaneOrigin.starts_with("https://"));
  EXPECT_FALSE(builtInPlaneOrigin.ends_with("/"));
  EXPECT_EQ(planeOriginKey, "planeOrigin");
  EXPECT_EQ(planeTrustKey, "planeTrust");
}

}  // namespace
