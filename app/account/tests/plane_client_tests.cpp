// The control-plane client against the real test server over verified TLS,
// with a keeper whose key comes from a known phrase. Each case reads the
// server's request log: what went out, in which order, with which headers.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QtGlobal>

#include "account/plane_client.hpp"
#include "account/plane_http.hpp"
#include "core/account.hpp"
#include "plane_waits.hpp"
#include "testing/plane_process.hpp"

#ifndef BRAMBLECOT_PLANE_FIXTURES
#error "BRAMBLECOT_PLANE_FIXTURES names the test server's fixtures"
#endif

namespace {

using namespace std::chrono_literals;

// The phrase yields the account key through account::key_from. The keeper holds only accountId,
// and otherAccount lets the server answer as a different account. Every note line starts with
// reason, and the keeper checks that reason reaches it.
constexpr const char* phrase = "entry cup border assault update trial few virtual lunch blur refuse surface";
constexpr const char* accountId = "WPXYQKF7FV2RAHJDYFS9QDEM0JETNX1B";
constexpr const char* otherAccount = "0000000000000000000000000000000Z";
constexpr const char* reason = "sync purchased tunnels";

// The result is always sized keySize first. The assign then leaves just `keep` bytes of the
// derived key, so keyOfPhrase(31) gives a key one byte short. When the phrase yields no key, the
// text stays as constructed.
SecretText keyOfPhrase(std::size_t keep = account::keySize) {
  const std::optional<account::Key> key = account::key_from(phrase);
  SecretText text(account::keySize);
  if (key) text.text().assign(reinterpret_cast<const char*>(key->data()), keep);
  return text;
}

// Answers the client synchronously from plain members, so a test can swap the key, inspect stored
// sessions, and tell from keyReads and forgets whether a sign-in or a forget happened.
class FakeKeeper final : public PlaneKeeper {
 public:
  std::vector<std::string> held{accountId};
  std::optional<SecretText> key = keyOfPhrase();
  std::map<std::string, std::string> sessions;  // by origin + " " + id
  int keyReads = 0;
  int forgets = 0;

  const std::vector<std::string>& accounts() const override { return held; }
  // Each key read checks that the client passed the test's reason through, then answers before
  // returning.
  void accountKey(std::string, std::string asked, std::function<void(std::optional<SecretText>)> done) override {
    ++keyReads;
    EXPECT_EQ(asked, reason);
    done(key);
  }
  void session(std::string origin, std::string id, std::function<void(std::optional<SecretText>)> done) override {
    const auto found = sessions.find(origin + " " + id);
    // With no stored session the keeper answers nullopt, which the tests expect to start a
    // sign-in.
    if (found == sessions.end()) return done(std::nullopt);
    SecretText token(found->second.size());
    token.text() = found->second;
    done(std::move(token));
  }
  void keepSession(std::string origin, std::string id, SecretText token) override {
    // A kept session is stored under the same "origin id" key that sessionKey builds, which is how
    // the tests find it.
    sessions[origin + " " + id] = token.text();
  }
  void forgetSession(std::string origin, std::string id) override {
    ++forgets;
    sessions.erase(origin + " " + id);
  }
};

using planetest::Outcome;

// The paths of the log in order, each with its status ("-" while hanging).
std::vector<std::string> trail(const std::vector<nlohmann::json>& log) {
  std::vector<std::string> seen;
  for (const auto& entry : log)
    seen.push_back(entry["method"].get<std::string>() + " " + entry["path"].get<std::string>() + " " +
                   (entry["status"].is_null() ? "-" : std::to_string(entry["status"].get<int>())));
  return seen;
}

class PlaneClientTest : public ::testing::Test {
 public:
  void SetUp() override { planetest::ensureApplication(); }

  // One request as the account, waited for.
  Outcome ask(std::string method, std::string path, std::optional<nlohmann::json> body = std::nullopt) {
    // came separates a callback that ran with nullopt from a callback that never ran. spinUntil
    // failing only fails the expectation, and the outcome is returned either way.
    Outcome outcome;
    client.asAccount(accountId, std::move(method), std::move(path), std::move(body), reason,
                     [&](std::optional<PlaneAnswered> answered) {
                       outcome.came = true;
                       outcome.answered = std::move(answered);
                     });
    EXPECT_TRUE(planetest::spinUntil([&] { return outcome.came; }));
    return outcome;
  }
  Outcome tunnels() { return ask("GET", "/api/tunnels"); }

