/*
 * Checks the request and reply envelopes against two readers and writers: the app's free functions
 * and the ones in Tool. Table tests give each JSON line to both readers. For the app they expect a
 * fragment inside describe(), and for the tool they expect the exact message, with its "line N
 * column M" position where one is given. Round-trip tests list one value per variant alternative
 * in index order, write it, read it back and write it again, expecting identical text. Other tests
 * cover the app's cutting of long shown texts to keptBytes, and the refusal of bytes that are not
 * UTF-8.
 */
#include <gtest/gtest.h>

#include "cases.hpp"
#include "proto/status_read.hpp"

namespace Proto {
namespace {
namespace Q = Requests;
namespace A = Responses;

// Writes through the tool's writer. A write failure is recorded as a non-fatal expectation and
// gives an empty string, so the caller's comparison still runs and reports the mismatch.
std::string line(const Request& request) {
  auto text = Tool::encodeRequest(request);
  EXPECT_TRUE(text) << text.error().describe();
  return text ? *text : "";
}

// nullopt: the reply reads as the kind named; otherwise the failure text.
struct ReplyCase {
  const char* what;
  std::string json;
  std::string kind;                 // the kind both read, when they read it
  std::optional<std::string> app;   // a piece of the app's description
  std::optional<std::string> tool;  // the tool's whole message
};

// The exact list the tool quotes after "expected one of" when a result names no known kind;
// keeping it here keeps the expected messages short.
const std::string allNames =
    "`networks`, `status`, `policies`, `network`, `history`, `config`, `keypair`, `offer`, `absent`, `account`, "
    "`denominated`, `gas`, `confirmations`, `held`, `hooks`, `clashes`, `ok`, `error`";

// One table drives both readers and shows where they differ. "network missing" is refused by the
// app (its description holds "network") but read by the tool, while "account missing" is read by
// both. Tool positions point at the end of the offending token: in {"result":"Ok"} the closing
// quote after Ok is the 14th character, hence "column 14".
TEST(ReplyReading, EnvelopeRulesPerProgram) {
  const ReplyCase cases[] = {
      {"ok", R"({"result":"ok"})", "ok", {}, {}},
      {"ok with extra member", R"({"result":"ok","note":1})", "ok", {}, {}},
      {"tag last", R"({"message":"no such tunnel","result":"error"})", "error", {}, {}},
      {"network null", R"({"result":"network","network":null})", "network", {}, {}},
      {"network missing", R"({"result":"network"})", "network", "network", {}},
      {"account missing", R"({"result":"account"})", "account", {}, {}},
      {"account null", R"({"result":"account","account":null})", "account", {}, {}},
      {"unknown kind", R"({"result":"Ok"})", "", "unknown Response: Ok",
       "unknown variant `Ok`, expected one of " + allNames + " at line 1 column 14"},
      {"policies twice nested", R"({"result":"policies","policies":{"policies":{}}})", "policies", {}, {}},
      {"policies inner missing", R"({"result":"policies","policies":{}})", "policies", {}, {}},
      {"policies member missing", R"({"result":"policies"})", "", "policies", "missing field `policies`"},
      {"gas without covers", R"({"result":"gas","amount":"1"})", "", "covers", "missing field `covers`"},
      {"held with both", R"({"result":"held","amount":"1","covers":true})", "held", {}, {}},
      {"confirmations", R"({"result":"confirmations","done":1,"needed":12,"takes_secs":180})", "confirmations", {}, {}},
      {"denominated", R"({"result":"denominated","amount":["1","2"]})", "denominated", {}, {}},
      {"white space around", " \t{\"result\":\"ok\"} \r\n", "ok", {}, {}},
      {"member twice", R"({"result":"error","message":"a","message":"b"})", "", "duplicate",
       "duplicate field `message`"},
      {"error message as number", R"({"result":"error","message":5})", "", "message",
       "invalid type: integer `5`, expected a string"},
      {"no result", R"({"message":"x"})", "", "result", "missing field `result` at line 1 column 15"},
      {"result twice", R"({"result":"ok","result":"error"})", "", "duplicate",
       "duplicate field `result` at line 1 column 23"},
      {"result not text", R"({"result":5})", "", "result",
       "invalid type: integer `5`, expected variant identifier at line 1 column 11"},
      {"result null", R"({"result":null})", "", "result",
       "invalid type: null, expected variant identifier at line 1 column 14"},
      {"a string", R"("ok")", "", "object",
       "invalid type: string \"ok\", expected internally tagged enum Response at line 1 column 4"},
      {"a number", "12", "", "object",
       "invalid type: integer `12`, expected internally tagged enum Response at line 1 column 2"},
      {"true", "true", "", "object",
       "invalid type: boolean `true`, expected internally tagged enum Response at line 1 column 4"},
      {"null", "null", "", "object", "invalid type: null, expected internally tagged enum Response at line 1 column 4"},
      {"not JSON", "hello", "", "line 1 column 1", "expected value at line 1 column 1"},
      {"misspelt word", "nulx", "", "line 1 column 4", "expected ident at line 1 column 4"},
      {"bare key", R"({result:"ok"})", "", "key must be a string", "key must be a string at line 1 column 2"},
      {"cut short", R"({"result":"ok")", "", "EOF", "EOF while parsing an object at line 1 column 14"},
      {"two objects", R"({"result":"ok"}{"result":"ok"})", "", "trailing", "trailing characters at line 1 column 16"},
      {"empty line", "", "", "EOF", "EOF while parsing a value at line 1 column 0"},
      {"history with float", R"({"result":"history","samples":[{"at":1.5,"rx_bytes":1,"tx_bytes":1}]})", "", "whole",
       "invalid type: floating point `1.5`, expected u64"},
      {"clash of unknown kind", R"({"result":"clashes","collisions":[{"range":"r","against":"a","kind":"x"}]})", "",
       "unknown",
       "unknown variant `x`, expected one of `carries_network`, `address_on_network`, `address_shared`, "
       "`range_shared`, "
       "`identity_shared`, `subnet_shared`"},
      {"keypair port too big",
       R"({"result":"keypair","material":{"local_private":"a","local_public":"b","remote_private":"c","remote_public":"d","local_address":"e","remote_address":"f","remote_port":70000,"preshared":"g"}})",
       "", "out of range", "invalid value: integer `70000`, expected u16"},
      {"absent with one bad term",
       R"({"result":"absent","tunnels":[{"id":"a","region":"r","region_label":"l","term_ends_at":1},{"id":"b"}]})", "",
       "region", "missing field `region`"},
      {"second line of a pair", "{\"result\":\"ok\"}\n{\"result\":\"ok\"}", "", "trailing",
       "trailing characters at line 2 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.json);
    // The app's reader; a failure is checked only for containing the fragment, never for its exact
    // wording.
    auto app = decodeResponse(c.json);
    if (c.app) {
      // The streamed message is built only when the assertion fails, so app-> is dereferenced only
      // when a value really exists.
      ASSERT_FALSE(app) << "app read " << app->wireName();
      EXPECT_NE(app.error().describe().find(*c.app), std::string::npos) << app.error().describe();
    } else {
      // Likewise, app.error() is read only when the assertion fails, which is exactly when it
      // holds an error.
      ASSERT_TRUE(app) << app.error().describe();
      EXPECT_EQ(app->wireName(), c.kind);
    }
    auto tool = Tool::decodeResponse(c.json);
    if (c.tool) {
      ASSERT_FALSE(tool) << "tool read " << tool->wireName();
      EXPECT_EQ(tool.error().message, *c.tool);
    } else if (c.kind.empty()) {
      ADD_FAILURE() << "case gives the tool nothing to check";
    } else {
      ASSERT_TRUE(tool) << tool.error().message;
      EXPECT_EQ(tool->wireName(), c.kind);
    }
  }
}

// The app keeps the kind's message and the member it came from apart, so describe() here gives
// "unknown Response: Ok (at `result`)".
TEST(ReplyReading, UnknownKindIsAttachedToResult) {
  auto r = decodeResponse(R"({"result":"Ok"})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unknown Response: Ok");
  EXPECT_EQ(r.error().path, "result");
}

TEST(ReplyReading, PositionCountsLinesAndColumns) {
  auto r = Tool::decodeResponse("{\n  \"result\": \"nope\"\n}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unknown variant `nope`, expected one of " + allNames + " at line 2 column 18");
}

// The result tag may come after the other members, an unknown key is ignored, and the label "
// Office " must produce the title "Office".
TEST(ReplyReading, StatusMembersStandBesideResult) {
  const std::string json =
      R"({"tunnels":[{"name":"wg0","label":" Office ","desired_up":true,"actually_up":true,"reason":"auto",)"
      R"("rx_bytes":1,"tx_bytes":2,"last_handshake_age_secs":null,"dns_overridden_by":{"tunnel":"wg1"}}],)"
      R"("result":"status","updated_at":7,"daemon_version":"1.2","network":null,"ssid":"Home"})";
  // Both readers share the signature taking a string_view and returning Result<Response>, so one
  // loop checks each through a function pointer.
  for (auto reader : {&decodeResponse, &Tool::decodeResponse}) {
    auto r = reader(json);
    ASSERT_TRUE(r) << r.error().describe();
    auto* status = std::get_if<A::Status>(&*r);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->state.updatedAt, 7u);
    EXPECT_EQ(status->state.ssid, "Home");
    ASSERT_EQ(status->state.tunnels.size(), 1u);
    EXPECT_EQ(status->state.tunnels[0].title(), "Office");
    EXPECT_EQ(status->state.tunnels[0].dnsOverriddenBy->tunnel, "wg1");
  }
  // The app insists on the network key even in a status reply.
  EXPECT_FALSE(decodeResponse(R"({"result":"status","updated_at":7,"daemon_version":"1","tunnels":[]})"));
  // The tool reads a status reply without the network key, where the app refuses it.
  EXPECT_TRUE(Tool::decodeResponse(R"({"result":"status","updated_at":7,"daemon_version":"1","tunnels":[]})"));
}

// The app keeps the start of a long text it only shows, cut between
// characters, whichever of its readers reads the reply (the quick one, or
// the general one that a number written with a fraction falls back on);
// it shows as the whole text would. Names and ids stay whole. The tool
// keeps everything.
TEST(ReplyReading, TheAppKeepsTheStartOfALongShownText) {
  // Names and ids are never cut, so this 40,000-byte name must come back whole from every reader.
  const std::string name(40'000, 'n');
  // A bound that falls inside a four-byte character: it goes whole or not.
  const std::string label = std::string(keptBytes - 2, 'm') + "\U0001F600" + std::string(20'000'000, 'm');
  // Three times keptBytes, so each shown text built from it is cut to exactly its first keptBytes
  // bytes.
  const std::string words(3 * keptBytes, 'w');
  const std::string tunnel = R"({"name":")" + name + R"(","label":")" + label +
                             R"(","desired_up":true,"actually_up":true,"reason":"auto","pre_up_failed":")" + words +
                             R"(","rx_bytes":1,"tx_bytes":2,"last_handshake_age_secs":null,)"
                             R"("issued":{"id":")" +
                             name + R"(","region":"nl-ams","region_label":")" + words + R"(","term_ends_at":5}})";
  const std::string head = R"({"result":"status","updated_at":7,"daemon_version":")" + words +
                           R"(","network":null,"ssid":")" + words + R"(","tunnels":[)";
  // The quick line holds only what readStatusReply takes. The general line adds "cpu_ms":7.0,
  // which the quick reader refuses (checked next), so decodeResponse must fall back to the general
  // reader for it.
  const std::string quick = head + tunnel + "]}";
  const std::string general = head + tunnel + R"(],"cpu_ms":7.0})";
  ASSERT_FALSE(readStatusReply(general, Rules::app)) << "a whole number with a fraction is the general reader's";
  for (const std::string& line : {quick, general}) {
    // Form 0 passes a view of line and form 1 passes a separate std::string copy; both must keep
    // the same values.
    for (int form = 0; form < 2; ++form) {
      std::string held = line;
      auto r = form == 0 ? decodeResponse(std::string_view(line)) : decodeResponse(held);
      ASSERT_TRUE(r) << r.error().describe();
      const State& state = std::get<A::Status>(*r).state;
      ASSERT_EQ(state.tunnels.size(), 1u);
      const TunnelState& kept = state.tunnels[0];
      // The four-byte character occupies bytes keptBytes-2 through keptBytes+1, so a cut at
      // keptBytes would split it; the kept label stops before it, at keptBytes-2 bytes.
      EXPECT_EQ(kept.label, label.substr(0, keptBytes - 2));
      // Although the label was cut, what is shown must equal what the full label would show.
      EXPECT_EQ(kept.shownTitle(), shownName(label));
      EXPECT_EQ(kept.preUpFailed, words.substr(0, keptBytes));
      EXPECT_EQ(kept.issued->regionLabel, words.substr(0, keptBytes));
      EXPECT_EQ(state.daemonVersion, words.substr(0, keptBytes));
      EXPECT_EQ(state.ssid, words.substr(0, keptBytes));
      EXPECT_EQ(kept.name, name);
      EXPECT_EQ(kept.issued->id, name);
    }
  }
  // The tool keeps the full label, including the 20,000,000 bytes after the four-byte character.
  auto tool = Tool::decodeResponse(quick);
  ASSERT_TRUE(tool) << tool.error().describe();
  EXPECT_EQ(std::get<A::Status>(*tool).state.tunnels.at(0).label, label);
}

