/*
 * Drives plane::Plane directly, without HTTP. PlaneTest builds a plane from an inline fixture in
 * which one account owns tunnel t-1. It supplies a clock that moves only when the test advances
 * it, a counter for fresh texts and a vector that collects log entries. Its helpers sign in by
 * fetching a challenge and posting a signature made from a phrase, and the session they get
 * authorises the account routes. Tests script faults through control() and check that they last
 * for their count or for the next request only. The free tests cover body redaction, the download
 * routes and fixture validation.
 */
#include "plane.hpp"

#include <cctype>
#include <fstream>
#include <future>
#include <sstream>

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "config_lines.hpp"
#include "core/account.hpp"
#include "file_text.hpp"
#include "fixture.hpp"
#include "request_log.hpp"
#include "routes.hpp"

namespace {

using Json = nlohmann::json;

const std::string owner =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
const std::string stranger = "legal winner thank year wave sausage worth useful legal winner thank yellow";

// The account id the client's own code derives from a phrase. signerOf must reach the same id from
// the signature alone.
std::string idOf(const std::string& phrase) { return account::id_from(account::key_from(phrase)->bytes).value(); }

// One fixture tunnel. Its config lines hold no Address or PrivateKey, and the plane adds an
// Address from `addresses`, trying them in list order.
Json ownedTunnel(std::string id, std::vector<std::string> addresses) {
  return {{"issued", {{"id", id}, {"region", "nl"}, {"region_label", "Amsterdam"}, {"term_ends_at", 1900000000}}},
          {"config",
           {"[Interface]", "DNS = 10.64.0.1", "", "[Peer]", "PublicKey = P1d7JrxHkfFFzukp53LMn0hdRQ+8gfO+xU4mg9XBc1Y=",
            "AllowedIPs = 0.0.0.0/0", "Endpoint = nl.example.com:51820"}},
          {"addresses", addresses}};
}

// A complete, well-typed issue request. Tests change or erase one member of it to provoke a 400.
Json issueBody(std::string tunnel = "t-1") {
  return {{"tunnel", tunnel},       {"key", "mGHkDtTTMgnjfCPpc4URbqO3YjD5jSStDC2hIpYA72U="},
          {"by", "hand"},           {"avoid", Json::array()},
          {"private_dns", true},    {"dns", {"ads"}},
          {"allow", Json::array()}, {"block", {"tracker.example"}}};
}

// Sends the JSON through readFixture, so inline fixtures pass the same checks as fixture files.
plane::Fixture fixtureOf(const Json& json) {
  auto read = plane::readFixture(json.dump(), "/nonexistent");
  EXPECT_TRUE(read) << read.error();
  return *read;
}

class PlaneTest : public ::testing::Test {
 protected:
  // now_, made_ and log_ are declared before plane_, so they are built first, and the lambdas
  // reach them through this. fresh yields fresh-1, fresh-2 and so on, one number per challenge or
  // session.
  PlaneTest()
      : plane_(fixtureOf({{"app_version", "2.0.1"},
                          {"accounts",
                           {{idOf(owner), {{"tunnels", {ownedTunnel("t-1", {"10.64.0.2/32", "10.64.0.3/32"})}}}}}}}),
               {.now = [this] { return now_; },
                .fresh = [this] { return "fresh-" + std::to_string(++made_); },
                .log = [this](const Json& entry) { log_.push_back(entry); }}) {}