  std::string sessionKey() const { return plane.origin() + " " + accountId; }

  // Members are initialised in declaration order, so plane exists before http and client read its
  // origin. The transport trusts only the plane's CA file, and its 1s time-out is the short wait
  // the hang cases rely on.
  harness::PlaneProcess plane{{.fixtureFile = BRAMBLECOT_PLANE_FIXTURES "/demo.json"}};
  FakeKeeper keeper;
  std::vector<std::string> lines;
  PlaneHttp http{{plane.origin(), plane.caPath().native()}, 1s};
  // Every note the client writes lands in lines, where the tests compare whole lines.
  PlaneClient client{plane.origin(), keeper, http, [this](std::string_view line) { lines.emplace_back(line); }};
};

// The two sign-in steps as they appear in trail form, for building expected sequences with
// operator+.
const std::vector<std::string> signIn{"POST /api/auth/challenge 200", "POST /api/auth/answer 200"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(PlaneClientTest, WithoutSessionSignsInFirstAndKeepsTheSession) {
  const Outcome outcome = tunnels();
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.answered->status, 200);
  EXPECT_NE(outcome.answered->body.find("t-7f3a2c"), std::string::npos);
  // A successful request leaves nothing recorded as missed.
  EXPECT_EQ(client.missed(), std::nullopt);
  ASSERT_TRUE(keeper.sessions.contains(sessionKey())) << "kept under origin, space, id";
  EXPECT_EQ(keeper.sessions.size(), 1u);

  const auto log = plane.requests();
  EXPECT_EQ(trail(log), signIn + std::vector<std::string>{"GET /api/tunnels 200"});
  // Headers where they belong: the challenge carries none, the answer its
  // JSON, the request its bearer.
  EXPECT_EQ(log[0]["bearer"], false);
  EXPECT_TRUE(log[0]["content_type"].is_null());
  EXPECT_EQ(log[1]["bearer"], false);
  EXPECT_EQ(log[1]["content_type"], "application/json");
  // The server's log shows the signature field as "<redacted>", so this checks only that the
  // answer carried one.
  EXPECT_EQ(log[1]["body"]["signature"], "<redacted>");
  EXPECT_EQ(log[2]["bearer"], true);
  EXPECT_TRUE(log[2]["content_type"].is_null());

  // The next request uses the stored session: no sign-in, no key read.
  ASSERT_EQ(tunnels().answered->status, 200);
  EXPECT_EQ(keeper.keyReads, 1);
  EXPECT_EQ(trail(plane.requests()).back(), "GET /api/tunnels 200");
  EXPECT_EQ(plane.requests().size(), 4u);
}

TEST_F(PlaneClientTest, PostWithBodyCarriesBearerAndJson) {
  const nlohmann::json body = {{"tunnel", "t-7f3a2c"},
                               {"key", "AAAA"},
                               {"by", "hand"},
                               {"avoid", nlohmann::json::array()},
                               {"private_dns", false},
                               {"dns", nlohmann::json::array()},
                               {"allow", nlohmann::json::array()},
                               {"block", nlohmann::json::array()}};
  const Outcome outcome = ask("POST", "/api/issue", body);
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.answered->status, 200);
  const auto log = plane.requests();
  // Two sign-in steps plus the post make 3 entries, so the post is log[2].
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2]["path"], "/api/issue");
  EXPECT_EQ(log[2]["bearer"], true);
  EXPECT_EQ(log[2]["content_type"], "application/json");
  EXPECT_EQ(log[2]["body"]["tunnel"], "t-7f3a2c");
}

TEST_F(PlaneClientTest, VoidedStoredSessionSignsInOnceAndRepeatsOnce) {
  ASSERT_TRUE(tunnels().answered);
  const std::string before = keeper.sessions.at(sessionKey());
  // Voiding sessions on the server makes the stored token get a 401. The client is then expected
  // to forget it once, sign in again, keep the new token and repeat the request once.
  plane.control("void_sessions");

  const Outcome outcome = tunnels();
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.answered->status, 200);
  EXPECT_EQ(keeper.forgets, 1);
  ASSERT_TRUE(keeper.sessions.contains(sessionKey()));
  EXPECT_NE(keeper.sessions.at(sessionKey()), before) << "the new session is kept";
  EXPECT_EQ(trail(plane.requests()),
            (signIn + std::vector<std::string>{"GET /api/tunnels 200", "GET /api/tunnels 401"} + signIn +
             std::vector<std::string>{"GET /api/tunnels 200"}));
}

