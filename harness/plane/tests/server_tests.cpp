// The control-plane test server as a process, over real HTTPS: the parts
// that only exist there (TLS, the control socket, the log file, stopping).
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "core/account.hpp"
#include "file_text.hpp"
#include "testing/child_process.hpp"
#include "testing/plane_process.hpp"

namespace {

using Json = nlohmann::json;

// account::key_from turns this phrase into the demo signing key. answered and the control-command
// test derive the key from it, and signIn checks that the server reports the account id derived
// from the same key.
const std::string accountPhrase = "entry cup border assault update trial few virtual lunch blur refuse surface";
// The fixture folder comes from a build-time macro. The server is started from demo.json here, and
// the manifest tests compare responses byte for byte against demo-manifest.json.
const std::filesystem::path fixtures = BRAMBLECOT_PLANE_FIXTURES;

// A client that trusts only the CA made for this server.
std::unique_ptr<httplib::SSLClient> clientOf(const harness::PlaneProcess& plane,
                                             const std::string& host = "127.0.0.1") {
  // The host defaults to 127.0.0.1. Passing "localhost" checks which names the certificate covers,
  // since verification is on and a name mismatch fails the request.
  auto client = std::make_unique<httplib::SSLClient>(host, plane.port());
  // Only the CA the harness made for this server is trusted. AClientWithoutTheCaCannotConnect
  // differs from this client mainly by leaving this line out.
  client->set_ca_cert_path(plane.caPath().c_str());
  client->enable_server_certificate_verification(true);
  client->set_connection_timeout(10);
  // This 20 s read time-out bounds a request the server never answers.
  // AHungRequestEndsWhenTheServerIsStopped waits only half of it.
  client->set_read_timeout(20);
  return client;
}

// Both values are kept after sign-in: the session is sent as a bearer token, and both are searched
// for in the request log to prove neither was written.
struct SignedIn {
  std::string session;
  std::string signature;
};

// Asks for a challenge (an empty POST, as the app sends it: with
// Content-Length: 0), signs it with the demo key and answers it.
std::optional<Json> answered(httplib::SSLClient& client, SignedIn& made) {
  // Posting with no body sends Content-Length: 0, and AnEmptyChallengePostIsAnsweredAtOnce relies
  // on this; a server waiting for a body would leave this call hanging.
  const auto challenge = client.Post("/api/auth/challenge");
  EXPECT_TRUE(challenge) << httplib::to_string(challenge.error());
  // A failed step returns nullopt instead of asserting, so the caller decides whether to go on.
  // The EXPECT above has already recorded the failure.
  if (!challenge || challenge->status != 200) return std::nullopt;
  const std::string text = Json::parse(challenge->body).at("challenge");
  const auto key = account::key_from(accountPhrase);
  // .value() throws if signing fails, so the test ends with an exception instead of sending an
  // empty signature.
  made.signature = account::sign_challenge(key->bytes, text).value();
  const auto answer = client.Post("/api/auth/answer", Json{{"challenge", text}, {"signature", made.signature}}.dump(),
                                  "application/json");
  EXPECT_TRUE(answer && answer->status == 200);
  if (!answer || answer->status != 200) return std::nullopt;
  Json body = Json::parse(answer->body);
  made.session = body.at("session");
  // The whole answer body is returned so callers can check fields besides the session, such as
  // account.
  return body;
}

SignedIn signIn(httplib::SSLClient& client) {
  SignedIn made;
  const auto body = answered(client, made);
  // This is EXPECT, not ASSERT. On failure the test goes on with an empty session, and its later
  // bearer requests show up as failures too.
  EXPECT_TRUE(body && body->at("account") == account::id_from(account::key_from(accountPhrase)->bytes).value());
  return made;
}

httplib::Headers bearer(const std::string& session) { return {{"Authorization", "Bearer " + session}}; }

class PlaneServer : public ::testing::Test {
 protected:
  // Google Test builds a new fixture for each test, so each test gets its own PlaneProcess.
  // Control commands and request logs from one test cannot reach another.
  harness::PlaneProcess plane_{{.fixtureFile = fixtures / "demo.json", .fixtureText = {}, .binary = {}}};
};

TEST_F(PlaneServer, SignsInListsAndIssuesOverVerifiedTls) {
  const auto client = clientOf(plane_);
  const SignedIn in = signIn(*client);
  const auto tunnels = client->Get("/api/tunnels", bearer(in.session));
  ASSERT_TRUE(tunnels);
  EXPECT_EQ(tunnels->status, 200);
  // The demo fixture is expected to list exactly three issued tunnels.
  EXPECT_EQ(Json::parse(tunnels->body).at("issued").size(), 3u);

  const Json body = {{"tunnel", "t-7f3a2c"},   {"key", "mGHkDtTTMgnjfCPpc4URbqO3YjD5jSStDC2hIpYA72U="},
                     {"by", "policy"},         {"avoid", {"10.64.12.9/32"}},
                     {"private_dns", false},   {"dns", Json::array()},
                     {"allow", Json::array()}, {"block", Json::array()}};
  const auto issued = client->Post("/api/issue", bearer(in.session), body.dump(), "application/json");
  ASSERT_TRUE(issued);
  ASSERT_EQ(issued->status, 200) << issued->body;
  const Json answer = Json::parse(issued->body);
  EXPECT_NE(answer.at("config").get<std::string>().find("Address = 10.64.12.10/32"), std::string::npos);
  EXPECT_EQ(answer.at("issued").at("id"), "t-7f3a2c");
  // 1.4.0 is the version given with no override. EveryControlCommandTakesEffect changes it to
  // 9.9.9 through the app_version command.
  EXPECT_EQ(answer.at("app_version"), "1.4.0");
}

TEST_F(PlaneServer, AnEmptyChallengePostIsAnsweredAtOnce) {
  // A new client with no session is used, showing the challenge endpoint needs no bearer token.
  const auto challenge = clientOf(plane_)->Post("/api/auth/challenge");
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->status, 200);
}

