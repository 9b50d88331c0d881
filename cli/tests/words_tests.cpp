/*
 * Pins the exact wording and list edits of words.hpp against fixed tables: each row pairs an input
 * with the text or exception list it must produce, so a change of wording or of merge rules fails
 * a named row. The tests share no state. Merge results are compared entry by entry with ==, and
 * describe prints the entry found on a mismatch.
 */
#include <gtest/gtest.h>

#include "words.hpp"

#include <cstdint>
#include <ctime>

namespace {

using Proto::NetworkFingerprint;
using Proto::Place;
using Proto::TunnelPolicy;

// Gateway IP and subnet are both nullopt, so describe shows the MAC alone.
NetworkFingerprint mac(std::string gateway) {
  return NetworkFingerprint{std::move(gateway), std::nullopt, std::nullopt};
}

TEST(Words, ReasonsAndForces) {
  using R = Proto::Reason;
  // One row per enumerator the display switch handles; a new Reason that is not added here goes
  // untested.
  const std::pair<R, const char*> cases[] = {
      {R::auto_, "auto-on"},
      {R::excepted, "auto-on exception"},
      {R::byHand, "by hand"},
      {R::override, "manual override"},
      {R::stoodDown, "stood down"},
      {R::termEnded, "term ended"},
      {R::awaitingConfig, "waiting on a config"},
      {R::defaultRouteHeld, "default route held"},
  };
  for (auto [reason, text] : cases) EXPECT_EQ(cli::display(reason), text);
  EXPECT_EQ(cli::display(Proto::Force::on), "up");
  EXPECT_EQ(cli::display(Proto::Force::off), "down");
}

TEST(Words, DnsNotes) {
  // A system override names only the tunnel passed in, while a tunnel override puts the other
  // tunnel's name first.
  EXPECT_EQ(cli::says(Proto::DnsOverride::system(), "wg1"),
            "wg1's DNS is not in effect; this Mac is using DNS set outside Bramblecot");
  EXPECT_EQ(cli::says(Proto::DnsOverride::ofTunnel("wg2"), "wg1"), "wg2's DNS is in effect instead of wg1's");
  EXPECT_EQ(cli::says(Proto::DnsHeld::handshake, "wg1"), "wg1's DNS waits for its first handshake");
  EXPECT_EQ(cli::says(Proto::DnsHeld::unanswering, "wg1"),
            "wg1's DNS servers aren't answering, so this Mac is using its own");
  EXPECT_EQ(cli::says(Proto::DnsHeld::failing, "wg1"),
            "wg1's DNS servers answer but can't resolve names, so this Mac is using its own");
}

// Seconds of the wall clock: milliseconds or a stuck zero would be far off.
TEST(Words, NowIsTheWallClockInSeconds) {
  // The call is bracketed by two readings of time(). Two seconds of slack on each side absorb
  // rounding and a tick between readings, while a count in milliseconds, about a thousand times
  // larger, or a stuck zero falls far outside.
  const auto before = static_cast<std::uint64_t>(std::time(nullptr));
  const std::uint64_t now = cli::nowSecs();
  const auto after = static_cast<std::uint64_t>(std::time(nullptr));
  EXPECT_GE(now + 2, before);
  EXPECT_LE(now, after + 2);
}

TEST(Describe, Fingerprint) {
  EXPECT_EQ(cli::describe(mac("aa:bb")), "aa:bb");
  // Each optional part adds its own two-space prefix, so a missing gateway IP drops only the via
  // part.
  EXPECT_EQ(cli::describe(NetworkFingerprint{"aa:bb", "10.0.0.1", "10.0.0.0/24"}),
            "aa:bb  via 10.0.0.1  on 10.0.0.0/24");
  EXPECT_EQ(cli::describe(NetworkFingerprint{"aa:bb", std::nullopt, "10.0.0.0/24"}), "aa:bb  on 10.0.0.0/24");
}

TEST(Describe, Place) {
  // Unlike a bare fingerprint, a place shows the IP and subnet only together: the fourth row has
  // an IP but prints the MAC alone. An empty name still counts as a name and still takes the dot
  // separator.
  const std::pair<Place, const char*> cases[] = {
      {Place("Home", std::nullopt), "Home"},
      {Place("", std::nullopt), ""},
      {Place(std::nullopt, std::nullopt), "nothing recorded"},
      {Place(std::nullopt, NetworkFingerprint{"aa:bb", "10.0.0.1", std::nullopt}), "aa:bb"},
      {Place(std::nullopt, NetworkFingerprint{"aa:bb", "10.0.0.1", "10.0.0.0/24"}),
       "aa:bb \u00B7 10.0.0.1 on 10.0.0.0/24"},
      {Place("Home", mac("aa:bb")), "Home \u00B7 aa:bb"},
      {Place("", mac("aa:bb")), " \u00B7 aa:bb"},
  };
  for (const auto& [place, text] : cases) EXPECT_EQ(cli::describe(place), text);
}

TEST(Policies, GetGivesACopyOrTheDefault) {
  Proto::Policies policies;
  policies.policies["wg1"] = TunnelPolicy(true, {Place("Home", std::nullopt)});
  auto found = cli::get(policies, "wg1");
  EXPECT_TRUE(found.autoOn);
  ASSERT_EQ(found.except.size(), 1u);
  // Lookup is byte for byte, so WG1 misses and gets the default policy: not auto-on, no
  // exceptions.
  auto missing = cli::get(policies, "WG1");  // byte for byte
  EXPECT_FALSE(missing.autoOn);
  EXPECT_TRUE(missing.except.empty());
  // get does not insert the missing key.
  EXPECT_EQ(policies.policies.size(), 1u);
}

TEST(Absorb, FillsOnlyWhatIsMissing) {
  Place named("", std::nullopt);
  // absorb fills only nullopt fields: the empty name stays, and the missing network is taken from
  // the other place.
  cli::absorb(named, Place("Home", mac("aa")));
  EXPECT_EQ(named.ssid, "");  // an empty name is a name
  ASSERT_TRUE(named.network);
  EXPECT_EQ(named.network->gatewayMac, "aa");

  Place bare;
  cli::absorb(bare, Place(std::nullopt, std::nullopt));
  EXPECT_FALSE(bare.ssid);
  EXPECT_FALSE(bare.network);
}

// Each case: the list before, the place added, the list after.
struct AddCase {
  // Labels the row in failure messages.
  const char* what;
  std::vector<Place> before;
  Place place;
  std::vector<Place> after;
};

TEST(AddException, MergesAppendsOrDrops) {
  // In the first-match row, the name N matches the first entry, which gains MAC M; the second
  // entry, which matches only by MAC, is left as it was. In the blank-name rows, space, tab,
  // no-break space and ideographic space are all Unicode white space.
  const AddCase cases[] = {
      {"a name-only entry gains the network", {Place("N", std::nullopt)}, Place("N", mac("m")), {Place("N", mac("m"))}},
      {"a network-only entry gains the name and keeps its network",
       {Place(std::nullopt, NetworkFingerprint{"m", "1.1.1.1", "1.1.1.0/24"})},
       Place("N", mac("m")),
       {Place("N", NetworkFingerprint{"m", "1.1.1.1", "1.1.1.0/24"})}},
      {"the first match takes it, later entries stay",
       {Place("N", std::nullopt), Place(std::nullopt, mac("M"))},
       Place("N", mac("M")),
       {Place("N", mac("M")), Place(std::nullopt, mac("M"))}},
      {"an empty name stays when a named place merges by MAC",
       {Place("", mac("m"))},
       Place("N", mac("m")),
       {Place("", mac("m"))}},
      {"two empty names match", {Place("", std::nullopt)}, Place("", mac("m")), {Place("", mac("m"))}},
      {"names compare by bytes",
       {Place("home", std::nullopt)},
       Place("Home", std::nullopt),
       {Place("home", std::nullopt), Place("Home", std::nullopt)}},
      {"no network and no name is dropped",
       {Place("N", std::nullopt)},
       Place(std::nullopt, std::nullopt),
       {Place("N", std::nullopt)}},
      {"an empty name alone is dropped", {}, Place("", std::nullopt), {}},
      {"a blank name alone is dropped", {}, Place(" \t\u00A0\u3000", std::nullopt), {}},
      {"a blank name with a network is kept", {}, Place(" ", mac("m")), {Place(" ", mac("m"))}},
      {"no match appends", {Place("A", mac("a"))}, Place("B", mac("b")), {Place("A", mac("a")), Place("B", mac("b"))}},
      {"a name-only place ignores networks",
       {Place(std::nullopt, mac("m"))},
       Place("N", std::nullopt),
       {Place(std::nullopt, mac("m")), Place("N", std::nullopt)}},
  };
  for (const auto& c : cases) {
    TunnelPolicy policy(false, c.before);
    cli::addException(policy, c.place);
    ASSERT_EQ(policy.except.size(), c.after.size()) << c.what;
    for (std::size_t i = 0; i < c.after.size(); ++i)
      EXPECT_TRUE(policy.except[i] == c.after[i]) << c.what << ": " << cli::describe(policy.except[i]);
  }
}

}  // namespace