// Checks that values, not just kinds, come through, including the doubly nested policies map and
// an escaped quote inside a message.
TEST(ReplyReading, ValuesCarried) {
  auto policies = decodeResponse(
      R"({"result":"policies","policies":{"policies":{"wg0":{"auto_on":true,"except":[{"ssid":"Cafe"}]}}}})");
  ASSERT_TRUE(policies);
  const auto& map = std::get<A::Policies>(*policies).policies.policies;
  ASSERT_EQ(map.count("wg0"), 1u);
  EXPECT_EQ(map.at("wg0").except.at(0).ssid, "Cafe");

  auto config = Tool::decodeResponse(R"({"result":"config","config":"[Interface]\nPrivateKey = x\n"})");
  ASSERT_TRUE(config);
  EXPECT_EQ(std::get<A::Config>(*config).config.value(), "[Interface]\nPrivateKey = x\n");

  auto error = decodeResponse(R"({"result":"error","message":"no such tunnel \"wg9\""})");
  ASSERT_TRUE(error);
  EXPECT_EQ(std::get<A::Error>(*error).message, "no such tunnel \"wg9\"");

  // The largest u64, 18446744073709551615, must read back as UINT64_MAX without overflowing.
  auto confirmations = Tool::decodeResponse(
      R"({"result":"confirmations","done":18446744073709551615,"needed":0,"takes_secs":3})");
  ASSERT_TRUE(confirmations);
  EXPECT_EQ(std::get<A::Confirmations>(*confirmations).done, UINT64_MAX);
}