TEST_F(PlaneServer, TheCertificateHoldsForLocalhostToo) {
  const auto manifest = clientOf(plane_, "localhost")->Get("/download/Bramblecot-linux.json");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->body, fileText(fixtures / "demo-manifest.json"));
}

TEST_F(PlaneServer, AClientWithoutTheCaCannotConnect) {
  // No CA path is set, so the test CA is not trusted. The expected error is SSLServerVerification,
  // not a connect error, which shows the TCP connection and handshake were reached.
  httplib::SSLClient client("127.0.0.1", plane_.port());
  client.enable_server_certificate_verification(true);
  client.set_connection_timeout(10);
  const auto result = client.Get("/download/Bramblecot-linux.json");
  EXPECT_FALSE(result);
  EXPECT_EQ(result.error(), httplib::Error::SSLServerVerification);
}

TEST_F(PlaneServer, PlainHttpGetsNoAnswer) {
  // This client speaks plain HTTP to the TLS port. Either no response or a non-200 status passes,
  // since the server may drop the connection or send an error.
  httplib::Client client("127.0.0.1", plane_.port());
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  const auto result = client.Get("/download/Bramblecot-linux.json");
  EXPECT_TRUE(!result || result->status != 200);
}

TEST_F(PlaneServer, ARejectedSessionGets401WithoutAskingForAScheme) {
  const auto client = clientOf(plane_);
  const SignedIn in = signIn(*client);
  // An empty reply means void_sessions took effect, so the session signIn just obtained must now
  // be refused.
  ASSERT_EQ(plane_.control("void_sessions"), "");
  const auto refused = client->Get("/api/tunnels", bearer(in.session));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_FALSE(refused->has_header("WWW-Authenticate"));
}

