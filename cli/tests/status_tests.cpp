/*
 * Checks the exact text of the status command, row by row and as a whole report. Rows come from
 * cli::appendStatusRow and reports from cli::statusReport. Both are fed Proto::TunnelState values
 * built by the helpers below and the fixed clock now, so uptimes never depend on when the tests
 * run. The row tests pin column widths, the words for each up/down pairing and reason, and how
 * names and labels are cut and escaped. The report tests pin the header lines, the notes under the
 * table, and the notices for no network, no tunnels and a quit app.
 */
#include <gtest/gtest.h>

#include "status.hpp"

namespace {

// A fixed clock: with upSince = now - 7200 the UPTIME cell reads 2h.
constexpr std::uint64_t now = 1'800'000'000;

// Starts from an empty string, so the result is exactly the one row appendStatusRow adds.
std::string rowOf(const Proto::TunnelState& tunnel, std::uint64_t at) {
  std::string out;
  cli::appendStatusRow(out, tunnel, at);
  return out;
}

// Only these five fields are set; the rest keep their defaults, which the rows show as "-" for
// handshake, latency and loss, and "0 B" for the counters.
Proto::TunnelState tunnel(std::string name, std::string label, bool desired, bool actual, Proto::Reason reason) {
  Proto::TunnelState t;
  t.name = std::move(name);
  t.label = std::move(label);
  t.desiredUp = desired;
  t.actuallyUp = actual;
  t.reason = reason;
  return t;
}

// Every cell filled. 4 permil prints as 0.4%, 5,557,452 / 1,048,576 bytes as 5.3 MiB, and 7200 s
// as 2h.
Proto::TunnelState office() {
  auto t = tunnel("wg1", "Office", true, true, Proto::Reason::auto_);
  t.lastHandshakeAgeSecs = 12;
  t.latencyMs = 31;
  t.lossPermil = 4;
  t.rxBytes = 5'557'452;  // 5.3 MiB
  t.txBytes = 831'488;    // 812.0 KiB
  t.upSince = now - 7200;
  return t;
}

TEST(StatusTable, HeadingIsFixed) {
  EXPECT_EQ(
      cli::statusHeading(),
      "TUNNEL  NAME                 HANDSHAKE      LATENCY   LOSS    RECEIVED        SENT     STATE   UPTIME  WHY");
}

// Desired and actual both up read "up", both down "dn", and desired up but actually down "FAILED".
// An empty label falls back to the tunnel name.
TEST(StatusTable, ExampleRows) {
  EXPECT_EQ(
      rowOf(office(), now),
      "wg1     Office               12s ago          31 ms   0.4%     5.3 MiB   812.0 KiB        up       2h  auto-on");
  EXPECT_EQ(
      rowOf(tunnel("wg2", "", false, false, Proto::Reason::byHand), now),
      "wg2     wg2                  -                    -      -         0 B         0 B        dn        -  by hand");
  EXPECT_EQ(rowOf(tunnel("wg3", "Lab", true, false, Proto::Reason::override), now),
            "wg3     Lab                  -                    -      -         0 B         0 B    FAILED        -  "
            "manual override");
}

TEST(StatusTable, Cells) {
  // Not desired but still up reads LINGERING. 1000 permil prints as 100.0%.
  auto lingering = tunnel("long-name", "wg", false, true, Proto::Reason::stoodDown);
  lingering.lossPermil = 1000;
  lingering.upSince = now + 50;  // a clock ahead of ours reads as just now
  // A name of 8 or more widens only its own row; "never" while up without a handshake.
  EXPECT_EQ(rowOf(lingering, now),
            "long-name wg                   never                - 100.0%         0 B         0 B LINGERING       0s  "
            "stood down");
  // An explicit zero loss prints 0.0%, unlike the dash an unset loss gets.
  auto zero = tunnel("wg4", "", true, true, Proto::Reason::excepted);
  zero.lossPermil = 0;
  EXPECT_NE(rowOf(zero, now).find("   0.0% "), std::string::npos);
}

// The NAME cell holds at most 19 scalar values. A longer label keeps 18 and an ellipsis, so é, at
// two bytes each, is cut at the same count as ASCII.
TEST(StatusTable, NameIsCutByScalarValues) {
  const std::pair<std::string, std::string> cases[] = {
      {"abcdefghijklmnopqrs", "abcdefghijklmnopqrs "},        // 19: whole
      {"abcdefghijklmnopqrst", "abcdefghijklmnopqr\u2026 "},  // 20: 18 and the ellipsis
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
       "\u00e9",
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
       "\u00e9 "},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
       "\u00e9x",
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
       "\u2026 "},
  };
  for (const auto& [label, cell] : cases) {
    auto row = rowOf(tunnel("wg1", label, false, false, Proto::Reason::byHand), now);
    // The TUNNEL column is 8 wide for a short name, so NAME starts at byte 8. Comparing one byte
    // past the cell plus its space checks that at least two spaces follow.
    EXPECT_EQ(row.substr(8, cell.size() + 1), cell + " ") << label;
  }
}