// Under the app's rules, a null is accepted for ssid, label, remote and at_block. A missing ssid
// or label is refused, a missing at_block or remote is accepted, and window_secs is refused
// whether missing or null. Members may appear in any order, and unknown ones are ignored.
TEST(RequestReading, AppRulesForArguments) {
  struct Case {
    const char* what;
    std::string json;
    std::optional<std::string> failure;  // a piece of the description
  } cases[] = {
      {"ssid null", R"({"command":"set_ssid","ssid":null})", {}},
      {"ssid missing", R"({"command":"set_ssid"})", "ssid"},
      {"label null", R"({"command":"set_label","tunnel":"wg0","label":null})", {}},
      {"label missing", R"({"command":"set_label","tunnel":"wg0"})", "label"},
      {"at_block missing", R"({"command":"confirmations","chain":"c","tx":"t"})", {}},
      {"at_block null", R"({"command":"confirmations","chain":"c","tx":"t","at_block":null})", {}},
      {"window missing", R"({"command":"history","tunnel":"wg0"})", "window_secs"},
      {"window null", R"({"command":"history","tunnel":"wg0","window_secs":null})", "window_secs"},
      {"privacy minimal", R"({"command":"write_privacy","tunnel":"wg0","legs":1,"dns":[]})", {}},
      {"privacy without dns", R"({"command":"write_privacy","tunnel":"wg0","legs":1})", "dns"},
      {"remote missing", R"({"command":"add_tunnel","name":"n","config":"c"})", {}},
      {"remote null", R"({"command":"add_tunnel","name":"n","config":"c","remote":null})", {}},
      {"config null", R"({"command":"add_tunnel","name":"n","config":null})", "config"},
      {"unknown command", R"({"command":"Status"})", "unknown Request: Status"},
      {"force in capitals", R"({"command":"set_override","tunnel":"wg0","force":"ON"})", "force"},
      {"tunnel missing", R"({"command":"clear_override"})", "tunnel"},
      {"extra members", R"({"tunnel":"wg0","x":1,"command":"remove_tunnel"})", {}},
      {"no command", R"({"tunnel":"wg0"})", "command"},
      {"command not text", R"({"command":1})", "command"},
      {"not an object", R"(["status"])", "object"},
      {"watching without on", R"({"command":"watching"})", "on"},
      {"installed term",
       R"({"command":"install_issued","config":"c","issued":{"id":"i","region":"r","region_label":"l","term_ends_at":1}})",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.json);
    auto r = decodeRequest(c.json);
    if (c.failure) {
      ASSERT_FALSE(r);
      EXPECT_NE(r.error().describe().find(*c.failure), std::string::npos) << r.error().describe();
    } else {
      EXPECT_TRUE(r) << r.error().describe();
    }
  }
  // As with replies, the unknown kind's message and its member "command" are kept apart in the
  // failure.
  auto status = decodeRequest(R"({"command":"Status"})");
  EXPECT_EQ(status.error().message, "unknown Request: Status");
  EXPECT_EQ(status.error().path, "command");
  // private_dns, allow and block may be left out and then read as false and empty; dns may not
  // (see "privacy without dns").
  auto privacy = decodeRequest(R"({"command":"write_privacy","tunnel":"wg0","legs":1,"dns":[]})");
  const auto& p = std::get<Q::WritePrivacy>(*privacy);
  EXPECT_FALSE(p.privateDns);
  EXPECT_TRUE(p.allow.empty() && p.block.empty());
  // A missing at_block reads as 0.
  EXPECT_EQ(std::get<Q::Confirmations>(*decodeRequest(R"({"command":"confirmations","chain":"c","tx":"t"})")).atBlock,
            0u);
  EXPECT_FALSE(std::get<Q::SetSsid>(*decodeRequest(R"({"command":"set_ssid","ssid":null})")).ssid);
}

