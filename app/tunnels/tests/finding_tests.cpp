/*
 * These tests cover how titles resolve, how collisions reported by any tunnel are gathered for one
 * card, and which warnings stand. They also cover how findings are graded, headed and worded on
 * each card. warned and wanted return modified copies of a fixture, so a case can stack warnings
 * or set desiredUp in one expression. lines keeps only the text of each said entry, for comparing
 * wording without the help.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tunnel_fixtures.hpp"
#include "tunnels/finding.hpp"
#include "tunnels/tunnel_words.hpp"

namespace {

using fixtures::colliding;
using fixtures::own;
using fixtures::up;
using Proto::CollisionKind;
using Proto::WarningKind;
using Tunnel::Finding;
using Grade = Tunnel::Finding::Grade;

// The start the DNS help shares; tests append either the other tunnel's config or the generic
// phrase.
const std::string dnsHelpHead =
    "If you want this tunnel's config to provide the DNS servers, remove or comment out the DNS = line in ";

// Appends one warning, with an optional other tunnel and number, to a copy and returns it; nested
// calls stack several warnings.
Proto::TunnelState warned(Proto::TunnelState tunnel, WarningKind kind, std::optional<std::string> other = {},
                          std::optional<std::uint32_t> figure = {}) {
  tunnel.warnings.push_back(Proto::Warning{kind, std::move(other), figure, {}});
  return tunnel;
}

Proto::TunnelState wanted(Proto::TunnelState tunnel) {
  tunnel.desiredUp = true;
  return tunnel;
}

std::vector<std::string> lines(const Finding& finding) {
  std::vector<std::string> out;
  for (const Finding::Said& said : finding.said) out.push_back(said.what);
  return out;
}

TEST(Titled, FirstMatchElseTheName) {
  // Titles are trimmed, a blank title falls back to the name, a name listed twice takes the first
  // entry's title, and an unknown name comes back as is.
  const std::vector<Proto::TunnelState> among = {own("wg0", "  Home\t"), own("wg1", " "), own("wg0", "Second")};
  const Tunnel::Titled titled = Tunnel::titled(among);
  EXPECT_EQ(titled("wg0"), "Home");
  EXPECT_EQ(titled("wg1"), "wg1");
  EXPECT_EQ(titled("gone"), "gone");
}

TEST(Clashes, OwnFirstThenOthersInListOrderWithoutMerging) {
  const Proto::TunnelState a = colliding(own("A"), CollisionKind::rangeShared, "B", "10.1.0.0/16");
  const Proto::TunnelState b = colliding(colliding(own("B"), CollisionKind::rangeShared, "A", "10.1.0.0/16"),
                                         CollisionKind::carriesNetwork, "192.168.1.0/24");
  const Proto::TunnelState c = colliding(own("C"), CollisionKind::addressShared, "A");
  // C is listed before A, yet A's own collision comes first, then the others in list order. B's
  // entry naming A stays even though A already names B. B's carriesNetwork collision names no
  // tunnel and is left out, for three in all.
  const std::vector<Proto::TunnelState> among = {c, a, b};

  const std::vector<Tunnel::Clash> found = Tunnel::clashes(a, among);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].seenFrom, "A");
  EXPECT_EQ(found[0].collision.against, "B");
  EXPECT_EQ(found[1].seenFrom, "C");
  EXPECT_EQ(found[2].seenFrom, "B");
  EXPECT_EQ(found[2].collision.kind, CollisionKind::rangeShared);
  EXPECT_TRUE(Tunnel::clashes(own("D"), among).empty());
}

TEST(Warnings, DnsConflictWithANamedTunnelOnlyWhileThatOneIsUp) {
  // Three warnings: DNS shared with wg1, DNS shared with no tunnel named, and keepalive with 25.
  // Only the first depends on wg1 being up, so the kept count is 3 or 2.
  const Proto::TunnelState tunnel = warned(
      warned(warned(own("wg0"), WarningKind::dnsShared, "wg1"), WarningKind::dnsShared), WarningKind::keepalive,
      std::nullopt, 25u);
  struct Case {
    const char* what;
    std::vector<Proto::TunnelState> among;
    std::size_t kept;
  };
  const Case cases[] = {
      {"other up", {tunnel, up(own("wg1"))}, 3},
      {"other wanted but not up", {tunnel, wanted(own("wg1"))}, 2},
      {"other not listed", {tunnel}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tunnel::warningsOnceOn(tunnel, c.among).size(), c.kept) << c.what;
  }
}

TEST(Warnings, StandOnlyForATunnelWantedOrUp) {
  // Each variant differs from off in one field. The last call passes the unwanted copy in among
  // and still finds one warning, so wanting is read from the first argument.
  Proto::TunnelState off = warned(own("wg0"), WarningKind::peerIsSelf);
  Proto::TunnelState awaiting = off;
  awaiting.reason = Proto::Reason::awaitingConfig;
  Proto::TunnelState upButNotWanted = off;
  upButNotWanted.actuallyUp = true;
  EXPECT_TRUE(Tunnel::standingWarnings(off, {off}).empty());
  EXPECT_EQ(Tunnel::standingWarnings(awaiting, {awaiting}).size(), 1u);
  EXPECT_EQ(Tunnel::standingWarnings(upButNotWanted, {upButNotWanted}).size(), 1u);
  EXPECT_EQ(Tunnel::standingWarnings(wanted(off), {off}).size(), 1u);
}

TEST(Findings, CollisionsOnlyOnAnOpenCardOfATunnelNotUp) {
  const Proto::TunnelState clashing = colliding(own("wg0"), CollisionKind::carriesNetwork, "192.168.1.0/24");
  struct Case {
    const char* what;
    Proto::TunnelState tunnel;
    bool open;
    std::size_t findings;
  };
  // A collision shows only on an open card and only while the tunnel isn't up; wanted but not yet
  // up still shows it.
  const Case cases[] = {
      {"open, down", clashing, true, 1},
      {"closed, down", clashing, false, 0},
      {"open, up", up(clashing), true, 0},
      {"open, wanted, not yet up", wanted(clashing), true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tunnel::findings(c.tunnel, {c.tunnel}, "Cafe", c.open).size(), c.findings) << c.what;
  }
  const std::vector<Finding> shown = Tunnel::findings(clashing, {clashing}, "Cafe", true);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].grade, Grade::stops);
  EXPECT_EQ(shown[0].heading, "Collisions");
  // The line gives the own name, the fixture's address, and the network's name with its range in
  // brackets where a tunnel would be named.
  EXPECT_EQ(shown[0].said,
            (std::vector<Finding::Said>{
                {"wg0 carries 10.0.0.2/32 in AllowedIPs, which covers Cafe (192.168.1.0/24)", std::nullopt}}));
}

TEST(Findings, ACollisionAnotherTunnelReportsIsWordedFromTheCardShowingIt) {
  const Proto::TunnelState a = colliding(own("A"), CollisionKind::addressShared, "B", "R");
  const Proto::TunnelState b = own("B");
  // B reports nothing itself, but A's collision naming B is shown on B's card and worded from B's
  // side.
  const std::vector<Finding> onB = Tunnel::findings(b, {a, b}, std::nullopt, true);
  ASSERT_EQ(onB.size(), 1u);
  EXPECT_EQ(lines(onB[0]), (std::vector<std::string>{"B's tunnel interface address R is the same as A's"}));
}

TEST(Findings, WhenBothReportIt_EachCardHasTwoLinesItsOwnFirst) {
  const Proto::TunnelState a = colliding(own("A", "Alpha"), CollisionKind::addressShared, "B", "R");
  const Proto::TunnelState b = colliding(own("B", "Beta"), CollisionKind::addressShared, "A", "R");
  const std::vector<Proto::TunnelState> among = {a, b};
  const std::string alphaFirst = "Alpha's tunnel interface address R is the same as Beta's";
  const std::string betaFirst = "Beta's tunnel interface address R is the same as Alpha's";

  const std::vector<Finding> onA = Tunnel::findings(a, among, std::nullopt, true);
  ASSERT_EQ(onA.size(), 1u);
  // Each card sees the collision twice, once per report. Each line puts the card's own title
  // first, and titles replace names.
  EXPECT_EQ(lines(onA[0]), (std::vector<std::string>{alphaFirst, alphaFirst}));
  const std::vector<Finding> onB = Tunnel::findings(b, among, std::nullopt, true);
  ASSERT_EQ(onB.size(), 1u);
  EXPECT_EQ(lines(onB[0]), (std::vector<std::string>{betaFirst, betaFirst}));
}

TEST(Findings, UpTunnelShowsWarningsButNeverCollisions) {
  const Proto::TunnelState tunnel = up(
      warned(colliding(own("wg0"), CollisionKind::rangeShared, "wg1"), WarningKind::peerIsSelf));
  // Being up drops the collision but keeps the warning.
  const std::vector<Finding> shown = Tunnel::findings(tunnel, {tunnel, own("wg1")}, std::nullopt, true);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (Finding{Grade::degrades, "Warnings", {{"wg0 is configured to talk to itself", std::nullopt}}}));
}

TEST(Findings, CollisionsThenWarningsWithTheirHelp) {
  Proto::TunnelState tunnel = warned(
      warned(colliding(own("wg0", "Home"), CollisionKind::rangeShared, "wg1", "10.8.0.0/24"), WarningKind::dnsShared,
             "wg1"),
      WarningKind::dnsShared, "wg1", 3u);
  tunnel.reason = Proto::Reason::awaitingConfig;  // off, but counts as wanted
  const std::vector<Proto::TunnelState> among = {tunnel, up(own("wg1", "Office"))};
  const std::vector<Finding> shown = Tunnel::findings(tunnel, among, std::nullopt, true);
  // Collisions come before warnings. The DNS warning without a figure names Office by its title;
  // the one with 3 is worded as a count with the generic help.
  const std::vector<Finding> expected = {
      {Grade::stops, "Collisions", {{"Home carries 10.8.0.0/24 in AllowedIPs, and so does Office", std::nullopt}}},
      {Grade::degrades,
       "Warnings",
       {{"Office's DNS config conflicts with this tunnel's", dnsHelpHead + "Office's config."},
        {"3 other tunnels' DNS configs conflict with this tunnel's", dnsHelpHead + "the other tunnels' configs."}}},
  };
  EXPECT_EQ(shown, expected);
}

TEST(Findings, DnsWarningLeavesWhenTheOtherTunnelGoesDown) {
  const Proto::TunnelState tunnel = up(warned(own("wg0"), WarningKind::dnsShared, "wg1"));
  // The card is closed here, yet the warning shows while wg1 is up, so open gates only collisions.
  EXPECT_EQ(Tunnel::findings(tunnel, {tunnel, up(own("wg1"))}, std::nullopt, false).size(), 1u);
  EXPECT_TRUE(Tunnel::findings(tunnel, {tunnel, own("wg1")}, std::nullopt, false).empty());
}

TEST(Findings, NeitherWantedNorUpShowsNoWarnings) {
  const Proto::TunnelState tunnel = warned(own("wg0"), WarningKind::peerIsSelf);
  EXPECT_TRUE(Tunnel::findings(tunnel, {tunnel}, std::nullopt, true).empty());
}

TEST(FindingGrade, StopsIsWorse) {
  const std::vector<Grade> grades = {Grade::degrades, Grade::stops, Grade::degrades};
  // Grade's ordering places stops above degrades, so max_element over a list of grades yields the
  // worst one.
  EXPECT_EQ(*std::max_element(grades.begin(), grades.end()), Grade::stops);
  EXPECT_LT(Grade::degrades, Grade::stops);
}

}  // namespace