  // A null body is sent as an empty body with no content type, which the challenge route accepts.
  // A session is sent as a "Bearer " header.
  plane::Reply post(std::string_view path, const Json& body, std::optional<std::string> session = std::nullopt) {
    return plane_.handle({"POST", std::string(path), session ? std::optional("Bearer " + *session) : std::nullopt,
                          body.is_null() ? "" : body.dump(),
                          body.is_null() ? std::nullopt : std::optional<std::string>("application/json")});
  }
  plane::Reply get(std::string_view path, std::optional<std::string> authorization = std::nullopt) {
    return plane_.handle({"GET", std::string(path), std::move(authorization), "", std::nullopt});
  }
  // Each call mints a new challenge and uses up one fresh text.
  std::string challenge() { return Json::parse(post(plane::routes::challenge, nullptr).body).at("challenge"); }
  plane::Reply answer(const std::string& phrase, const std::string& challenge) {
    const auto key = account::key_from(phrase);
    return post(plane::routes::answer,
                {{"challenge", challenge}, {"signature", account::sign_challenge(key->bytes, challenge).value()}});
  }
  // Each sign-in uses two fresh texts: one for the challenge and one for the session.
  std::string signIn(const std::string& phrase) {
    const plane::Reply reply = answer(phrase, challenge());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return Json::parse(reply.body).at("session");
  }
  Json issued(const std::string& session, const Json& body = issueBody()) {
    const plane::Reply reply = post(plane::routes::issue, body, session);
    EXPECT_EQ(reply.status, 200) << reply.body;
    // Parsed without throwing, so a wrong status is reported by the EXPECT above rather than by a
    // parse exception.
    return Json::parse(reply.body, nullptr, false);
  }