// Both writers must produce these exact bytes. Members come in a fixed order with command first,
// absent optionals are written as null, and the largest u64 is written out in full digits.
TEST(RequestWriting, ToolLinesInTableOrder) {
  // A policy with one place known only by SSID and one known only by network, so each place writes
  // its other member as null.
  TunnelPolicy policy(
      true, {Place("Cafe", std::nullopt), Place(std::nullopt, NetworkFingerprint{"aa", "10.0.0.1", std::nullopt})});
  struct Case {
    Request request;
    std::string line;
  } cases[] = {
      {Q::Status{}, R"({"command":"status"})"},
      {Q::ListPolicies{}, R"({"command":"list_policies"})"},
      {Q::IdentifyNetwork{}, R"({"command":"identify_network"})"},
      {Q::GenerateKeypair{}, R"({"command":"generate_keypair"})"},
      {Q::SetOverride{"wg0", Force::off}, R"({"command":"set_override","tunnel":"wg0","force":"off"})"},
      {Q::ClearOverride{"wg0"}, R"({"command":"clear_override","tunnel":"wg0"})"},
      {Q::SetPolicy{"wg0", policy},
       R"({"command":"set_policy","tunnel":"wg0","policy":{"auto_on":true,"except":[{"ssid":"Cafe","network":null},)"
       R"({"ssid":null,"network":{"gateway_mac":"aa","gateway_ip":"10.0.0.1","subnet":null}}]}})"},
      {Q::AddTunnel{"wg2", Secret("[Interface]\n"), std::nullopt},
       R"({"command":"add_tunnel","name":"wg2","config":"[Interface]\n","remote":null})"},
      {Q::AddTunnel{"wg2", Secret("a"), Secret("b")},
       R"({"command":"add_tunnel","name":"wg2","config":"a","remote":"b"})"},
      {Q::RemoveTunnel{"wg0"}, R"({"command":"remove_tunnel","tunnel":"wg0"})"},
      {Q::ReadRemoteConfig{"wg0"}, R"({"command":"read_remote_config","tunnel":"wg0"})"},
      {Q::WriteRemoteConfig{"wg0", Secret("x")}, R"({"command":"write_remote_config","tunnel":"wg0","config":"x"})"},
      {Q::SetLabel{"wg0", std::nullopt}, R"({"command":"set_label","tunnel":"wg0","label":null})"},
      {Q::SetLabel{"wg0", "Office"}, R"({"command":"set_label","tunnel":"wg0","label":"Office"})"},
      {Q::History{"wg0", 18446744073709551615u},
       R"({"command":"history","tunnel":"wg0","window_secs":18446744073709551615})"},
      {Q::SetSsid{std::nullopt}, R"({"command":"set_ssid","ssid":null})"},
      {Q::Watching{true}, R"({"command":"watching","on":true})"},
      {Q::StandDown{false}, R"({"command":"stand_down","down":false})"},
      {Q::Balance{"c", "t", "a", "5"}, R"({"command":"balance","chain":"c","token":"t","address":"a","owed":"5"})"},
      {Q::WritePrivacy{"wg0", 2, true, {"ads"}, {}, {"x.example"}},
       R"({"command":"write_privacy","tunnel":"wg0","legs":2,"private_dns":true,"dns":["ads"],"allow":[],"block":["x.example"]})"},
      // Escapes: quote, backslash, tab, U+0001; slash, U+007F and an accented letter as they are.
      {Q::SetLabel{"a\"b\\c\td\x01/\x7F\xC3\xA9", std::nullopt},
       "{\"command\":\"set_label\",\"tunnel\":\"a\\\"b\\\\c\\td\\u0001/\x7F\xC3\xA9\",\"label\":null}"},
      {Q::SetSsid{std::string("\b\f\r\n\x1f")}, R"({"command":"set_ssid","ssid":"\b\f\r\n\u001f"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line(c.request), c.line);
    // The app's writer gives the same line.
    EXPECT_EQ(encodeRequest(c.request).value(), c.line);
  }
}

// Each text below holds bytes that are not UTF-8, and every writer and reader must refuse it
// rather than pass it on.
TEST(RequestWriting, RefusesTextThatIsNotUtf8) {
  auto bad = encodeRequest(Q::SetLabel{"wg0", std::string("caf\xE9")});
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("UTF-8"), std::string::npos);
  EXPECT_FALSE(Tool::encodeRequest(Q::AddTunnel{"n", Secret("\xFF"), std::nullopt}));
  EXPECT_FALSE(encodeResponse(A::Error{"\xC0\x80"}));
  Policies policies;
  // The bad bytes sit in a map key, not a value, so the check must cover keys too.
  policies.policies["wg\xFF"] = TunnelPolicy();
  EXPECT_FALSE(encodeResponse(A::Policies{policies})) << "a tunnel name is a map key, checked all the same";
  // And the readers refuse such bytes inside a reply.
  EXPECT_FALSE(decodeResponse("{\"result\":\"error\",\"message\":\"\xFF\"}"));
  EXPECT_FALSE(Tool::decodeResponse("{\"result\":\"error\",\"message\":\"\xFF\"}"));
}

