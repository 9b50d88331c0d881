// The control plane over HTTPS against the real test server: verified TLS
// with the run's own CA as the only anchor, statuses handed back as
// answers, nothing at all when no HTTP status came.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "account/plane_http.hpp"
#include "plane_waits.hpp"
#include "testing/plane_process.hpp"
#include "testing/resident.hpp"

namespace {

using namespace std::chrono_literals;

using planetest::Outcome;

Outcome sent(PlaneTransport& http, PlaneRequest request) {
  Outcome outcome;
  http.send(std::move(request), [&](std::optional<PlaneAnswered> answered) {
    outcome.came = true;
    outcome.answered = std::move(answered);
  });
  EXPECT_FALSE(outcome.came) << "answered on a later turn";
  EXPECT_TRUE(planetest::spinUntil([&] { return outcome.came; }));
  return outcome;
}

PlaneRequest post(std::string url, std::optional<std::string> json = std::nullopt) {
  return {"POST", std::move(url), std::nullopt, std::move(json)};
}

class PlaneHttpTest : public ::testing::Test {
 protected:
  void SetUp() override { planetest::ensureApplication(); }
  harness::PlaneProcess plane;
  PlaneEndpoint trusted{plane.origin(), plane.caPath().native()};
};

TEST_F(PlaneHttpTest, ChallengeGoesWithoutHeadersAndComesBackAsItsBody) {
  PlaneHttp http(trusted);
  const Outcome outcome = sent(http, post(plane.origin() + "/api/auth/challenge"));
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.answered->status, 200);
  EXPECT_NE(outcome.answered->body.find("\"challenge\""), std::string::npos);
  const auto log = plane.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["method"], "POST");
  EXPECT_EQ(log[0]["path"], "/api/auth/challenge");
  EXPECT_EQ(log[0]["bearer"], false);
  EXPECT_TRUE(log[0]["content_type"].is_null());
  EXPECT_TRUE(log[0]["body"].is_null());
}

TEST_F(PlaneHttpTest, ErrorStatusesAreAnswersWithTheirBodies) {
  PlaneHttp http(trusted);
  for (const int status : {401, 404, 409, 500}) {
    plane.control("status /api/tunnels " + std::to_string(status));
    SecretText session(8);
    session.text() = "void";
    const Outcome outcome = sent(http, {"GET", plane.origin() + "/api/tunnels", session, std::nullopt});
    ASSERT_TRUE(outcome.answered) << status;
    EXPECT_EQ(outcome.answered->status, status);
    EXPECT_EQ(outcome.answered->body, R"({"error":"forced"})") << status;
  }
  for (const auto& entry : plane.requests()) {
    EXPECT_EQ(entry["bearer"], true);
    EXPECT_TRUE(entry["content_type"].is_null()) << "a GET carries no body";
  }
}

TEST_F(PlaneHttpTest, JsonBodyGoesWithItsContentType) {
  PlaneHttp http(trusted);
  const Outcome outcome = sent(http,
                               post(plane.origin() + "/api/auth/answer", R"({"challenge":"00","signature":"11"})"));
  ASSERT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.answered->status, 401) << "an unknown challenge";
  const auto log = plane.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["content_type"], "application/json");
  EXPECT_EQ(log[0]["body"]["challenge"], "00");
  EXPECT_EQ(log[0]["body"]["signature"], "<redacted>");
}

TEST_F(PlaneHttpTest, NothingComesBackWithoutAnHttpStatus) {
  struct Case {
    const char* name;
    PlaneEndpoint endpoint;
    std::string url;
  };
  harness::PlaneProcess other;  // its CA vouches for nothing of `plane`
  const Case cases[] = {
      {"a certificate from another CA",
       {plane.origin(), other.caPath().native()},
       plane.origin() + "/api/auth/challenge"},
      {"the system's trust store", {plane.origin(), std::nullopt}, plane.origin() + "/api/auth/challenge"},
      {"a trust file that holds no certificate",
       {plane.origin(), "/nonexistent/ca.pem"},
       plane.origin() + "/api/auth/challenge"},
      {"no address", trusted, "https://"},
      {"not an address", trusted, "::not a url::"},
      {"plain http", trusted, "http://127.0.0.1:" + std::to_string(plane.port()) + "/api/auth/challenge"},
  };
  for (const Case& c : cases) {
    PlaneHttp http(c.endpoint);
    const Outcome outcome = sent(http, post(c.url));
    EXPECT_EQ(outcome.answered, std::nullopt) << c.name;
  }
  EXPECT_TRUE(plane.requests().empty()) << "no request passed an unverified handshake";
}

TEST_F(PlaneHttpTest, HungServerTimesOut) {
  plane.control("hang /api/auth/challenge");
  PlaneHttp http(trusted, 3s);
  const Outcome outcome = sent(http, post(plane.origin() + "/api/auth/challenge"));
  EXPECT_EQ(outcome.answered, std::nullopt);
  const auto log = plane.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0]["status"].is_null()) << "still hanging";
}