TEST_F(PlaneClientTest, RepeatAfterSignInAlsoRefusedHandsBackThat401) {
  ASSERT_TRUE(tunnels().answered);
  // The server refuses the tunnels request again after the fresh sign-in, as the trail's two 401s
  // show. The client does not try a third time and hands that 401 back as an answer, not a miss.
  plane.control("status /api/tunnels 401 2");
  const Outcome outcome = tunnels();
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.answered->status, 401);
  EXPECT_EQ(client.missed(), std::nullopt) << "an answer, for the caller to judge";
  EXPECT_EQ(keeper.forgets, 1);
  EXPECT_EQ(trail(plane.requests()),
            (signIn + std::vector<std::string>{"GET /api/tunnels 200", "GET /api/tunnels 401"} + signIn +
             std::vector<std::string>{"GET /api/tunnels 401"}));
}

TEST_F(PlaneClientTest, RefusalOfAFreshSessionComesBackWithoutSecondSignIn) {
  // The session was obtained within this very request, so a 401 is handed back at once, with no
  // forget and no second sign-in.
  plane.control("status /api/tunnels 401");
  const Outcome outcome = tunnels();
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.answered->status, 401);
  EXPECT_EQ(keeper.forgets, 0);
  EXPECT_EQ(trail(plane.requests()), signIn + std::vector<std::string>{"GET /api/tunnels 401"});
}

// Failures of the sign-in: nothing but what the table says went out, nil,
// and the one note with its context.
TEST_F(PlaneClientTest, FailedSignInsGiveNilWithTheirOwnNote) {
  // Each case names the fault, arranges it, lists the log entries expected from it, and gives the
  // expected miss plus the step label the note line should carry.
  struct Case {
    const char* name;
    std::function<void(PlaneClientTest&)> arrange;
    std::vector<std::string> sent;
    Missed missed;
    std::string context;
  };
  // Worked example, "a 31-byte key": the challenge goes out, signing fails, and no answer is
  // posted. The one line is then "sync purchased tunnels: signing the challenge: the answer could
  // not be read".
  const Case cases[] = {
      {"no key", [](PlaneClientTest& t) { t.keeper.key.reset(); }, {}, Missed::key(), ": signing in"},
      {"a 31-byte key",
       [](PlaneClientTest& t) { t.keeper.key = keyOfPhrase(31); },
       {"POST /api/auth/challenge 200"},
       Missed::unreadable(),
       ": signing the challenge"},
      {"a challenge that is no JSON",
       [](PlaneClientTest& t) { t.plane.control("malformed /api/auth/challenge"); },
       {"POST /api/auth/challenge 200"},
       Missed::unreadable(),
       ": signing the challenge"},
      {"the challenge refused",
       [](PlaneClientTest& t) { t.plane.control("status /api/auth/challenge 503"); },
       {"POST /api/auth/challenge 503"},
       Missed::refused(503),
       ": asking for a challenge"},
      {"the answer refused",
       [](PlaneClientTest& t) { t.plane.control("status /api/auth/answer 403"); },
       {"POST /api/auth/challenge 200", "POST /api/auth/answer 403"},
       Missed::refused(403),
       ": answering the challenge"},
      {"the answer names another account",
       [](PlaneClientTest& t) { t.plane.control(std::string("answer_as ") + otherAccount); },
       {"POST /api/auth/challenge 200", "POST /api/auth/answer 200"},
       Missed::unreadable(),
       ": reading the session"},
      {"an answer that is no JSON",
       [](PlaneClientTest& t) { t.plane.control("malformed /api/auth/answer"); },
       {"POST /api/auth/challenge 200", "POST /api/auth/answer 200"},
       Missed::unreadable(),
       ": reading the session"},
  };
  for (const Case& c : cases) {
    // A fresh keeper for each case; each fault is used up by its case.
    PlaneClientTest& t = *this;
    // Assigning replaces the members of the same keeper object the client was built with,
    // restoring the phrase's key and empty sessions for each case.
    t.keeper = FakeKeeper{};
    t.lines.clear();
    // The server's log accumulates across cases, so only entries after `before` belong to this
    // case.
    const std::size_t before = plane.requests().size();
    c.arrange(t);
    const Outcome outcome = tunnels();
    EXPECT_EQ(outcome.answered, std::nullopt) << c.name;
    EXPECT_EQ(client.missed(), c.missed) << c.name;
    const auto log = plane.requests();
    EXPECT_EQ(trail({log.begin() + static_cast<std::ptrdiff_t>(before), log.end()}), c.sent) << c.name;
    EXPECT_TRUE(keeper.sessions.empty()) << c.name << ": a failed sign-in keeps nothing";
    // The expected line is reason, then the step label, then ": ", then the miss's own words.
    EXPECT_EQ(lines, std::vector<std::string>{reason + c.context + ": " + c.missed.said()}) << c.name;
  }
}