  // The clock starts at the epoch and moves only when a test adds to now_.
  std::chrono::steady_clock::time_point now_{};
  int made_ = 0;
  std::vector<Json> log_;
  plane::Plane plane_;
};

// Either phrase can sign in. An account absent from the fixture still gets a session.
TEST_F(PlaneTest, SignInAnswersTheAccountOfTheKeyThatSigned) {
  for (const std::string& phrase : {owner, stranger}) {
    const plane::Reply reply = answer(phrase, challenge());
    ASSERT_EQ(reply.status, 200);
    const Json body = Json::parse(reply.body);
    EXPECT_EQ(body.at("account"), idOf(phrase));
    EXPECT_TRUE(body.at("session").is_string());
  }
}

TEST_F(PlaneTest, ReplayedUnknownOrExpiredChallengesGive401) {
  const std::string used = challenge();
  ASSERT_EQ(answer(owner, used).status, 200);
  EXPECT_EQ(answer(owner, used).status, 401) << "replayed";
  EXPECT_EQ(answer(owner, "never-given").status, 401) << "unknown";

  const std::string late = challenge();
  // Challenges live 60 s by default: a challenge is already expired at exactly 60 s. now_
  // accumulates, and inTime is made after that jump, so it is checked at an age of 59 s.
  now_ += std::chrono::seconds(60);
  EXPECT_EQ(answer(owner, late).status, 401) << "expired at 60 s";
  const std::string inTime = challenge();
  now_ += std::chrono::seconds(59);
  EXPECT_EQ(answer(owner, inTime).status, 200) << "still good at 59 s";

  const std::string expired = challenge();
  // expire_challenges ends every outstanding challenge without moving the clock.
  EXPECT_EQ(plane_.control("expire_challenges"), "ok");
  EXPECT_EQ(answer(owner, expired).status, 401) << "expired by the control channel";
}

TEST_F(PlaneTest, AFailedAnswerStillUsesUpItsChallenge) {
  const std::string once = challenge();
  // All 130 digits are zero, so no key is recovered. The challenge is used up all the same, so the
  // right signature that follows is also refused.
  EXPECT_EQ(post(plane::routes::answer, {{"challenge", once}, {"signature", std::string(130, '0')}}).status, 401);
  EXPECT_EQ(answer(owner, once).status, 401);
}

TEST_F(PlaneTest, AnAnswerWithoutBothTextsIs400) {
  const std::string given = challenge();
  // The bodies are, in order: empty, not an object, no signature, a signature that is not a
  // string, and no challenge.
  for (const Json& body : {Json(nullptr), Json::array(), Json{{"challenge", given}},
                           Json{{"challenge", given}, {"signature", 7}}, Json{{"signature", "00"}}}) {
    EXPECT_EQ(post(plane::routes::answer, body).status, 400) << body.dump();
  }
}

TEST_F(PlaneTest, AccountRoutesNeedALiveBearerSession) {
  const std::string session = signIn(owner);
  // Only the exact "Bearer " scheme followed by a live session is accepted. No header, an unknown
  // session, another scheme, a bare token, a lower-case scheme and an empty token are all refused.
  const std::optional<std::string> refused[] = {std::nullopt, "Bearer nobody",     "Basic " + session,
                                                session,      "bearer " + session, "Bearer "};
  for (const auto& authorization : refused) {
    EXPECT_EQ(get(plane::routes::tunnels, authorization).status, 401) << authorization.value_or("(none)");
    // The issue body is valid and no content type is sent, so the 401 comes from the header check
    // alone.
    const plane::Reply issue = plane_.handle(
        {"POST", std::string(plane::routes::issue), authorization, issueBody().dump(), std::nullopt});
    EXPECT_EQ(issue.status, 401) << authorization.value_or("(none)");
  }
  EXPECT_EQ(get(plane::routes::tunnels, "Bearer " + session).status, 200);
  // void_sessions drops every session, so the one that just worked is now refused.
  EXPECT_EQ(plane_.control("void_sessions"), "ok");
  EXPECT_EQ(get(plane::routes::tunnels, "Bearer " + session).status, 401);
}

TEST_F(PlaneTest, TunnelsAreTheSignersOwnAndNoneForAnUnlistedAccount) {
  const Json mine = Json::parse(get(plane::routes::tunnels, "Bearer " + signIn(owner)).body);
  ASSERT_EQ(mine.at("issued").size(), 1u);
  EXPECT_EQ(mine.at("issued")[0].at("id"), "t-1");
  EXPECT_EQ(mine.at("issued")[0].at("region_label"), "Amsterdam");
  const Json theirs = Json::parse(get(plane::routes::tunnels, "Bearer " + signIn(stranger)).body);
  // An account with no fixture entry gets an empty list rather than 404.
  EXPECT_EQ(theirs, Json({{"issued", Json::array()}}));
}

TEST_F(PlaneTest, AnIssueRequestLackingAMemberOrItsTypeIs400) {
  const std::string session = signIn(owner);
  // Each member is given a wrong type, and the loop then also tries it erased. {1} is an avoid
  // list holding a number, and {true} a dns list holding a boolean.
  const std::pair<const char*, Json> wrong[] = {
      {"tunnel", 1},          {"key", nullptr}, {"by", Json::array()},     {"avoid", "10.0.0.1"}, {"avoid", {1}},
      {"private_dns", "yes"}, {"dns", {true}},  {"allow", Json::object()}, {"block", nullptr},
  };
  for (const auto& [member, value] : wrong) {
    Json body = issueBody();
    body[member] = value;
    EXPECT_EQ(post(plane::routes::issue, body, session).status, 400) << member << " = " << value.dump();
    body.erase(member);
    EXPECT_EQ(post(plane::routes::issue, body, session).status, 400) << member << " missing";
  }
  EXPECT_EQ(
      plane_.handle({"POST", std::string(plane::routes::issue), "Bearer " + session, "{not json", std::nullopt}).status,
      400);
}

TEST_F(PlaneTest, IssuingATunnelTheAccountLacksIs404) {
  // 404 both for a tunnel id the fixture lacks and for t-1 asked for by the stranger, who does not
  // own it.
  EXPECT_EQ(post(plane::routes::issue, issueBody("t-2"), signIn(owner)).status, 404);
  EXPECT_EQ(post(plane::routes::issue, issueBody("t-1"), signIn(stranger)).status, 404);
}

TEST_F(PlaneTest, AnIssuedConfigHasAnInterfaceNoPrivateKeyAndAnAddressOutsideAvoid) {
  const std::string session = signIn(owner);
  const Json first = issued(session);
  const std::string config = first.at("config");
  EXPECT_TRUE(config.starts_with("[Interface]\nAddress = 10.64.0.2/32\n")) << config;
  EXPECT_FALSE(plane::hasKey(config, "PrivateKey"));
  EXPECT_EQ(first.at("app_version"), "2.0.1");
  EXPECT_EQ(first.at("issued").at("id"), "t-1");
  // The record carries the DNS privacy the request sent.
  EXPECT_EQ(first.at("issued").at("private_dns"), true);
  EXPECT_EQ(first.at("issued").at("block"), Json({"tracker.example"}));

  Json body = issueBody();
  body["avoid"] = {"10.64.0.2"};
  EXPECT_NE(issued(session, body).at("config").get<std::string>().find("Address = 10.64.0.3/32"), std::string::npos);
  // With both listed addresses avoided, nothing is left to hand out, and the answer is 409.
  body["avoid"] = {"10.64.0.2/32", "10.64.0.3/24"};
  EXPECT_EQ(post(plane::routes::issue, body, session).status, 409);
}

TEST_F(PlaneTest, TheNextIssuedConfigCanBeDamaged) {
  const std::string session = signIn(owner);
  // Each damage word is paired with a check that the next config shows that damage.
  const struct {
    const char* word;
    std::function<bool(const std::string&)> shows;
  } cases[] = {
      {"hooks", [](const std::string& c) { return plane::hasKey(c, "PostUp") && plane::hasKey(c, "PreDown"); }},
      {"lowercase", [](const std::string& c) { return c.starts_with("[interface]\n"); }},
      {"crlf", [](const std::string& c) { return c.starts_with("[Interface]\r\nAddress = 10.64.0.2/32\r\n"); }},
      {"no_interface",
       [](const std::string& c) {
         return !plane::hasInterfaceHeader(c) && !plane::hasKey(c, "Address") && c.starts_with("[Peer]");
       }},
  };
  for (const auto& each : cases) {
    ASSERT_EQ(plane_.control(std::string("next_config ") + each.word), "ok");
    const std::string config = issued(session).at("config");
    EXPECT_TRUE(each.shows(config)) << each.word << ":\n" << config;
    // Only the next one.
    EXPECT_TRUE(issued(session).at("config").get<std::string>().starts_with("[Interface]\nAddress")) << each.word;
  }
  // An unknown damage word is refused.
  EXPECT_NE(plane_.control("next_config sideways").find("error"), std::string::npos);
}

TEST_F(PlaneTest, ScriptedAnswersApplyToTheNextRequestOnly) {
  const std::string session = signIn(owner);
  // issued_id replaces the id in the next issue reply only, and the one after carries the
  // fixture's t-1 again.
  ASSERT_EQ(plane_.control("issued_id t-other"), "ok");
  EXPECT_EQ(issued(session).at("issued").at("id"), "t-other");
  EXPECT_EQ(issued(session).at("issued").at("id"), "t-1");

  // answer_as renames the account in the next sign-in reply only. The reply after it names the
  // real signer again.
  ASSERT_EQ(plane_.control("answer_as SOMEONEELSE"), "ok");
  EXPECT_EQ(Json::parse(answer(owner, challenge()).body).at("account"), "SOMEONEELSE");
  EXPECT_EQ(Json::parse(answer(owner, challenge()).body).at("account"), idOf(owner));

  // A bare app_version is accepted and yields an empty version.
  for (const auto& [line, version] : {std::pair{"app_version 3.1.4", "3.1.4"}, std::pair{"app_version", ""}}) {
    ASSERT_EQ(plane_.control(line), "ok");
    EXPECT_EQ(issued(session).at("app_version"), version) << line;
  }
}

TEST_F(PlaneTest, ForcedStatusesAndMalformedBodiesRunTheirCountThenStop) {
  // Faults on one path run in queue order: two 503s, then one malformed 200, and then the route's
  // own answer.
  ASSERT_EQ(plane_.control("status /api/auth/challenge 503 2"), "ok");
  ASSERT_EQ(plane_.control("malformed /api/auth/challenge"), "ok");
  EXPECT_EQ(post(plane::routes::challenge, nullptr).status, 503);
  EXPECT_EQ(post(plane::routes::challenge, nullptr).status, 503);
  const plane::Reply malformed = post(plane::routes::challenge, nullptr);
  EXPECT_EQ(malformed.status, 200);
  // The malformed answer keeps status 200, but its body does not parse.
  EXPECT_TRUE(Json::parse(malformed.body, nullptr, false).is_discarded());
  EXPECT_EQ(post(plane::routes::challenge, nullptr).status, 200);

  // A forced 401 carries a body and nothing that asks for another scheme.
  ASSERT_EQ(plane_.control("status /api/tunnels 401"), "ok");
  const plane::Reply forced = get(plane::routes::tunnels, "Bearer " + signIn(owner));
  EXPECT_EQ(forced.status, 401);
  EXPECT_EQ(forced.contentType, "application/json");
}

TEST_F(PlaneTest, HostileAnswersOutgrowEveryReasonableCap) {
  const std::string session = signIn(owner);
  // endless gives a normal first body plus a piece to repeat with no pause. The Reply only
  // describes the stream, and the front end sends it.
  ASSERT_EQ(plane_.control("endless /api/tunnels"), "ok");
  const plane::Reply endless = get(plane::routes::tunnels, "Bearer " + session);
  EXPECT_EQ(endless.status, 200);
  ASSERT_TRUE(endless.endless);
  EXPECT_FALSE(endless.endless->empty());
  EXPECT_EQ(endless.pace.count(), 0);
  EXPECT_FALSE(get(plane::routes::tunnels, "Bearer " + session).endless) << "one answer, then the route again";

  ASSERT_EQ(plane_.control("drip /api/auth/challenge"), "ok");
  const plane::Reply drip = post(plane::routes::challenge, nullptr);
  ASSERT_TRUE(drip.endless);
  // drip sends the same never-ending answer, but with a positive pace between pieces.
  EXPECT_GT(drip.pace.count(), 0);

  // Whole and readable but for its size: the route's own answer, padded.
  ASSERT_EQ(plane_.control("oversize /api/issue"), "ok");
  const plane::Reply oversize = post(plane::routes::issue, issueBody(), session);
  EXPECT_EQ(oversize.status, 200);
  EXPECT_FALSE(oversize.endless);
  // The body must exceed 4 << 20 = 4,194,304 bytes.
  EXPECT_GT(oversize.body.size(), 4u << 20);
  EXPECT_EQ(Json::parse(oversize.body).at("issued").at("id"), "t-1");

  ASSERT_EQ(plane_.control("nested /api/issue 3"), "ok");
  const Json nested = Json::parse(post(plane::routes::issue, issueBody(), session).body);
  // Depth 3 replaces "issued" with three nested arrays, while config and app_version keep their
  // types.
  EXPECT_EQ(nested.at("issued"), Json::parse("[[[]]]"));
  for (const char* member : {"config", "app_version"}) EXPECT_TRUE(nested.at(member).is_string()) << member;
  // Refused lines: no depth, a depth of 0, a depth of 10000001, endless with no path, a path
  // without a leading '/', and drip with a count of 0.
  for (const char* line : {"nested /api/issue", "nested /api/issue 0", "nested /api/issue 10000001", "endless",
                           "oversize x", "drip /x 0"}) {
    EXPECT_TRUE(plane_.control(line).starts_with("error ")) << '"' << line << '"';
  }
}

TEST_F(PlaneTest, ControlLinesThatDoNotReadAreRefused) {
  // Covers missing arguments, a path without '/', statuses 99 and 600, counts of 0 or -1 or
  // followed by an extra word, a non-numeric wait, requests with an argument, and unknown
  // commands.
  for (const char* line :
       {"", "status", "status /api/issue", "status api/issue 500", "status /api/issue 99", "status /api/issue 600",
        "status /api/issue 500 0", "status /api/issue 500 -1", "status /api/issue 500 2 3", "hang", "hang /x 0",
        "malformed x", "answer_as", "issued_id", "wait_requests", "wait_requests many", "requests 3", "reboot"}) {
    EXPECT_TRUE(plane_.control(line).starts_with("error ")) << '"' << line << '"';
  }
}

TEST_F(PlaneTest, AHungRequestIsLoggedOnArrivalAndEndsAtStop) {
  ASSERT_EQ(plane_.control("hang /api/tunnels"), "ok");
  // The request blocks inside handle until stop, so it runs on its own thread.
  auto hung = std::async(std::launch::async, [&] { return get(plane::routes::tunnels); });
  // wait_requests blocks until the request count reaches its argument and replies with the count.
  // That ensures the hung request has arrived before the log is read.
  ASSERT_EQ(plane_.control("wait_requests 1"), "ok 1");
  EXPECT_EQ(plane_.control("requests"), "ok 1");
  ASSERT_EQ(log_.size(), 1u);
  // The entry is logged on arrival with a null status, because no answer exists yet.
  EXPECT_TRUE(log_[0].at("status").is_null());
  // The stop control line acts like stop(): stopAsked holds and the hung request is answered 503.
  EXPECT_EQ(plane_.control("stop"), "ok");
  EXPECT_TRUE(plane_.stopAsked());
  EXPECT_EQ(hung.get().status, 503);
}

TEST_F(PlaneTest, WaitingForRequestsGivesUpWhenStopped) {
  auto waiting = std::async(std::launch::async, [&] { return plane_.control("wait_requests 5"); });
  plane_.stop();
  // stop wakes the waiter, which replies with an error naming how many requests came.
  EXPECT_EQ(waiting.get(), "error only 0 requests came");
}

TEST_F(PlaneTest, TheLogShowsWhatWasSentWithoutSecrets) {
  const std::string session = signIn(owner);
  get(plane::routes::tunnels, "Bearer " + session);
  get("/elsewhere");
  // Four entries: two for sign-in, one for tunnels, and a 404 for the unknown path.
  ASSERT_EQ(log_.size(), 4u);
  const std::pair<std::string, int> seen[] = {{"POST /api/auth/challenge", 200},
                                              {"POST /api/auth/answer", 200},
                                              {"GET /api/tunnels", 200},
                                              {"GET /elsewhere", 404}};
  for (std::size_t i = 0; i < log_.size(); ++i) {
    EXPECT_EQ(log_[i].at("method").get<std::string>() + " " + log_[i].at("path").get<std::string>(), seen[i].first);
    EXPECT_EQ(log_[i].at("status"), seen[i].second);
  }
  EXPECT_EQ(log_[1].at("body").at("signature"), "<redacted>");
  // The challenge is not secret, so it stays readable. It is the first fresh text.
  EXPECT_EQ(log_[1].at("body").at("challenge"), "fresh-1");
  // A request with no body logs a null content type.
  EXPECT_EQ(log_[0].at("content_type"), nullptr);
  EXPECT_EQ(log_[1].at("content_type"), "application/json");
  EXPECT_EQ(log_[2].at("bearer"), true);
  EXPECT_EQ(log_[3].at("bearer"), false);
  // The session travels only in the Authorization header, which is logged as the bearer flag, so
  // its text appears in no entry.
  for (const Json& entry : log_) EXPECT_EQ(entry.dump().find(session), std::string::npos) << entry.dump();
}

// An empty body logs as null. Secret members are redacted at the top level and inside arrays, and
// a redacted object's contents are not kept. Broken JSON and non-JSON are logged by size:
// {"signature":"ab" is 17 bytes and signature=ab is 12. An array is kept as it is.
TEST(PlaneLog, BodiesAreRedactedAtAnyDepthOrKeptAsTheirLength) {
  const struct {
    std::string body;
    Json logged;
  } cases[] = {
      {"", nullptr},
      {R"({"signature":"ab","challenge":"c"})", {{"signature", "<redacted>"}, {"challenge", "c"}}},
      {R"({"a":[{"session":{"deep":1}}],"token":7})", {{"a", {{{"session", "<redacted>"}}}}, {"token", "<redacted>"}}},
      {R"({"signature":"ab")", "<17 bytes>"},
      {"signature=ab", "<12 bytes>"},
      {"[1,2]", {1, 2}},
  };
  for (const auto& each : cases) EXPECT_EQ(plane::loggedBody(each.body), each.logged) << each.body;
}

TEST(PlaneRoutes, DownloadsAreServedFromTheFixturesFiles) {
  const std::filesystem::path folder = BRAMBLECOT_PLANE_FIXTURES;
  plane::Plane plane(fixtureOf({{"downloads", {{"manifest", folder / "demo-manifest.json"}}}}));
  const plane::Reply manifest = plane.handle(
      {"GET", std::string(plane::routes::manifest), std::nullopt, "", std::nullopt});
  EXPECT_EQ(manifest.status, 200);
  EXPECT_EQ(manifest.contentType, "application/json");
  EXPECT_TRUE(Json::parse(manifest.body).contains("sha256"));
  // With no image in the fixture, the image route answers 404. The manifest route takes GET only,
  // so POST gets 405.
  EXPECT_EQ(plane.handle({"GET", std::string(plane::routes::image), std::nullopt, "", std::nullopt}).status, 404);
  EXPECT_EQ(plane.handle({"POST", std::string(plane::routes::manifest), std::nullopt, "", std::nullopt}).status, 405);
}

TEST(PlaneRoutes, OfferedManifestsAndImageFaults) {
  const std::filesystem::path folder = BRAMBLECOT_PLANE_FIXTURES;
  plane::Plane plane(
      fixtureOf({{"downloads", {{"manifest", folder / "demo-manifest.json"}, {"image", folder / "demo-image.dmg"}}}}));
  const auto get = [&](std::string_view path) {
    return plane.handle({"GET", std::string(path), std::nullopt, "", std::nullopt});
  };
  const std::string image = get(plane::routes::image).body;
  ASSERT_FALSE(image.empty());

  // Offer edits need an offer first. `offer` makes the manifest from the served image in place of
  // the fixture's manifest file.
  EXPECT_EQ(plane.control("offer_lacking bytes"), "error no offer yet");
  EXPECT_EQ(plane.control("offer 2.0"), "ok");
  Json manifest = Json::parse(get(plane::routes::manifest).body);
  EXPECT_EQ(manifest["version"], "2.0");
  // bytes and sha256 come from the image actually served, and the digest is 64 lower-case hex
  // digits.
  EXPECT_EQ(manifest["bytes"], image.size());
  const std::string digest = manifest["sha256"];
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);