// The term end at UINT64_MAX and the filled renewal, payment and dns members make the nested
// Issued round-trip at its widest.
TEST(EnvelopeRoundTrip, EveryRequestReadsBackAsWritten) {
  Issued issued;
  issued.id = "i";
  issued.region = "fra";
  issued.regionLabel = "Frankfurt";
  issued.termEndsAt = UINT64_MAX;
  issued.renewal = Renewal{2, 5, 30};
  issued.paid = Seen{"tx", "1.5", "from", 9, "eth", "https://x"};
  issued.dns = {"ads"};
  const std::vector<Request> requests = {
      Q::SetOverride{"wg0", Force::on},
      Q::ClearOverride{"wg0"},
      Q::RememberNetworks{{Place("Home", std::nullopt), Place()}},
      Q::SetPolicy{"wg0", TunnelPolicy(true, {})},
      Q::AddTunnel{"n", Secret("c"), Secret("r")},
      Q::ReadConfig{"wg0"},
      Q::ReadRemoteConfig{"wg0"},
      Q::WriteRemoteConfig{"wg0", Secret("c")},
      Q::WriteConfig{"wg0", Secret("c")},
      Q::RemoveTunnel{"wg0"},
      Q::SetLabel{"wg0", "L"},
      Q::SetSsid{"S"},
      Q::Watching{true},
      Q::StandDown{true},
      Q::History{"wg0", 3600},
      Q::ReadHooks{"wg0"},
      Q::WriteHooks{"wg0", Secret("h")},
      Q::InstallIssued{Secret("c"), issued},
      Q::KeepIssued{issued},
      Q::Denominate{"t", {"1", "2"}},
      Q::GasBalance{"c", "a"},
      Q::Confirmations{"c", "t", 4},
      Q::Balance{"c", "t", "a", "o"},
      Q::WritePrivacy{"wg0", 1, true, {"a"}, {"b"}, {"c"}},
      Q::Status{},
      Q::ListPolicies{},
      Q::InstallCli{},
      Q::RemoveCli{},
      Q::ListNetworks{},
      Q::GenerateKeypair{},
      Q::IdentifyNetwork{},
      Q::PurchaseOffer{},
      Q::ListAbsent{},
      Q::Account{},
      Q::Authenticate{},
  };
  // One entry per Request alternative, so adding an alternative fails this size check until a case
  // for it is listed.
  ASSERT_EQ(requests.size(), std::variant_size_v<Request::variant>);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // Listing in index order lets the position double as the expected alternative after reading
    // back.
    ASSERT_EQ(requests[i].index(), i) << "cases listed in protocol order";
    std::string text = encodeRequest(requests[i]).value();
    auto back = decodeRequest(text);
    ASSERT_TRUE(back) << text << ": " << back.error().describe();
    EXPECT_EQ(back->index(), i);
    // Writing what was read must reproduce the first text byte for byte, so nothing is dropped or
    // reordered on the way.
    EXPECT_EQ(encodeRequest(*back).value(), text);
  }
}