// Each control command, once over the real socket, against what it changes.
TEST_F(PlaneServer, EveryControlCommandTakesEffect) {
  const auto client = clientOf(plane_);
  const SignedIn in = signIn(*client);
  const Json issue = {{"tunnel", "t-41d9e0"},   {"key", "mGHkDtTTMgnjfCPpc4URbqO3YjD5jSStDC2hIpYA72U="},
                      {"by", "hand"},           {"avoid", Json::array()},
                      {"private_dns", false},   {"dns", Json::array()},
                      {"allow", Json::array()}, {"block", Json::array()}};
  // Every call sends the same issue request, so each control command's effect shows in a new
  // reply. A failed reply gives a null Json, on which the .at calls below throw.
  auto issued = [&] {
    const auto reply = client->Post("/api/issue", bearer(in.session), issue.dump(), "application/json");
    EXPECT_TRUE(reply && reply->status == 200);
    return reply ? Json::parse(reply->body) : Json();
  };

  plane_.control("status /api/tunnels 500");
  EXPECT_EQ(client->Get("/api/tunnels", bearer(in.session))->status, 500);
  plane_.control("malformed /api/tunnels");
  // With allow_exceptions false, parse returns a discarded value for invalid JSON instead of
  // throwing.
  EXPECT_TRUE(Json::parse(client->Get("/api/tunnels", bearer(in.session))->body, nullptr, false).is_discarded());
  plane_.control("next_config crlf");
  EXPECT_NE(issued().at("config").get<std::string>().find("\r\n"), std::string::npos);
  plane_.control("issued_id t-somebody-else");
  EXPECT_EQ(issued().at("issued").at("id"), "t-somebody-else");
  plane_.control("app_version 9.9.9");
  EXPECT_EQ(issued().at("app_version"), "9.9.9");

  const auto challenge = client->Post("/api/auth/challenge");
  const std::string text = Json::parse(challenge->body).at("challenge");
  // The challenge is fetched before expiry, and the signature is correct, so the 401 can come only
  // from expire_challenges.
  plane_.control("expire_challenges");
  const auto key = account::key_from(accountPhrase);
  const Json late = {{"challenge", text}, {"signature", account::sign_challenge(key->bytes, text).value()}};
  EXPECT_EQ(client->Post("/api/auth/answer", late.dump(), "application/json")->status, 401);

  plane_.control("answer_as 00000000000000000000000000000000");
  SignedIn other;
  // answered signs in again with the demo key. value_or and value("account", "") turn a failed
  // sign-in into a plain mismatch instead of an exception.
  EXPECT_EQ(answered(*client, other).value_or(Json()).value("account", ""), "00000000000000000000000000000000");

  // The harness's count of logged requests must match the server's own "requests" count, and
  // waiting for that same count must return it.
  const std::size_t seen = plane_.requests().size();
  EXPECT_EQ(plane_.control("requests"), std::to_string(seen));
  EXPECT_EQ(plane_.control("wait_requests " + std::to_string(seen)), std::to_string(seen));
}

TEST_F(PlaneServer, ItsControlSocketAndLogAreTheOwnersAlone) {
  // Masking with 0777 drops the file-type bits, so 0600 means owner read and write with no group
  // or other access.
  for (const auto& path : {plane_.controlPath(), plane_.directory() / "requests.log"}) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
  }
}