  // These edits stack on the current offer: an upper-case digest wrapped in white space, the raw
  // value -1 for bytes, and the version left out.
  EXPECT_EQ(plane.control("offer_digest upper"), "ok");
  EXPECT_EQ(plane.control("offer_bytes -1"), "ok");
  EXPECT_EQ(plane.control("offer_lacking version"), "ok");
  manifest = Json::parse(get(plane::routes::manifest).body);
  EXPECT_FALSE(manifest.contains("version"));
  EXPECT_EQ(manifest["bytes"], -1);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(manifest["sha256"], " \t" + upper + "\r\n");

  EXPECT_EQ(plane.control(R"(offer "1\u00002")"), "ok");
  EXPECT_EQ(Json::parse(get(plane::routes::manifest).body)["version"], std::string("1\0"
                                                                                   "2",
                                                                                   3));
  EXPECT_EQ(plane.control("offer_bytes {"), "error the bytes are not JSON");

  // Image faults run in queue order. size appends a newline, digest 2 alters two downloads at the
  // same length, and short drops the last byte. After that, the image is served whole.
  EXPECT_EQ(plane.control("image_fault size"), "ok");
  EXPECT_EQ(plane.control("image_fault digest 2"), "ok");
  EXPECT_EQ(plane.control("image_fault short"), "ok");
  EXPECT_EQ(plane.control("image_fault length"), "error image_fault takes size, short or digest");
  EXPECT_EQ(get(plane::routes::image).body, image + "\n");
  for (int i = 0; i < 2; ++i) {
    const std::string changed = get(plane::routes::image).body;
    EXPECT_EQ(changed.size(), image.size());
    EXPECT_NE(changed, image);
  }
  EXPECT_EQ(get(plane::routes::image).body, image.substr(0, image.size() - 1));
  EXPECT_EQ(get(plane::routes::image).body, image);
}