TEST_F(PlaneHttpTest, HostileAnswersAreCutOffWithoutFillingMemory) {
  struct Case {
    const char* fault;
    std::optional<int> status;  // none: nothing heard
    // The cap, not the deadline, ends the first two: theirs only bounds a
    // run where the cap fails, and leaves room for a loaded machine (the
    // oversize answer comes gzipped and is inflated as it comes). The drip
    // never reaches the cap; only the deadline ends it.
    std::chrono::milliseconds deadline;
  };
  const Case cases[] = {
      {"endless /api/auth/challenge", 200, 10s},
      {"oversize /api/auth/challenge", 200, 15s},
      {"drip /api/auth/challenge", std::nullopt, 2s},
  };
  const auto before = harness::residentBytes();
  ASSERT_TRUE(before);
  for (const Case& c : cases) {
    plane.control(c.fault);
    PlaneHttp http(trusted, PlaneHttp::transferTimeout, c.deadline);
    const Outcome outcome = sent(http, post(plane.origin() + "/api/auth/challenge"));
    ASSERT_EQ(outcome.answered.has_value(), c.status.has_value()) << c.fault;
    if (c.status) {
      EXPECT_EQ(outcome.answered->status, *c.status) << c.fault;
      EXPECT_EQ(outcome.answered->body, "") << c.fault << ": past the cap nothing of it is kept";
    }
  }
  const auto after = harness::residentBytes();
  ASSERT_TRUE(after);
  EXPECT_LT(*after, *before + (64u << 20)) << "memory stays flat";
}

// Each request is asked of the server afresh: nothing answers from a
// cache, and no cookie rides along.
TEST_F(PlaneHttpTest, EveryRequestReachesTheServer) {
  PlaneHttp http(trusted);
  for (int i = 0; i < 3; ++i) {
    const Outcome outcome = sent(http, {"GET", plane.origin() + "/download/Bramblecot-linux.json", {}, {}});
    ASSERT_TRUE(outcome.answered);
  }
  EXPECT_EQ(plane.requests().size(), 3u);
}

}  // namespace

namespace {

struct Logged {
  QtMsgType type;
  std::string category;
  std::string message;
};
std::vector<Logged>* caught = nullptr;

void catchMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (caught) caught->push_back({type, context.category ? context.category : "", message.toStdString()});
}

// Catches the lines written under the plane's category while it lives.
class CaughtLines {
 public:
  CaughtLines() : previous_(qInstallMessageHandler(catchMessage)) { caught = &lines; }
  ~CaughtLines() {
    qInstallMessageHandler(previous_);
    caught = nullptr;
  }
  std::vector<Logged> lines;

 private:
  QtMessageHandler previous_;
};

TEST(PlaneLog, LinesGoAsWarningsUnderThePlaneCategory) {
  std::vector<Logged> lines;
  caught = &lines;
  const QtMessageHandler previous = qInstallMessageHandler(catchMessage);
  planeLogLine("sync purchased tunnels: signing in: the account's key could not be read");
  qInstallMessageHandler(previous);
  caught = nullptr;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].type, QtWarningMsg);
  EXPECT_EQ(lines[0].category, "plane");
  EXPECT_EQ(lines[0].message, "sync purchased tunnels: signing in: the account's key could not be read");
}

}  // namespace

namespace {

using namespace std::chrono_literals;

// A server that answers "HTTP/1.1 200 OK" and then header lines without
// end: as fast as they can go, the header is cut at its size; a byte at a
// time, never silent long enough to time out, at its own deadline, though
// the whole request's is far off. Either way nothing is heard, the words
// say what was wrong, and memory stays flat.
TEST(PlaneHttpHostile, AHeaderWithoutEndIsRefusedWithWords) {
  planetest::ensureApplication();
  struct Case {
    const char* fault;
    std::chrono::milliseconds headDeadline;
    std::string words;
  };
  const Case cases[] = {
      {"endless", httpsHeadDeadline, HttpsClient::headTooLarge(httpsHeadCap)},
      {"drip", 1s, std::string(HttpsClient::headLate)},
  };
  const auto before = harness::residentBytes();
  ASSERT_TRUE(before);
  for (const Case& c : cases) {
    harness::PlaneProcess hostile({.hostileHead = c.fault});
    PlaneHttp http({hostile.origin(), hostile.caPath().native()}, PlaneHttp::transferTimeout, planeDeadline,
                   c.headDeadline);
    CaughtLines caught;
    const std::string url = hostile.origin() + "/api/auth/challenge";
    Outcome outcome;
    http.send(post(url), [&](std::optional<PlaneAnswered> answered) {
      outcome.came = true;
      outcome.answered = std::move(answered);
    });
    // Bounded well below the whole request's deadline, which would end it
    // too, but without these words.
    ASSERT_TRUE(looptest::spinUntil([&] { return outcome.came; }, 30'000)) << c.fault;
    EXPECT_EQ(outcome.answered, std::nullopt) << c.fault;
    ASSERT_EQ(caught.lines.size(), 1u) << c.fault;
    EXPECT_EQ(caught.lines[0].category, "plane");
    EXPECT_EQ(caught.lines[0].message, "POST " + url + ": " + c.words);
    EXPECT_EQ(hostile.requests().size(), 1u) << c.fault;
  }
  const auto after = harness::residentBytes();
  ASSERT_TRUE(after);
  EXPECT_LT(*after, *before + (64u << 20)) << "memory stays flat";
}

}  // namespace
