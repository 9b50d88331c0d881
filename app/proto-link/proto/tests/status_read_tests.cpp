// The quick reading of `status` replies against the general readers: for
// every line, under both rule sets, the reply read (or the failure worded)
// is the same, and the quick path takes exactly the plainly well-formed ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proto/proto.hpp"
#include "proto/status_read.hpp"

namespace Proto {
namespace {

// A report that uses every member of a tunnel at least once.
State fullReport() {
  // The values below stretch the writer and both readers: texts that need escapes, numbers at the
  // top of their widths, and each optional member at least once. A member the quick path skips or
  // misreads then shows as a difference in the compared text.
  State state;
  state.updatedAt = 1'800'000'000;
  state.daemonVersion = "1.4.2";
  state.network = NetworkFingerprint{"a4:2b:b0:11:22:33", "192.168.1.1", std::nullopt};
  // Quotes and a backslash in the SSID must be written escaped, and every reader must read them
  // back to the same bytes.
  state.ssid = "Caf\u00e9 \"Lumen\"\\2";
  state.cpuMs = 77;

  TunnelState up;
  up.name = "wg0";
  up.slot = 3;
  // A tab, which JSON forbids raw in a text, then an accented letter and a character beyond the
  // Basic Multilingual Plane.
  up.label = "Office\tR\u00e9gion \U0001F600";
  up.desiredUp = up.actuallyUp = up.policyUp = up.autoOn = true;
  up.allowedIps = {"10.0.0.0/8", "fd00::/8"};
  up.collisions = {Collision{"10.0.0.0/8", "wg1", CollisionKind::rangeShared}};
  up.warnings = {Warning{WarningKind::mtu, std::nullopt, 1500, 1420}, Warning{WarningKind::peerShared, "wg1", {}, {}}};
  up.dnsOverriddenBy = DnsOverride::ofTunnel("wg1");
  up.dnsHeld = DnsHeld::unanswering;
  up.lastHandshakeAgeSecs = 12;
  // Latency sits at the largest 32-bit value, loss at the largest 16-bit value and received bytes
  // at the largest 64-bit value. The fault cases edit these exact texts to step one past a width.
  up.latencyMs = 4'294'967'295u;
  up.lossPermil = 65'535;
  up.rxBytes = 18'446'744'073'709'551'615u;
  up.txBytes = 0;
  up.upSince = 1'799'990'000;

  // The second tunnel leaves the first one's flags at their defaults and fills the reason, route
  // and issued members instead, so both shapes of tunnel pass through the readers.
  TunnelState bought;
  bought.name = "wg1";
  bought.reason = Reason::termEnded;
  bought.defaultRoute = true;
  bought.defaultRouteHeldBy = "wg0";
  bought.dnsOverriddenBy = DnsOverride::system();
  // A newline, which the writer must write as an escape.
  bought.preUpFailed = "line 1\nline 2";
  Issued issued;
  issued.id = "t-9";
  issued.region = "fra";
  issued.regionLabel = "Frankfurt";
  issued.termEndsAt = 1'700'000'000;
  issued.renewal = Renewal{2, 1'700'000'000, 30};
  issued.privateDns = true;
  issued.dns = {"ads", "malware"};
  issued.allow = {"example.com"};
  issued.paid = Seen{"0xabc", "12.5", "0xdef", 99, "base", "https://scan.example/tx/0xabc"};
  bought.issued = issued;

  // The order is relied on: withTunnelMember finds the first tunnel by `{"name":"wg0",`, and the
  // in-order test expects wg0, then wg1.
  state.tunnels = {up, bought};
  return state;
}

// Edits that match "]}\n" or "}\n" find the end of the line only because of this newline and
// because the tunnels close the object. The dereference takes for granted that writing the report
// succeeds.
std::string fullLine() { return *encodeResponse(Responses::Status{fullReport()}) + "\n"; }

// The line with `from` replaced by `to` once; a test fault when `from` is absent.
std::string edited(std::string line, std::string_view from, std::string_view to) {
  // Only the first occurrence is replaced. EXPECT rather than ASSERT reports a missing `from` but
  // lets the other cases run; the line then comes back unchanged.
  auto at = line.find(from);
  EXPECT_NE(at, std::string::npos) << "no " << from << " in " << line;
  if (at != std::string::npos) line.replace(at, from.size(), to);
  return line;
}

// The full line with `member` (text after a comma) added to the first tunnel.
std::string withTunnelMember(std::string_view member) {
  // The member lands right after the first tunnel's name, inside wg0. It must not carry a trailing
  // comma of its own, since one is added after it.
  return edited(fullLine(), R"({"name":"wg0",)", std::string(R"({"name":"wg0",)") + std::string(member) + ",");
}

// A reply with one tunnel of the required members and `member`.
std::string oneTunnel(std::string_view member) {
  // A minimal line with no trailing newline. `member` follows a comma that is already written, so
  // an empty member would leave the tunnel ending in `,}`.
  return R"({"result":"status","updated_at":1,"daemon_version":"x","network":null,"tunnels":[{"name":"a",)"
         R"("desired_up":true,"actually_up":false,"reason":"auto","rx_bytes":0,"tx_bytes":1,)"
         R"("last_handshake_age_secs":null,)" +
         std::string(member) + "}]}";
}

// For example, nested(2) is "[[]]": `depth` arrays, each inside the last.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Reads are compared as text: a success by writing it again, a failure by its description.
// Readings that write alike count as equal, and a reply the writer refuses shows as text instead
// of stopping the test.
std::string shown(const Result<Response>& read) {
  if (!read) return "failure: " + read.error().describe();
  auto text = encodeResponse(*read);
  return text ? *text : "unwritable: " + text.error().describe();
}

// One line, and whether the quick path must take it under each rule set.
struct Case {
  const char* what;
  std::string line;
  bool quickForTool;  // the quick path must take it under the tool's rules
  bool quickForApp;   // and under the app's
};

// Reads `c` every way and checks that the ways agree.
void agree(const Case& c) {
  // On any failure below, the trace names the case and the whole line, so the failing row can be
  // found among many.
  SCOPED_TRACE(std::string(c.what) + ": " + c.line);
  for (Rules rules : {Rules::tool, Rules::app}) {
    SCOPED_TRACE(rules == Rules::tool ? "tool's rules" : "app's rules");
    // The general reader is the reference that every other way of reading must match.
    auto general = decodeResponseGenerally(c.line, rules);
    auto quick = readStatusReply(c.line, rules);
    // The quick path may refuse a line. It must take exactly the lines its flag names and leave
    // the rest to the general reader.
    EXPECT_EQ(quick.has_value(), rules == Rules::tool ? c.quickForTool : c.quickForApp);
    // Cut into pieces, as a long line is, it reads the same: one tunnel a
    // piece, and pieces long enough that some end where the next tunnel
    // seems to begin.
    for (std::size_t pieceBytes : {1, 200, 400}) {
      auto pieced = readStatusReply(c.line, rules, pieceBytes);
      // Reading in pieces must accept the same lines as the whole-line quick read, whatever the
      // piece size.
      EXPECT_EQ(pieced.has_value(), quick.has_value()) << "cut into pieces of " << pieceBytes;
      if (pieced && quick) {
        EXPECT_EQ(shown(*pieced), shown(*quick)) << "cut into pieces of " << pieceBytes;
      }
    }
    if (quick) {
      // ASSERT leaves agree at once, so the other rule set goes unchecked for this case.
      ASSERT_TRUE(general.has_value()) << "the quick path took what the general reader refuses: "
                                       << general.error().describe();
      EXPECT_EQ(shown(*quick), shown(general));
    }
    // The reader each program uses must give the general reader's result, whether or not the quick
    // path took the line.
    auto used = rules == Rules::tool ? Tool::decodeResponse(c.line) : decodeResponse(c.line);
    EXPECT_EQ(shown(used), shown(general));
    if (!used && !general) {
      // On failure the fault's location must match as well as its described message.
      EXPECT_EQ(used.error().path, general.error().path);
    }
  }
}

TEST(StatusReplyQuickRead, WellFormedRepliesReadAlike) {
  const std::string full = fullLine();
  // Where one rule set accepts a line but both flags are false, as with an enum written as an
  // object or 77.0, the quick path declines and the general reader alone decides. Brackets,
  // quotes, backslashes and the word tunnels inside texts or escaped keys check that such bytes do
  // not mislead the quick path.
  const Case cases[] = {
      {"every member used", full, true, true},
      {"no tunnels", R"({"result":"status","updated_at":1,"daemon_version":"x","network":null,"tunnels":[]})", true,
       true},
      {"white space everywhere",
       " \t{ \"result\" : \"status\" ,\n\"updated_at\" : 1 , \"daemon_version\":\"x\","
       "\"network\":null,\"tunnels\" : [ {\"name\":\"a\",\"desired_up\":true,"
       "\"actually_up\":false ,\"reason\": \"auto\",\"rx_bytes\" :0,\"tx_bytes\":1 ,"
       "\"last_handshake_age_secs\" : null } ] }\r\n",
       true, true},
      {"members in another order",
       R"({"tunnels":[],"network":null,"daemon_version":"x","updated_at":1,"result":"status"})", true, true},
      {"unknown members at every level",
       edited(edited(withTunnelMember(R"("probe":{"path":[3,1.5,-4e2,true,false,null,"x\u00e9\n"],"via":{}})"),
                     R"("result":"status",)", R"("result":"status","later":[[{}]],)"),
              R"("range":"10.0.0.0/8",)", R"("range":"10.0.0.0/8","score":-0,)"),
       true, true},
      {"an unknown key given twice", withTunnelMember(R"("x":1,"x":2)"), true, true},
      {"escapes in texts", edited(full, R"("label":"")", R"("label":"\"q\" \\ \/ \b\f\n\r\t \u00e9 \ud83d\ude00")"),
       true, true},
      {"a known key written with an escape", edited(full, R"("daemon_version")", R"("daemon\u005fversion")"), true,
       true},
      {"optional members left out (the tool's rules)",
       R"({"result":"status","updated_at":1,"daemon_version":"x","tunnels":[{"name":"a","desired_up":true,)"
       R"("actually_up":false,"reason":"auto","rx_bytes":0,"tx_bytes":1}]})",
       true, false},
      {"null for a defaulted member (the app's rules)", edited(full, R"("policy_up":true)", R"("policy_up":null)"),
       false, true},
      {"an enum written as an object (the tool's rules)",
       edited(full, R"("reason":"term_ended")", R"("reason":{"term_ended":null})"), false, false},
      {"a whole number written with a fraction (the app's rules)", edited(full, R"("cpu_ms":77)", R"("cpu_ms":77.0)"),
       false, false},
      {"one member beside the required ones", oneTunnel(R"("label":"a")"), true, true},
      {"nesting at the limit", withTunnelMember(R"("deep":)" + nested(125)), true, true},
      {"brackets, commas and escaped quotes in texts", edited(full, R"("label":"")", R"("label":"]},{\"\\")"), true,
       true},
      {"a text ending in a backslash", edited(full, R"("daemon_version":"1.4.2")", R"("daemon_version":"1.4.2\\")"),
       true, true},
      {"a text that reads tunnels", edited(full, R"("daemon_version":"1.4.2")", R"("daemon_version":"tunnels")"), true,
       true},
      {"the tunnels key written with an escape", edited(full, R"("tunnels":)", R"("tunnel\u0073":)"), true, true},
      {"zero written as -0", edited(full, R"("tx_bytes":0)", R"("tx_bytes":-0)"), true, true},
      {"members after the tunnels",
       edited(full, "]}\n",
              R"(],"later":{"tunnels":[1,2]},"more":[]})"
              "\n"),
       true, true},
  };
  // Each case runs under both rule sets and at several piece sizes.
  for (const auto& c : cases) agree(c);
}

// The quick path must decline every line here. The reader each program uses must then match the
// general reader's verdict, failure or success.
TEST(StatusReplyQuickRead, FaultsAreLeftToTheGeneralReader) {
  const std::string full = fullLine();
  // Duplicates, out-of-range numbers, broken framing around the object, and lines that are no
  // status object at all. "beyond 64 bits" edits the first 18446744073709551615, which is wg0's
  // received bytes.
  std::vector<Case> cases = {
      {"not an object", "[1]", false, false},
      {"empty", "", false, false},
      {"cut short", full.substr(0, full.size() / 2), false, false},
      {"something after the object", edited(full, "}\n", "} x\n"), false, false},
      {"a second object", edited(full, "}\n", "}{}\n"), false, false},
      {"another reply", R"({"result":"error","message":"no"})", false, false},
      {"an unknown reply", R"({"result":"surprise"})", false, false},
      {"no result", edited(full, R"("result":"status",)", ""), false, false},
      {"result twice", edited(full, R"("result":"status",)", R"("result":"status","result":"status",)"), false, false},
      {"a known key twice", withTunnelMember(R"("slot":1,"slot":2)"), false, false},
      {"a required member missing", edited(full, R"("rx_bytes":18446744073709551615,)", ""), false, false},
      {"a required member null", edited(full, R"("daemon_version":"1.4.2")", R"("daemon_version":null)"), false, false},
      {"a text where a number goes", edited(full, R"("tx_bytes":0)", R"("tx_bytes":"0")"), false, false},
      {"beyond 64 bits", edited(full, "18446744073709551615", "18446744073709551616"), false, false},
      {"beyond 16 bits", edited(full, R"("loss_permil":65535)", R"("loss_permil":65536)"), false, false},
      {"a negative number", edited(full, R"("slot":3)", R"("slot":-3)"), false, false},
      {"an exponent", edited(full, R"("slot":3)", R"("slot":3e0)"), false, false},
      {"an unknown reason", edited(full, R"("reason":"term_ended")", R"("reason":"later")"), false, false},
      {"an unknown DNS override", edited(full, R"("dns_overridden_by":"system")", R"("dns_overridden_by":"self")"),
       false, false},
      {"a DNS override with two keys",
       edited(full, R"("dns_overridden_by":{"tunnel":"wg1"})", R"("dns_overridden_by":{"tunnel":"wg1","x":1})"), false,
       false},
      {"nesting past the limit", withTunnelMember(R"("deep":)" + nested(126)), false, false},
      {"a raw control character in a text",
       withTunnelMember("\"label\":\"a\x01"
                        "b\""),
       false, false},
      {"a raw control character in an unknown text", withTunnelMember("\"x\":\"a\x1f\""), false, false},
      {"a raw control character in a key", withTunnelMember("\"x\x01\":1"), false, false},
      {"a NUL after the object", full + std::string(1, '\0'), false, false},
      {"a byte-order mark before the object", "\xEF\xBB\xBF" + full, false, false},
      {"a form feed between members", edited(full, R"(,"ssid")", ",\f\"ssid\""), false, false},
      {"tunnels twice",
       edited(full, "]}\n",
              R"(],"tunnels":[]})"
              "\n"),
       false, false},
      {"tunnels twice, the first written with an escape",
       edited(full, R"("result":"status",)", R"("result":"status","tunnel\u0073":[],)"), false, false},
      {"an empty element", edited(full, R"(},{"name":"wg1")", R"(},,{"name":"wg1")"), false, false},
      {"a comma after the last tunnel", edited(full, "]}\n", ",]}\n"), false, false},
      {"a comma before the first tunnel", edited(full, R"("tunnels":[)", R"("tunnels":[,)"), false, false},
      {"a tunnel closed early", edited(full, R"(},{"name":"wg1")", R"(}],[{"name":"wg1")"), false, false},
      {"the array left open", edited(full, "]}\n", "}\n"), false, false},
  };
  // Malformed values where nobody reads them: the general reader still parses them.
  for (const char* value : {"{\"b\":1 \"c\":2}",
                            "[1 2]",
                            "[1,]",
                            "{\"b\":1,}",
                            "{\"b\" 1}",
                            "{,}",
                            "[,1]",
                            "tru",
                            "nul",
                            "nullx",
                            "truex",
                            "01",
                            "1.",
                            "-",
                            "1e",
                            "1e400",
                            "123456789012345678901234567890",
                            "\"\\x\"",
                            "\"\\ud800\"",
                            "\"\\udc00\"",
                            "\"\\ud800\\u0041\"",
                            "'x'",
                            "\"x",
                            "[1}",
                            "{]",
                            "}",
                            "",
                            "\"a\":\"b\"",
                            "1:2",
                            "true:false",
                            "null:1",
                            "[]:1",
                            "{}]"}) {
    // Each value sits after an unknown key the quick path has no need to read. It must still
    // decline the line instead of skipping past the fault.
    cases.push_back({"malformed unknown member", withTunnelMember(std::string("\"x\":") + value), false, false});
  }
  // The same right after members that are read.
  for (const char* member : {"\"label\":\"a\":\"b\"", "\"slot\":1:2", "\"policy_up\":true:1", "\"issued\":null:1",
                             "\"allowed_ips\":[]:1", "\"dns_held\":\"failing\" \"x\""}) {
    // A stray colon or a second value after a member the quick path does read must be noticed too.
    cases.push_back({"malformed after a read member", oneTunnel(member), false, false});
  }
  // A stray value whose brackets still add up once an object's opening
  // brace is lost into a key, as a cut or shuffled line may have it.
  for (const char* member : {R"("x":"a":"b","y":1})", R"("label":"a":"b","y":1})", R"("slot":1:2,"y":1})",
                             R"("x":1:2,"y":1})", R"("x":true:"b","y":1})"}) {
    // Each member ends in a `}` of its own. With oneTunnel's closing text added, the line holds as
    // many closing braces as opening ones.
    cases.push_back({"a value followed by a colon", oneTunnel(member), false, false});
  }
  // A 0xFF byte inside a text; it cannot start a UTF-8 sequence.
  cases.push_back({"bytes that are not UTF-8", withTunnelMember("\"x\":\"\xff\""), false, false});
  for (const auto& c : cases) agree(c);
}

// A long line's pieces end where the next tunnel seems to begin, at a
// comma before an object whose first key is `name`, without a walk over
// their bytes; such an end holds only when the piece parses whole, and is
// walked for otherwise. Bytes that look like such a seam where no tunnel
// begins, or no such seam at all, change only the time taken.
TEST(StatusReplyQuickRead, PiecesEndingAtSeemingSeamsReadAlike) {
  State state = fullReport();
  // Keeps the two tunnels and adds copies of the second up to 24. They are renamed wg0 to wg23, so
  // a seam such as `},{"name":"wg13",` appears once and the edits below hit one known tunnel.
  state.tunnels.resize(24, state.tunnels[1]);
  for (std::size_t i = 0; i < state.tunnels.size(); ++i) state.tunnels[i].name = "wg" + std::to_string(i);
  const std::string many = *encodeResponse(Responses::Status{state}) + "\n";
  auto everyTunnel = [&](std::string_view from, std::string_view to) {
    std::string line = many;
    // The search resumes past the inserted text. A replacement that itself contains `from`, as the
    // peers case does with `"slot":`, is therefore not replaced again, and the loop ends.
    for (auto at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
      line.replace(at, from.size(), to);
    return line;
  };
  // "names written last" removes every seam by putting another key first in each tunnel. The last
  // three cases place a fault after a seam, just before one, or make it with one.
  const Case cases[] = {
      {"many tunnels", many, true, true},
      {"a list of objects named first in every tunnel",
       everyTunnel(R"("slot":)", R"("peers":[{"name":"a"},{"name":"b"},{"name":"c"}],"slot":)"), true, true},
      {"the seam in every label, escaped", everyTunnel(R"("label":"")", R"("label":"},{\"name\":\"x\"")"), true, true},
      {"names written last", everyTunnel(R"({"name":"wg)", R"({"n":1,"name":"wg)"), true, true},
      {"the seam after the tunnels",
       edited(many, "]}\n",
              R"(],"later":[{"name":"a"},{"name":"b"}]})"
              "\n"),
       true, true},
      {"a fault in a tunnel after a seam", edited(many, R"(},{"name":"wg13",)", R"(},{"name":"wg13","slot":-1,)"),
       false, false},
      {"a fault right before a seam", edited(many, R"(},{"name":"wg13",)", R"(,},{"name":"wg13",)"), false, false},
      {"a seam inside a tunnel that breaks it",
       edited(many, R"(},{"name":"wg13",)", R"(},{"name":"wg13","x":{"a":1},{"name":2},)"), false, false},
  };
  for (const auto& c : cases) {
    agree(c);
    // Pieces of every length from one tunnel to a few.
    const auto quick = readStatusReply(c.line, Rules::tool);
    // Piece sizes run 1, 98, 195 and so on up to 3978, in steps of 97, so piece ends fall at many
    // offsets within the tunnels.
    for (std::size_t pieceBytes = 1; pieceBytes < 4000; pieceBytes += 97) {
      const auto pieced = readStatusReply(c.line, Rules::tool, pieceBytes);
      // ASSERT ends the test at the first disagreement, so the comparison below only dereferences
      // `pieced` when it holds a value.
      ASSERT_EQ(pieced.has_value(), quick.has_value()) << c.what << ", pieces of " << pieceBytes;
      if (quick) {
        EXPECT_EQ(shown(*pieced), shown(*quick)) << c.what << ", pieces of " << pieceBytes;
      }
    }
  }
}

// The tool reads its one reply in pieces past one piece's length.
TEST(StatusReplyQuickRead, ReadOnceReadsAsTheOtherForms) {
  // Keeps the two tunnels and adds 198 copies of the first. The line must exceed four pieces of
  // readPieceBytes, so the read crosses several piece ends.
  State state = fullReport();
  state.tunnels.resize(200, state.tunnels[0]);
  std::string line = *encodeResponse(Responses::Status{state}) + "\n";
  ASSERT_GT(line.size(), readPieceBytes * 4);
  State head;
  std::vector<TunnelState> tunnels;
  // The callback receives each tunnel and `head` receives the other members. The tunnels are then
  // put back into `head`, so the whole reply can be compared with the general reader's.
  ASSERT_TRUE(readStatusReplyOnce(line, Rules::tool, head, [&](TunnelState& t) { tunnels.push_back(t); }));
  head.tunnels = std::move(tunnels);
  EXPECT_EQ(shown(Response(Responses::Status{head})), shown(decodeResponseGenerally(line, Rules::tool)));
  // A comma after the last tunnel, several pieces into the line, must still make the read fail.
  const std::string faulty = edited(line, "]}\n", ",]}\n");
  std::string copy = faulty;
  EXPECT_FALSE(readStatusReplyOnce(copy, Rules::tool, head, [](TunnelState&) {}));
}

TEST(StatusReplyQuickRead, TunnelsArriveInOrderAndHeadHoldsTheRest) {
  std::string line = fullLine();
  State head;
  std::vector<std::string> names;
  // Tunnels go to the callback one by one in the daemon's order and are not kept in `head`.
  ASSERT_TRUE(readStatusReply(line, Rules::tool, head, [&](TunnelState& t) { names.push_back(t.name); }));
  EXPECT_EQ(names, (std::vector<std::string>{"wg0", "wg1"}));
  EXPECT_TRUE(head.tunnels.empty());
  EXPECT_EQ(head.daemonVersion, "1.4.2");
  EXPECT_EQ(head.cpuMs, 77u);
  // The line itself is left as it was.
  EXPECT_EQ(line, fullLine());
}

TEST(StatusReplyQuickRead, EachTunnelGoesIntoTheRecordItsSlotGives) {
  std::string line = fullLine();
  State head;
  std::vector<TunnelState> kept;
  kept.reserve(2);
  std::vector<const TunnelState*> given;
  // The factory is asked for one record per tunnel, and the tunnel is read into it. reserve(2)
  // keeps emplace_back from reallocating, so the pointers kept in `given` stay valid for the
  // comparisons below.
  ASSERT_TRUE(readStatusReplyInto(line, Rules::app, head, [&]() -> TunnelState& {
    given.push_back(&kept.emplace_back());
    return kept.back();
  }));
  // Read in place, in the daemon's order, never moved after.
  ASSERT_EQ(given.size(), 2u);
  // Each record handed out is the one that was filled, in order.
  EXPECT_EQ(given[0], &kept[0]);
  EXPECT_EQ(given[1], &kept[1]);
  head.tunnels = std::move(kept);
  auto general = decodeResponseGenerally(fullLine(), Rules::app);
  ASSERT_TRUE(general);
  EXPECT_EQ(shown(Response(Responses::Status{head})), shown(general));
}

TEST(StatusReplyQuickRead, EachTunnelStartsFromItsDefaults) {
  // The second tunnel leaves out what the first one set.
  std::string line =
      R"({"result":"status","updated_at":1,"daemon_version":"x","network":null,"tunnels":[)"
      R"({"name":"a","slot":4,"label":"L","desired_up":true,"actually_up":true,"reason":"auto","allowed_ips":["x"],)"
      R"("rx_bytes":1,"tx_bytes":2,"last_handshake_age_secs":3,"latency_ms":4,"dns_held":"failing"},)"
      R"({"name":"b","desired_up":false,"actually_up":false,"reason":"by_hand","rx_bytes":0,"tx_bytes":0,)"
      R"("last_handshake_age_secs":null}]})";
  // Had b's record carried over anything a set, b would read with slot 4, label "L" and the rest,
  // and would differ from the general reader.
  auto quick = readStatusReply(line, Rules::app);
  ASSERT_TRUE(quick);
  EXPECT_EQ(shown(*quick), shown(decodeResponseGenerally(line, Rules::app)));
}

// A status read into the records of an earlier list takes nothing from
// them: each record reads as a new one would, however much the old one
// held, and the list ends where the reply's tunnels do.
TEST(StatusReplyQuickRead, ARecycledListKeepsNothingOfItsRecords) {
  // Records holding every member the reply below leaves out or changes.
  const std::vector<TunnelState> full = fullReport().tunnels;
  const std::string line =
      R"({"result":"status","updated_at":1,"daemon_version":"x","network":null,"tunnels":[)"
      R"({"name":"b","desired_up":false,"actually_up":false,"reason":"by_hand","rx_bytes":0,"tx_bytes":0,)"
      R"("last_handshake_age_secs":null},)"
      R"({"name":"c","desired_up":true,"actually_up":true,"reason":"auto","allowed_ips":["10.9.0.0/16"],)"
      R"("rx_bytes":5,"tx_bytes":6,"last_handshake_age_secs":7}]})";
  const struct {
    const char* what;
    std::vector<TunnelState> reuse;
  } cases[] = {
      {"as many records", full},
      {"more records than tunnels", {full[0], full[1], full[0]}},
      {"fewer records than tunnels", {full[1]}},
      {"none", {}},
  };
  // The reference, read from a fresh line with no records to reuse.
  const std::string general = shown(decodeResponseGenerally(line, Rules::app));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TunnelState> reuse = c.reuse;
    // The buffer address and capacity are taken before the vector is moved in, since `reuse` no
    // longer owns them afterwards.
    const TunnelState* records = reuse.data();
    const std::size_t room = reuse.capacity();
    std::string text = line;
    // The old list is moved in to be read into.
    auto read = decodeResponse(text, 0, std::move(reuse));
    EXPECT_EQ(shown(read), general);
    ASSERT_TRUE(read);
    const auto& tunnels = std::get<Responses::Status>(*read).state.tunnels;
    // Read where the old records lay, while they had room.
    if (room >= 2) {
      EXPECT_EQ(tunnels.data(), records);
    }
  }
}

}  // namespace
}  // namespace Proto