TEST(PlaneFixture, RefusesWhatItCannotServe) {
  const Json good = ownedTunnel("t-1", {"10.0.0.2/32"});
  // A null value erases the member, and any other value replaces it, so each case breaks one part
  // of a valid tunnel.
  auto with = [&](const char* member, Json value) {
    Json tunnel = good;
    if (value.is_null()) {
      tunnel.erase(member);
    } else {
      tunnel[member] = value;
    }
    return Json{{"accounts", {{"ID", {{"tunnels", {tunnel}}}}}}};
  };
  const struct {
    Json fixture;
    const char* names;
  } cases[] = {
      {Json::array(), "not a JSON object"},
      {{{"app_version", 3}}, "app_version"},
      {{{"downloads", {{"image", 1}}}}, "downloads.image"},
      {{{"accounts", {{"ID", {{"tunnels", "t-1"}}}}}}, "accounts.ID"},
      {with("issued", {{"id", "t-1"}}), "accounts.ID.tunnels[0].issued"},
      {with("config", {"[Peer]"}), "no [Interface]"},
      {with("config", {"[Interface]", "PrivateKey = x"}), "neither PrivateKey nor Address"},
      {with("config", {"[Interface]", "address=10.0.0.9/32"}), "neither PrivateKey nor Address"},
      {with("addresses", Json::array()), "addresses"},
      {with("addresses", nullptr), "needs issued, config and addresses"},
  };
  // Each bad fixture must be refused, with an error that names the offending member or rule.
  for (const auto& each : cases) {
    const auto read = plane::readFixture(each.fixture.dump(), "/");
    ASSERT_FALSE(read) << each.fixture.dump();
    EXPECT_NE(read.error().find(each.names), std::string::npos) << read.error();
  }
}