TEST(StatusTable, ControlsInALabelAreEscapedAndTheRowStaysAligned) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\x1b"
       "b\rc\u202e",
       "a\\u{1b}b\\rc\\u{202e}  "},                                // 19 shown: whole
      {"\x1b]0;owned\x07\x1b[2J", "\\u{1b}]0;owned\u2026      "},  // cut by what it shows
      {"\u202e\u202e\u202e", "\\u{202e}\\u{202e}\u2026    "},
  };
  // Everything after the NAME cell is where it is with a plain label.
  const std::string after = rowOf(office(), now).substr(8 + 21);
  for (const auto& [label, cell] : cases) {
    auto t = office();
    t.label = label;
    auto row = rowOf(t, now);
    EXPECT_EQ(row, "wg1     " + cell + after) << label;
    // No raw escape, carriage return or bell byte reaches the row.
    EXPECT_EQ(row.find_first_of("\x1b\r\x07"), std::string::npos) << row;
    EXPECT_EQ(row.find("\u202e"), std::string::npos) << row;
  }
}

TEST(StatusTable, ControlsInANameAreEscapedAndPaddingCountsTheEscapes) {
  auto t = tunnel("w\tg", "Office", false, false, Proto::Reason::byHand);
  // Four characters shown, so three spaces of padding.
  EXPECT_EQ(rowOf(t, now).substr(0, 8), "w\\tg    ");
  t.label.clear();  // the NAME column shows the escaped name too
  // The escaped name is 4 shown, so 17 spaces fill the 21-wide cell.
  EXPECT_EQ(rowOf(t, now).substr(8, 21), "w\\tg" + std::string(17, ' '));
}

TEST(StatusReport, OutsideTextInHeaderAndNotesIsEscaped) {
  Proto::State state;
  state.daemonVersion = "1.0\x1b[31m";
  state.ssid = "Home\u2067";
  state.network = Proto::NetworkFingerprint{"aa:bb\r", std::nullopt, "10.0.0.0/8\x07"};
  auto wg1 = tunnel("wg\x1b", "", false, false, Proto::Reason::byHand);
  wg1.dnsHeld = Proto::DnsHeld::failing;
  wg1.dnsOverriddenBy = Proto::DnsOverride::ofTunnel("x\u202ey");
  state.tunnels = {wg1};
  auto report = cli::statusReport(state, now);
  // Cutting at the blank line before the table isolates the header. With no middle fingerprint
  // field, the "via" part is left out.
  EXPECT_EQ(report.substr(0, report.find("\n\nTUNNEL")),
            "network  aa:bb\\r  on 10.0.0.0/8\\u{7}\n"
            "ssid     Home\\u{2067}\n"
            "daemon   1.0\\u{1b}[31m");
  // Names inside the notes are escaped the same way as the header text.
  EXPECT_NE(report.find("\nwg\\u{1b}'s DNS servers answer but can't resolve names"), std::string::npos) << report;
  EXPECT_NE(report.find("\nx\\u{202e}y's DNS is in effect instead of wg\\u{1b}'s\n"), std::string::npos) << report;
}