// The client's own read time-out (20 s) would end a request the stop left
// hanging too, so the wait is half of it: a stop ends the request in a
// moment, and only one that leaves it to the client waits that long.
TEST_F(PlaneServer, AHungRequestEndsWhenTheServerIsStopped) {
  plane_.control("hang /api/auth/challenge");
  // The hung POST runs on another thread, so this thread can still send control commands.
  auto hung = std::async(std::launch::async,
                         [client = clientOf(plane_)] { return client->Post("/api/auth/challenge"); });
  // Waiting until the server has seen one request ensures stop hits the request while it is in
  // flight, not before it arrives.
  EXPECT_EQ(plane_.control("wait_requests 1"), "1");
  EXPECT_EQ(plane_.control("stop"), "");
  ASSERT_EQ(hung.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto result = hung.get();
  // Either the connection drops or the server answers 503; both count as the stop ending the
  // request.
  EXPECT_TRUE(!result || result->status == 503);
  // The hung request stays in the log, with a null status.
  EXPECT_TRUE(plane_.requests().at(0).at("status").is_null());
}

TEST_F(PlaneServer, AnEndlessAnswerStreamsUntilTheClientGoesAndEndsAtStop) {
  plane_.control("endless /download/Bramblecot-linux.json 2");
  std::size_t received = 0;
  // The receiver returns false once 16 MiB (16u << 20 = 16,777,216 bytes) have arrived, which
  // cancels the download, so cut holds an error.
  const auto cut = clientOf(plane_)->Get("/download/Bramblecot-linux.json", [&](const char*, std::size_t size) {
    received += size;
    return received < (16u << 20);
  });
  EXPECT_FALSE(cut) << "the client cut it short";
  EXPECT_GE(received, 16u << 20);

  // This receiver never cancels, so only the stop can end the second stream.
  auto streaming = std::async(std::launch::async, [client = clientOf(plane_)] {
    return client->Get("/download/Bramblecot-linux.json", [](const char*, std::size_t) { return true; });
  });
  // The first, cancelled stream is logged too, so a count of 2 means the second stream has reached
  // the server.
  EXPECT_EQ(plane_.control("wait_requests 2"), "2");
  EXPECT_EQ(plane_.control("stop"), "");
  ASSERT_EQ(streaming.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the stream ends at stop";
}

TEST_F(PlaneServer, TheLogShowsRequestsInOrderAndNeverASessionOrSignature) {
  const auto client = clientOf(plane_);
  const SignedIn in = signIn(*client);
  client->Get("/api/tunnels", bearer(in.session));
  client->Get("/api/tunnels");
  const auto log = plane_.requests();
  // The four requests are the challenge and answer from signIn, then /api/tunnels with a bearer
  // token and again without one.
  ASSERT_EQ(log.size(), 4u);
  const char* paths[] = {"/api/auth/challenge", "/api/auth/answer", "/api/tunnels", "/api/tunnels"};
  for (std::size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].at("path"), paths[i]);
  EXPECT_EQ(log[2].at("bearer"), true);
  EXPECT_EQ(log[3].at("bearer"), false);
  EXPECT_EQ(log[3].at("status"), 401);
  // The challenge POST has no body, so no content type is logged for it.
  EXPECT_EQ(log[0].at("content_type"), nullptr);
  EXPECT_EQ(log[1].at("content_type"), "application/json");
  const std::string text = fileText(plane_.directory() / "requests.log");
  EXPECT_EQ(text.find(in.session), std::string::npos);
  EXPECT_EQ(text.find(in.signature), std::string::npos);
  // Checking the first 64 characters also catches a log that holds only part of the signature.
  EXPECT_EQ(text.find(in.signature.substr(0, 64)), std::string::npos);
}

// What the demo prints for a person to try: curl with the CA reaches the
// server, and curl without it refuses the connection.
TEST_F(PlaneServer, CurlReachesItWithTheCaAndOnlyWithIt) {
  const std::string url = plane_.origin() + "/download/Bramblecot-linux.json";
  const std::filesystem::path out = plane_.directory() / "curl-out";
  // --fail makes curl exit nonzero on an HTTP error status, so 0 requires both TLS verification
  // against the CA and a successful response.
  EXPECT_EQ(harness::runToEnd({"/usr/bin/curl", "--silent", "--show-error", "--fail", "--cacert",
                               plane_.caPath().native(), "--output", out.native(), url}),
            0);
  EXPECT_EQ(fileText(out), fileText(fixtures / "demo-manifest.json"));
  // 60: the peer's certificate cannot be authenticated with known CAs.
  EXPECT_EQ(harness::runToEnd({"/usr/bin/curl", "--silent", "--output", "/dev/null", url}), 60);
}

// Running with no TLS option, with only --port 0, or with --plain must all end with exit status 2.
TEST(PlaneProgram, RefusesToServeWithoutTls) {
  const std::string binary = harness::planeBinary().native();
  EXPECT_EQ(harness::runToEnd({binary}), 2);
  EXPECT_EQ(harness::runToEnd({binary, "--port", "0"}), 2);
  EXPECT_EQ(harness::runToEnd({binary, "--plain"}), 2);
}

TEST(PlaneProgram, ATlsFolderWithoutCertificatesIsRefused) {
  // A --tls folder that does not exist gives exit status 1, which differs from the 2 given when
  // TLS options are missing.
  EXPECT_EQ(harness::runToEnd({harness::planeBinary().native(), "--tls", "/nonexistent-bramblecot-tls"}), 1);
}

}  // namespace