// The demo account is the id of the demo phrase, owns the purchased tunnel
// of the harness daemon's demo, and its update manifest describes its image.
TEST(PlaneDemoFixture, AgreesWithItsPhraseTheDaemonsDemoAndItsImage) {
  const std::filesystem::path folder = BRAMBLECOT_PLANE_FIXTURES;
  const Json demo = Json::parse(fileText(folder / "demo.json"));
  const auto read = plane::readFixture(demo.dump(), folder);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->accounts.size(), 1u);
  const auto& [id, tunnels] = *read->accounts.begin();
  // The demo fixture keeps its phrase beside the account, and the account id must be the id of
  // that phrase.
  EXPECT_EQ(idOf(demo.at("accounts").at(id).at("phrase")), id);

  // Reads the daemon's demo fixture two folders up. Only its tunnels that carry an issued record
  // are collected.
  const Json daemon = Json::parse(fileText(folder / ".." / ".." / "fixtures" / "demo.json"));
  std::vector<std::string> daemonIds;
  for (const Json& tunnel : daemon.at("tunnels")) {
    if (tunnel.contains("issued")) daemonIds.push_back(tunnel.at("issued").at("id"));
  }
  std::vector<std::string> known, unknown;
  for (const plane::OwnedTunnel& tunnel : tunnels) {
    (std::find(daemonIds.begin(), daemonIds.end(), tunnel.issued.id) == daemonIds.end() ? unknown : known)
        .push_back(tunnel.issued.id);
  }
  // Only t-7f3a2c is shared with the daemon's demo. The demo account's other two tunnels exist
  // only in this fixture.
  EXPECT_EQ(known, std::vector<std::string>{"t-7f3a2c"});
  EXPECT_EQ(unknown.size(), 2u);

  const Json manifest = Json::parse(fileText(*read->manifest));
  const std::string image = fileText(*read->image);
  EXPECT_EQ(manifest.at("bytes"), image.size());
  // Recomputes the image's SHA-256 as lower-case hex, two digits per byte, high nibble first, to
  // compare with the manifest.
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(image.data()), image.size(), digest.data());
  std::string hex;
  for (unsigned char byte : digest) {
    static constexpr char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0F];
  }
  EXPECT_EQ(manifest.at("sha256"), hex);
  // The manifest's version must equal the fixture's app_version.
  EXPECT_EQ(manifest.at("version"), read->appVersion);
}

}  // namespace