TEST_F(PlaneClientTest, BodyThatCannotBeSerialisedSendsNothing) {
  // The "\xff" byte is not valid UTF-8, so nlohmann::json cannot serialise the body. The test
  // expects the client to give up before reading the key or sending anything.
  const Outcome outcome = ask("POST", "/api/issue", nlohmann::json{{"tunnel", "t-\xff"}});
  EXPECT_EQ(outcome.answered, std::nullopt);
  EXPECT_EQ(client.missed(), Missed::unreadable());
  EXPECT_EQ(lines, std::vector<std::string>{std::string(reason) + ": the answer could not be read"});
  EXPECT_EQ(keeper.keyReads, 0);
  EXPECT_TRUE(plane.requests().empty());
}

// The trail's indices are: sign-in at 0 and 1, GET at 2, the refused POST at 3, sign-in again at 4
// and 5, and the repeated POST at 6. So entries 3 and 6 must carry identical bodies.
TEST_F(PlaneClientTest, RepeatSendsTheSameBodyBytes) {
  ASSERT_TRUE(tunnels().answered);
  plane.control("void_sessions");
  const nlohmann::json body = {{"tunnel", "t-nowhere"},
                               {"key", "AAAA"},
                               {"by", "policy"},
                               {"avoid", {"10.0.0.1"}},
                               {"private_dns", true},
                               {"dns", {"ads"}},
                               {"allow", nlohmann::json::array()},
                               {"block", {"x.example"}}};
  const Outcome outcome = ask("POST", "/api/issue", body);
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.answered->status, 404) << "the account lacks the tunnel";
  const auto log = plane.requests();
  ASSERT_EQ(trail(log), (signIn + std::vector<std::string>{"GET /api/tunnels 200", "POST /api/issue 401"} + signIn +
                         std::vector<std::string>{"POST /api/issue 404"}));
  EXPECT_EQ(log[3]["body"], body);
  EXPECT_EQ(log[6]["body"], log[3]["body"]);
  EXPECT_EQ(log[6]["content_type"], "application/json");
}

// No HTTP answer at each step of a request: the transfer time-out (short
// here) or a handshake that does not verify.
TEST_F(PlaneClientTest, UnreachedAtEachStep) {
  // signedIn makes a warm-up request first, so the hang hits the request itself with a stored
  // session. Such a failure carries no step label, so its line is just reason plus the miss's
  // words.
  struct Case {
    const char* name;
    std::string hang;
    bool signedIn;
    std::string context;
  };
  const Case cases[] = {
      {"the challenge hangs", "/api/auth/challenge", false, ": asking for a challenge"},
      {"the answer hangs", "/api/auth/answer", false, ": answering the challenge"},
      {"the request hangs", "/api/tunnels", true, ""},
  };
  for (const Case& c : cases) {
    lines.clear();
    // Clearing sessions forces the challenge and answer cases to sign in, which is where their
    // hang sits.
    keeper.sessions.clear();
    if (c.signedIn) {
      ASSERT_TRUE(tunnels().answered) << c.name;
    }
    // Cleared again so that only lines written by the hanging request are compared.
    lines.clear();
    plane.control("hang " + c.hang);
    const Outcome outcome = tunnels();
    EXPECT_EQ(outcome.answered, std::nullopt) << c.name;
    EXPECT_EQ(client.missed(), Missed::unreached()) << c.name;
    EXPECT_EQ(lines, std::vector<std::string>{reason + c.context + ": no answer from the plane"}) << c.name;
  }
}