// Each value sits at an edge: lossPermil and remote_port at 65535, the largest u16, and non-whole
// lat and lon that must write back identically. Every reply must round-trip under both readers.
TEST(EnvelopeRoundTrip, EveryReplyReadsBackUnderBothRuleSets) {
  State state;
  state.updatedAt = 1;
  state.daemonVersion = "1";
  TunnelState t;
  t.name = "wg0";
  t.dnsOverriddenBy = DnsOverride::system();
  t.dnsHeld = DnsHeld::failing;
  t.warnings = {Warning{WarningKind::mtu, std::nullopt, 1500, 1420}};
  t.lossPermil = 65535;
  state.tunnels = {t};
  Material material{Secret("a"), "b", Secret("c"), "d", "e", "f", 65535, Secret("g")};
  Offer offer;
  Region region;
  region.code = "fra";
  region.lat = 50.1109;
  region.lon = -8.682;
  region.sale = Sale::codes;
  offer.regions = {region};
  offer.wallets = {Wallet{"eth", "Ethereum", "0.1", "gwei", "$1", {Token{"usdc", "USDC", "0xabc"}}}};
  Policies policies;
  policies.policies["wg0"] = TunnelPolicy(true, {Place("x", std::nullopt)});
  const std::vector<Response> responses = {
      A::Networks{{Place("Home", NetworkFingerprint{"m", std::nullopt, "s"})}},
      A::Status{state},
      A::Policies{policies},
      A::Network{std::nullopt},
      A::History{{Sample{1, 2, 3}}},
      A::Config{Secret("c")},
      A::Keypair{material},
      A::Offer{offer},
      A::Absent{{Issued{}}},
      A::Account{std::nullopt},
      A::Denominated{{"1"}},
      A::Gas{"1", true},
      A::Confirmations{1, 2, 3},
      A::Held{"2", false},
      A::Hooks{Secret("h")},
      A::Clashes{{Collision{"10.0.0.0/8", "wg1", CollisionKind::rangeShared}}},
      A::Error{"no"},
      A::Ok{},
  };
  // As for requests, one entry per Response alternative in index order.
  ASSERT_EQ(responses.size(), std::variant_size_v<Response::variant>);
  for (std::size_t i = 0; i < responses.size(); ++i) {
    ASSERT_EQ(responses[i].index(), i) << "cases listed in protocol order";
    std::string text = encodeResponse(responses[i]).value();
    // rfind with position 0 acts as a starts-with test: every written reply must open with its
    // result member, for example {"result":"ok".
    EXPECT_EQ(text.rfind(R"({"result":")" + std::string(responses[i].wireName()) + "\"", 0), 0u) << text;
    for (auto reader : {&decodeResponse, &Tool::decodeResponse}) {
      auto back = reader(text);
      ASSERT_TRUE(back) << text << ": " << back.error().describe();
      EXPECT_EQ(back->index(), i);
      EXPECT_EQ(encodeResponse(*back).value(), text);
    }
  }
  // An absent network or account is written as an explicit null, not left out.
  EXPECT_EQ(encodeResponse(A::Network{std::nullopt}).value(), R"({"result":"network","network":null})");
  EXPECT_EQ(encodeResponse(A::Account{std::nullopt}).value(), R"({"result":"account","account":null})");
  EXPECT_EQ(encodeResponse(A::Ok{}).value(), R"({"result":"ok"})");
  EXPECT_EQ(encodeResponse(A::Policies{}).value(), R"({"result":"policies","policies":{"policies":{}}})");
  // An empty State still writes every member, in this fixed order, with absent optionals as null.
  EXPECT_EQ(
      encodeResponse(A::Status{State{}}).value(),
      R"({"result":"status","updated_at":0,"daemon_version":"","network":null,"ssid":null,"cpu_ms":null,"tunnels":[]})");
}

}  // namespace
}  // namespace Proto