TEST(StatusReport, NoticesAndNotes) {
  Proto::State state;
  state.daemonVersion = "1.4.2";
  state.ssid = "Home";
  state.network = Proto::NetworkFingerprint{"aa:bb:cc:dd:ee:ff", "192.168.1.1", "192.168.1.0/24"};
  auto wg1 = office();
  wg1.rxBytes = 0;  // up, handshaken, nothing received: idle
  wg1.dnsHeld = Proto::DnsHeld::unanswering;
  wg1.dnsOverriddenBy = Proto::DnsOverride::system();
  auto wg2 = tunnel("wg2", "", true, true, Proto::Reason::auto_);
  wg2.lastHandshakeAgeSecs = 3;
  wg2.dnsHeld = Proto::DnsHeld::handshake;  // no note
  wg2.dnsOverriddenBy = Proto::DnsOverride::ofTunnel("wg1");
  state.tunnels = {wg1, wg2};
  // A handshake hold gives no DNS note. An override by another tunnel is phrased from the
  // overriding tunnel's side. The counters note follows because wg1 is up with a handshake and
  // nothing received.
  EXPECT_EQ(cli::statusReport(state, now),
            "network  aa:bb:cc:dd:ee:ff  via 192.168.1.1  on 192.168.1.0/24\n"
            "ssid     Home\n"
            "daemon   1.4.2\n"
            "\n" +
                cli::statusHeading() + "\n" + rowOf(wg1, now) + "\n" + rowOf(wg2, now) +
                "\n"
                "\nwg1's DNS servers aren't answering, so this Mac is using its own\n"
                "\nwg1's DNS is not in effect; this Mac is using DNS set outside Bramblecot\n"
                "\nwg1's DNS is in effect instead of wg2's\n"
                "\nCounters are data carried through the tunnel. A recent handshake with nothing\n"
                "received is a live tunnel that nothing is using \u2014 the handshake only advances\n"
                "when the far side answers.\n");
}

TEST(StatusReport, NoNetworkNoTunnels) {
  Proto::State state;
  state.daemonVersion = "1.0";
  // Absent network and SSID read "none" and "none reported". An empty tunnel list replaces the
  // table with its own line.
  EXPECT_EQ(cli::statusReport(state, now),
            "network  none\n"
            "ssid     none reported\n"
            "daemon   1.0\n"
            "\nNo network, so nothing is being re-decided \u2014 what each tunnel\n"
            "last concluded still stands. Only sleep tears anything down.\n"
            "\nNo tunnel configs found.\n");
}

TEST(StatusReport, QuitNoticeOnlyWhenEveryTunnelStoodDown) {
  Proto::State state;
  state.daemonVersion = "1.0";
  state.network = Proto::NetworkFingerprint{"m", std::nullopt, std::nullopt};
  state.tunnels = {tunnel("wg1", "", false, false, Proto::Reason::stoodDown),
                   tunnel("wg2", "", false, false, Proto::Reason::stoodDown)};
  // The notice sits right before the table heading.
  const std::string notice =
      "\nBramblecot was quit, so nothing is being raised. Open it again\n"
      "and every tunnel goes back to what its policy says.\n\nTUNNEL";
  EXPECT_NE(cli::statusReport(state, now).find(notice), std::string::npos);
  // One tunnel down for another reason is enough to drop the notice.
  state.tunnels[1].reason = Proto::Reason::byHand;
  EXPECT_EQ(cli::statusReport(state, now).find("was quit"), std::string::npos);
}

}  // namespace