TEST_F(PlaneClientTest, CertificateOfAnotherCaReachesNothing) {
  // A second server process supplies a CA file that the first server's certificate does not verify
  // against. The handshake fails before any request reaches the server, at the first step, asking
  // for a challenge.
  harness::PlaneProcess other;
  PlaneHttp untrusted({plane.origin(), other.caPath().native()});
  PlaneClient wary(plane.origin(), keeper, untrusted, [this](std::string_view line) { lines.emplace_back(line); });
  Outcome outcome;
  wary.asAccount(accountId, "GET", "/api/tunnels", std::nullopt, reason, [&](std::optional<PlaneAnswered> answered) {
    outcome.came = true;
    outcome.answered = std::move(answered);
  });
  ASSERT_TRUE(planetest::spinUntil([&] { return outcome.came; }));
  EXPECT_EQ(outcome.answered, std::nullopt);
  EXPECT_EQ(wary.missed(), Missed::unreached());
  EXPECT_EQ(lines,
            std::vector<std::string>{std::string(reason) + ": asking for a challenge: no answer from the plane"});
  EXPECT_TRUE(plane.requests().empty()) << "the server saw no request";
}

TEST_F(PlaneClientTest, NextRequestClearsMissedAndLogsHoldNoSecret) {
  // The refused challenge writes the first of the two lines checked below; note writes the second.
  plane.control("status /api/auth/challenge 500");
  EXPECT_EQ(tunnels().answered, std::nullopt);
  EXPECT_EQ(client.missed(), Missed::refused(500));
  ASSERT_TRUE(tunnels().answered);
  // A request that succeeds resets missed at its start.
  EXPECT_EQ(client.missed(), std::nullopt) << "cleared when the request starts";
  client.note(Missed::refused(418), "raise a purchased tunnel");
  EXPECT_EQ(client.missed(), Missed::refused(418));

  const std::string session = keeper.sessions.at(sessionKey());
  std::string keyHex;
  // The key is written as lowercase hex, high nibble then low, so a byte 0xA5 becomes "a5". No
  // line may contain that text, nor the session token.
  for (const char byte : keeper.key->view()) {
    constexpr char digits[] = "0123456789abcdef";
    keyHex += digits[static_cast<unsigned char>(byte) >> 4];
    keyHex += digits[static_cast<unsigned char>(byte) & 15];
  }
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(session), std::string::npos);
    EXPECT_EQ(line.find(keyHex), std::string::npos);
  }
}

TEST(Missed, Words) {
  struct Case {
    Missed missed;
    const char* said;
  };
  const Case cases[] = {
      {Missed::refused(404), "the plane answered 404"},       {Missed::refused(500), "the plane answered 500"},
      {Missed::key(), "the account's key could not be read"}, {Missed::unreached(), "no answer from the plane"},
      {Missed::unreadable(), "the answer could not be read"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.missed.said(), c.said);
  // A refusal carries its status, so refusals with different codes compare unequal.
  EXPECT_NE(Missed::refused(404), Missed::refused(500));
}

// Only a string member of a top-level object counts. An empty string is still returned, while
// numbers, null, a missing member, arrays, bare strings, non-JSON and an empty body all give
// nullopt.
TEST(PlaneClientField, TextMembersOfObjectsOnly) {
  struct Case {
    const char* body;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {R"({"challenge":"ab12"})", "ab12"},
      {R"({"challenge":""})", ""},
      {R"({"challenge":12})", std::nullopt},
      {R"({"challenge":null})", std::nullopt},
      {R"({"other":"x"})", std::nullopt},
      {R"(["challenge"])", std::nullopt},
      {R"("challenge")", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaneClient::field("challenge", c.body), c.expected) << c.body;
}

TEST(PlaneClientSign, ThirtyTwoByteKeysOnlyAndTheWholeChallenge) {
  const SecretText key = keyOfPhrase();
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(key.view().data()), key.view().size());
  // A 32-byte key yields 130 lowercase hex characters, which is 65 bytes. Keys of 31 or 33 bytes
  // give nullopt.
  const std::optional<std::string> signature = PlaneClient::sign("abc", bytes);
  ASSERT_TRUE(signature);
  EXPECT_EQ(signature->size(), 130u);
  EXPECT_EQ(signature->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(PlaneClient::sign("abc", bytes.first(31)), std::nullopt);
  std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
  longer.push_back(0);
  EXPECT_EQ(PlaneClient::sign("abc", longer), std::nullopt);
  const std::vector<std::uint8_t> zero(32, 0);
  EXPECT_EQ(PlaneClient::sign("abc", zero), std::nullopt) << "no valid secret";
  using namespace std::string_view_literals;
  // The string_view keeps the embedded NUL, so "ab\0c" is four bytes. Its signature must differ
  // from that of "ab", which shows that the whole length is signed.
  EXPECT_NE(PlaneClient::sign("ab\0c"sv, bytes), PlaneClient::sign("ab"sv, bytes)) << "signed past the NUL";
}

}  // namespace
