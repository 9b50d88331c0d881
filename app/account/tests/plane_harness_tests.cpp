// Purchased tunnels end to end: the real model against the harness daemon
// (through the Daemon model) and the control-plane test server (over
// verified TLS), with the model's time on a fake clock. Each case reads what
// the server logged and what the daemon was asked and keeps.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <QCoreApplication>
#include <QMetaObject>

#include "account/plane_http.hpp"
#include "core/account.hpp"
#include "memory_store.hpp"
#include "account/plane.hpp"
#include "link/daemon.hpp"
#include "support.hpp"
#include "testing/harness_process.hpp"
#include "testing/plane_process.hpp"
#include "visual/testing/event_loop_waits.hpp"

namespace {

using Json = nlohmann::json;

// Two fixed phrases give the two test accounts; which one becomes `first` is decided by comparing
// their ids in the constructor.
constexpr const char* demoPhrase = "entry cup border assault update trial few virtual lunch blur refuse surface";
constexpr const char* otherPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

using looptest::spinUntil;

// Five passes of the event loop let the jobs queued after a fetch finishes run; it is a fixed
// count, not a wait on any condition.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Queues the job on the application object with a queued connection, so it runs on a later loop
// turn and never inside its caller; the models and the authority all post through this.
void post(seams::Job job) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
}

struct Account {
  std::string id;
  account::Key key;
};

// Derives the key from the phrase and the id from the key's bytes.
Account accountOf(const char* phrase) {
  std::optional<account::Key> key = account::key_from(phrase);
  EXPECT_TRUE(key);
  std::optional<std::string> id = account::id_from(key->bytes);
  EXPECT_TRUE(id);
  return {*id, *key};
}

// The issued record shared by the server's fixture and the daemon's tunnels; only the id varies
// between tunnels.
Json issuedRecord(const std::string& id) {
  return {{"id", id}, {"region", "nl"}, {"region_label", "Amsterdam"}, {"term_ends_at", 1798761600}};
}

// The server's entry for one tunnel: its record, config lines with no PrivateKey or Address line,
// and the addresses it may hand out. The installed config is later checked for both missing lines.
Json planeTunnel(const std::string& id, std::vector<std::string> addresses) {
  return {{"issued", issuedRecord(id)},
          {"config",
           {"[Interface]", "DNS = 10.64.0.1", "", "[Peer]", "PublicKey = P1d7JrxHkfFFzukp53LMn0hdRQ+8gfO+xU4mg9XBc1Y=",
            "AllowedIPs = 0.0.0.0/0", "Endpoint = nl-ams-1.example.com:51820"}},
          {"addresses", addresses}};
}

// The public key of a WireGuard private key, both in standard base64.
std::string publicOf(const std::string& privateBase64) {
  // 33 bytes because EVP_DecodeBlock does not strip padding: a 44-character base64 key with one
  // '=' decodes to 33 bytes, of which only the first 32 are the key.
  std::array<unsigned char, 33> raw{};
  const int decoded = EVP_DecodeBlock(raw.data(), reinterpret_cast<const unsigned char*>(privateBase64.data()),
                                      static_cast<int>(privateBase64.size()));
  // Any other length is not a 44-character key; the empty result can never equal a key that was
  // sent.
  if (decoded != 33) return {};
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, raw.data(), 32);
  std::array<unsigned char, 32> point{};
  std::size_t size = point.size();
  const bool ok = key && EVP_PKEY_get_raw_public_key(key, point.data(), &size) > 0;
  // Freed before the result is checked, so neither path leaks; freeing a null key does nothing.
  EVP_PKEY_free(key);
  if (!ok) return {};
  // EVP_EncodeBlock writes 44 characters for 32 bytes plus a terminating NUL, hence 45; the resize
  // to its returned count drops the NUL.
  std::string out(45, '\0');
  out.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), point.data(), 32)));
  return out;
}

// Grants every check on the next turn, counting them.
class GrantingAuthority final : public PresenceAuthority {
 public:
  // Answers on a later turn through `post`, so the caller never sees its answer arrive
  // synchronously.
  void probe(std::function<void(Probe)> done) override {
    post([done = std::move(done)] { done(true); });
  }
  // Counts each check and keeps its reason. The verdict is captured when the check is asked, so
  // setting `verdict` afterwards only affects later checks.
  void evaluate(const std::shared_ptr<Presence::Context>&, const std::string& reason,
                std::function<void(Checked)> done) override {
    ++evaluations;
    reasons.push_back(reason);
    post([done = std::move(done), verdict = verdict] { done({verdict, {}}); });
  }
  void cancel(const std::shared_ptr<Presence::Context>&) override {}
  Verdict verdict = Verdict::granted;
  int evaluations = 0;
  std::vector<std::string> reasons;
};

// The daemon, the server, the models between them and the fake clock.
class PlaneWorld : public ::testing::Test {
 public:
  // One application per process, created only if none exists. argc and argv are static because the
  // application keeps referring to them for its whole life.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "shell-plane-tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  // `first` and `second` are the two accounts in the keeper's order.
  PlaneWorld() {
    // The id string comparison picks `first` and `second`, so `start`'s `firstOwns` always goes to
    // the account with the smaller id.
    const Account demo = accountOf(demoPhrase);
    const Account other = accountOf(otherPhrase);
    first = demo.id < other.id ? demo : other;
    second = demo.id < other.id ? other : demo;
  }

  // Starts the server with what each account owns, the daemon with its
  // tunnels, and keeps `held` accounts.
  void start(Json firstOwns, Json secondOwns, Json daemonTunnels, std::vector<Account> held) {
    // The server fixture: the version it reports and each account's tunnels, passed as text rather
    // than a file.
    Json fixture = {{"app_version", "1.4.0"},
                    {"accounts", {{first.id, {{"tunnels", firstOwns}}}, {second.id, {{"tunnels", secondOwns}}}}}};
    plane = std::make_unique<harness::PlaneProcess>(
        harness::PlaneProcessOptions{.fixtureFile = {}, .fixtureText = fixture.dump()});
    daemon = std::make_unique<harness::HarnessProcess>(Json{{"tunnels", daemonTunnels}}.dump());
    // The transport trusts only this server's own CA file, so the TLS in these tests is verified.
    http = std::make_unique<PlaneHttp>(PlaneEndpoint{plane->origin(), plane->caPath().native()});
    // The Daemon model runs on `daemonClock`, a timeline separate from the Plane's `clock`, so
    // advancing holds never moves the daemon's timers.
    model = std::make_unique<Daemon>(
        post, daemonClock, std::make_unique<Link>(post, daemon->socketPath().native()),
        std::make_unique<WiFi>(std::make_unique<linktest::FakeWiFi>(wifi), daemonClock, post));
    keys = std::make_unique<Keys>(
        nullptr, std::make_unique<MemoryStore>(shelf), post, [](std::string_view) {},
        PresenceParts{authority, &presenceWaits, {}, {}});
    // Accounts must be known before any is kept.
    ASSERT_TRUE(spinUntil([&] { return keys->accountsKnown(); }));
    for (const Account& account : held) {
      bool kept = false;
      keys->keepAccount(account.id, account.key.bytes, [&](KeychainStatus) { kept = true; });
      ASSERT_TRUE(spinUntil([&] { return kept; }));
    }
    // Every held account must be visible before the Plane is built, since fetches and syncs try
    // the accounts.
    ASSERT_TRUE(spinUntil([&] { return keys->accounts().size() == held.size(); }));
    model->start();
    // The first daemon state is awaited so the Plane starts against a connected daemon.
    ASSERT_TRUE(spinUntil([&] { return model->state().has_value(); }));
    PlaneParts parts;
    parts.daemon = model.get();
    parts.transport = http.get();
    parts.origin = plane->origin();
    // Error lines are collected with their trailing newline and log lines without one, as the
    // assertions below expect.
    parts.errors = [this](std::string_view line) { errors.emplace_back(line); };
    parts.log = [this](std::string_view line) { logged.emplace_back(line); };
    // Built last, on `clock`, which drives its holds and how long a sync outcome stays shown.
    model_ = std::make_unique<Plane>(*keys, defaults, clock, std::move(parts));
  }

  Plane& purchased() { return *model_; }

  // Runs the event loop until `done` holds, letting each presence prompt's
  // slot wait pass as soon as it is set: no prompt view attaches here, so
  // the waits only delay the check.
  bool spinUntil(const std::function<bool()>& done) {
    // Nothing else advances `presenceWaits`, so each poll drains its pending waits; otherwise a
    // presence check would stall and the spin would time out.
    return looptest::spinUntil([&] {
      while (presenceWaits.runNext()) {
      }
      return done();
    });
  }

  // A purchased tunnel awaiting its config, as the daemon reports it.
  static Proto::TunnelState awaiting(const std::string& name, const std::string& id, bool policyUp = false) {
    // `policyUp` decides the errand's "by" field: true gives "policy" in the first test, and the
    // default false gives "hand" later.
    Proto::TunnelState tunnel;
    tunnel.name = name;
    tunnel.reason = Proto::Reason::awaitingConfig;
    tunnel.policyUp = policyUp;
    tunnel.issued = Proto::Issued{};
    tunnel.issued->id = id;
    return tunnel;
  }

  // Answers the tunnels once and waits until no fetch is in flight.
  void answerAndWait(const std::vector<Proto::TunnelState>& tunnels) {
    // Handing the daemon's tunnels to the Plane is what starts the fetches.
    purchased().answer(tunnels);
    // Polls until no tunnel with a record is still being asked about; tunnels without a record are
    // skipped.
    ASSERT_TRUE(spinUntil([&] {
      for (const auto& tunnel : tunnels)
        if (tunnel.issued && purchased().asking(tunnel.issued->id)) return false;
      return true;
    }));
    settle();
  }

  std::vector<Json> issueRequests() const {
    std::vector<Json> out;
    for (const Json& entry : plane->requests())
      if (entry["path"] == "/api/issue") out.push_back(entry);
    return out;
  }

  std::vector<Json> daemonRequests(const std::string& command) const {
    std::vector<Json> out;
    for (const std::string& line : daemon->requestLines()) {
      // Parsed without exceptions; a line that fails to parse is not an object and is skipped.
      Json request = Json::parse(line, nullptr, false);
      if (request.is_object() && request.value("command", "") == command) out.push_back(std::move(request));
    }
    return out;
  }

  std::optional<std::string> installedConfig(const std::string& name) {
    bool read = false;
    std::optional<std::string> text;
    // A refused read leaves the result unset, so callers get nullopt.
    model->config(name, false, [&](std::expected<std::string, Daemon::Refused> answer) {
      if (answer) text = *answer;
      read = true;
    });
    EXPECT_TRUE(spinUntil([&] { return read; }));
    return text;
  }

  // Seconds left on the tunnel's hold by the Plane's clock, or -1 when none. Right after an
  // install it equals `installedHold`.
  double heldFor(const std::string& id) {
    const auto until = purchased().heldUntil(id);
    if (!until) return -1;
    return seams::Seconds(*until - clock.wall()).count();
  }

  Account first;
  Account second;
  std::unique_ptr<harness::PlaneProcess> plane;
  std::unique_ptr<harness::HarnessProcess> daemon;
  std::unique_ptr<PlaneHttp> http;
  // The daemon model's own clock, left alone by every test.
  seams::SteppedTimeline daemonClock{0, linktest::wallStart};
  std::shared_ptr<linktest::FakeWiFi::Shared> wifi = std::make_shared<linktest::FakeWiFi::Shared>();
  std::unique_ptr<Daemon> model;
  // Backs the key store that the Keys model keeps accounts in.
  std::shared_ptr<MemoryShelf> shelf = std::make_shared<MemoryShelf>();
  std::shared_ptr<GrantingAuthority> authority = std::make_shared<GrantingAuthority>();
  // The presence prompts' clock and slot waits.
  seams::SteppedTimeline presenceWaits{0, linktest::wallStart};
  std::unique_ptr<Keys> keys;
  MemoryDefaults defaults;
  seams::SteppedTimeline clock{0, linktest::wallStart};
  std::vector<std::string> errors;
  std::vector<std::string> logged;

 private:
  // Reached only through `purchased()`.
  std::unique_ptr<Plane> model_;
};

// The daemon's one tunnel, wg0, awaiting its config for t-one.
const Json awaitingOne = Json::array({{{"name", "wg0"}, {"awaiting_config", true}, {"issued", issuedRecord("t-one")}}});

TEST_F(PlaneWorld, IssuedConfigIsInstalledWithTheKeyWhosePublicHalfWasSent) {
  start(Json::array({planeTunnel("t-one", {"10.70.0.1/32"})}), Json::array(), awaitingOne, {first});
  const PrivacyState privacy{false, {"ads"}, {"ok.example"}, {"bad.example"}};
  // Kept under "T-ONE" yet sent in t-one's request, so the privacy lookup ignores case.
  purchased().keepPrivacy("T-ONE", privacy);
  // The server now reports 2.0.0, which the Plane takes up as `newest` from the issue answer.
  plane->control("app_version 2.0.0");

  answerAndWait({awaiting("wg0", "t-one", true)});
  const auto issued = issueRequests();
  ASSERT_EQ(issued.size(), 1u);
  EXPECT_EQ(issued[0]["status"], 200);
  const Json& body = issued[0]["body"];
  // The whole body is compared with "key" copied from itself, so only the key's value is left open
  // here; it is checked against the installed config below.
  EXPECT_EQ(body, (Json{{"tunnel", "t-one"},
                        {"key", body["key"]},
                        {"by", "policy"},
                        {"avoid", Json::array()},
                        {"private_dns", false},
                        {"dns", {"ads"}},
                        {"allow", {"ok.example"}},
                        {"block", {"bad.example"}}}));

  const auto config = installedConfig("wg0");
  ASSERT_TRUE(config);
  const std::size_t at = config->find("PrivateKey = ");
  ASSERT_NE(at, std::string::npos) << *config;
  // 13 is the length of "PrivateKey = "; the key runs from there to the line end.
  const std::string privateKey = config->substr(at + 13, config->find('\n', at) - at - 13);
  EXPECT_EQ(publicOf(privateKey), body["key"].get<std::string>())
      << "the key sent is the public half of the one installed";
  EXPECT_NE(config->find("Address = 10.70.0.1/32"), std::string::npos);

  EXPECT_EQ(purchased().newest, "2.0.0");
  EXPECT_EQ(purchased().owner("t-one"), first.id);
  EXPECT_DOUBLE_EQ(heldFor("t-one"), Plane::installedHold);
  EXPECT_TRUE(errors.empty());

  // Held: nothing goes out before the hold's end, then one more errand.
  clock.advance(Plane::installedHold - 1);
  answerAndWait({awaiting("wg0", "t-one")});
  EXPECT_EQ(issueRequests().size(), 1u);
  // An empty version from the server must leave `newest` at 2.0.0.
  plane->control("app_version");
  clock.advance(1);
  answerAndWait({awaiting("wg0", "t-one")});
  ASSERT_EQ(issueRequests().size(), 2u);
  // The second errand's daemon state had `policyUp` false, so it goes as "hand".
  EXPECT_EQ(issueRequests()[1]["body"]["by"], "hand");
  EXPECT_EQ(purchased().newest, "2.0.0") << "an empty app_version leaves it";
}

// What the server sends is installed keyed, whatever its line ends or its
// header's case; hook lines never reach the daemon.
TEST_F(PlaneWorld, ConfigsAreKeyedAndStrippedOfHooksBeforeInstalling) {
  start(Json::array({planeTunnel("t-one", {"10.70.0.1/32"})}), Json::array(), awaitingOne, {first});
  struct Case {
    const char* nextConfig;
    bool hooks;
  };
  // Three server configs in turn: one with hook lines, one with CRLF line ends, one with a
  // lowercase header.
  for (const Case c : {Case{"hooks", true}, Case{"crlf", false}, Case{"lowercase", false}}) {
    errors.clear();
    // Each round first runs out the hold left by the previous round's install, so the tunnel is
    // fetched again.
    clock.advance(Plane::installedHold);
    plane->control(std::string("next_config ") + c.nextConfig);
    answerAndWait({awaiting("wg0", "t-one")});
    const auto config = installedConfig("wg0");
    ASSERT_TRUE(config) << c.nextConfig;
    EXPECT_NE(config->find("PrivateKey = "), std::string::npos) << c.nextConfig << ":\n" << *config;
    EXPECT_EQ(config->find("PostUp"), std::string::npos) << c.nextConfig;
    EXPECT_EQ(config->find("PreDown"), std::string::npos) << c.nextConfig;
    EXPECT_DOUBLE_EQ(heldFor("t-one"), Plane::installedHold) << c.nextConfig;
    // Only the hook case may report an error line.
    if (c.hooks)
      EXPECT_EQ(errors,
                std::vector<std::string>{"bramblecot: hook lines were left out of a purchased config: t-one\n"});
    else EXPECT_TRUE(errors.empty()) << c.nextConfig;
  }
}

TEST_F(PlaneWorld, ThreeClashesAvoidMoreEachTimeThenBackOff) {
  start(Json::array({planeTunnel("t-one", {"10.70.0.1/32", "10.70.0.2/32", "10.70.0.3/32", "10.70.0.4/32"})}),
        Json::array(), awaitingOne, {first});
  daemon->control(R"(clashes [{"range":"10.70.0.0/24","against":"wg9","kind":"range_shared"}])");
  answerAndWait({awaiting("wg0", "t-one")});
  const auto issued = issueRequests();
  // Three attempts in one fetch, each avoid list growing by the address just tried: [], then [.1],
  // then [.1, .2].
  ASSERT_EQ(issued.size(), 3u);
  EXPECT_EQ(issued[0]["body"]["avoid"], Json::array());
  EXPECT_EQ(issued[1]["body"]["avoid"], Json({"10.70.0.1"}));
  EXPECT_EQ(issued[2]["body"]["avoid"], Json({"10.70.0.1", "10.70.0.2"}));
  EXPECT_NE(issued[0]["body"]["key"], issued[1]["body"]["key"]) << "a fresh key for each attempt";
  // Each attempt was installed before its clash was found.
  EXPECT_EQ(daemonRequests("install_issued").size(), 3u);
  EXPECT_DOUBLE_EQ(heldFor("t-one"), Plane::firstStep);

  // Failures in a row wait longer.
  clock.advance(Plane::firstStep);
  // A second failure in a row doubles the wait: 2 × firstStep.
  answerAndWait({awaiting("wg0", "t-one")});
  EXPECT_DOUBLE_EQ(heldFor("t-one"), 2 * Plane::firstStep);
}

TEST_F(PlaneWorld, RefusedInstallIsNamedAndBacksOff) {
  start(Json::array({planeTunnel("t-one", {"10.70.0.1/32"})}), Json::array(), awaitingOne, {first});
  // The daemon refuses one install with "not today"; that reason is carried into the error line.
  daemon->control("fault refuse 1 install_issued not today");
  answerAndWait({awaiting("wg0", "t-one")});
  EXPECT_EQ(errors, std::vector<std::string>{"bramblecot: a purchased config was refused: not today\n"});
  EXPECT_DOUBLE_EQ(heldFor("t-one"), Plane::firstStep);
}

TEST_F(PlaneWorld, AnIssueAnswerNestedWithoutEndIsRefusedAndHeld) {
  start(Json::array({planeTunnel("t-one", {"10.70.0.1/32"})}), Json::array(), awaitingOne, {first});
  // The server nests the issue answer 200000 levels deep without closing it. It is logged as
  // unreadable, never installed, and held for the first step.
  plane->control("nested /api/issue 200000");
  answerAndWait({awaiting("wg0", "t-one")});
  EXPECT_EQ(logged, std::vector<std::string>{"raise a purchased tunnel: the answer could not be read"});
  EXPECT_TRUE(daemonRequests("install_issued").empty());
  EXPECT_DOUBLE_EQ(heldFor("t-one"), Plane::firstStep);
}

TEST_F(PlaneWorld, NotFoundMovesToTheNextAccountWhichBecomesTheOwner) {
  const Json awaitingTwo = Json::array(
      {{{"name", "wg0"}, {"awaiting_config", true}, {"issued", issuedRecord("t-two")}}});
  start(Json::array(), Json::array({planeTunnel("t-two", {"10.71.0.1/32", "10.71.0.2/32", "10.71.0.3/32"})}),
        awaitingTwo, {first, second});
  daemon->control(R"(clashes [{"range":"10.71.0.0/24","against":"wg9","kind":"range_shared"}])");
  plane->control("status /api/issue 404");
  // A 404, then the second account: a clash, so `avoid` fills there only.
  answerAndWait({awaiting("wg0", "t-two")});
  auto issued = issueRequests();
  ASSERT_EQ(issued.size(), 4u);
  EXPECT_EQ(issued[0]["status"], 404);
  EXPECT_EQ(issued[1]["status"], 200);
  EXPECT_EQ(issued[1]["body"]["avoid"], Json::array());
  EXPECT_EQ(purchased().owner("t-two"), second.id);

  // With the clash gone and 60 s passed, exactly one more request goes out; it succeeds, so the
  // owner was asked before the account that answered 404.
  daemon->control("clashes []");
  clock.advance(60);
  answerAndWait({awaiting("wg0", "t-two")});
  issued = issueRequests();
  ASSERT_EQ(issued.size(), 5u) << "the owner is tried first";
  EXPECT_EQ(issued[4]["status"], 200);
  EXPECT_DOUBLE_EQ(heldFor("t-two"), Plane::installedHold);
}

TEST_F(PlaneWorld, LongHoldsAfterConflictAndWhenNoAccountHasTheTunnel) {
  start(Json::array({planeTunnel("t-one", {"10.70.0.1/32"})}), Json::array(), awaitingOne, {first, second});
  struct Case {
    const char* name;
    const char* fault;
    std::size_t requests;
  };
  const Case cases[] = {
      {"a conflict", "status /api/issue 409", 1},
      {"a 404 from every account", "status /api/issue 404 2", 2},
  };
  for (const Case& c : cases) {
    // Each round first runs out the previous round's long hold.
    clock.advance(Plane::longHold);
    const std::size_t before = issueRequests().size();
    plane->control(c.fault);
    answerAndWait({awaiting("wg0", "t-one")});
    // A conflict stops after one request without trying the other account; the 404 case asks both.
    EXPECT_EQ(issueRequests().size() - before, c.requests) << c.name;
    EXPECT_DOUBLE_EQ(heldFor("t-one"), Plane::longHold) << c.name;
    clock.advance(Plane::longHold - 1);
    answerAndWait({awaiting("wg0", "t-one")});
    EXPECT_EQ(issueRequests().size() - before, c.requests) << c.name << ": nothing before 600 s";
    clock.advance(1);
  }
  // And after the hold, a failure waits the first step.
  plane->control("status /api/issue 500");
  answerAndWait({awaiting("wg0", "t-one")});
  EXPECT_DOUBLE_EQ(heldFor("t-one"), Plane::firstStep);
}

TEST_F(PlaneWorld, OnlyAwaitingTunnelsWithARecordAreFetched) {
  start(Json::array({planeTunnel("t-one", {"10.70.0.1/32"})}), Json::array(), awaitingOne, {first});
  Proto::TunnelState up = awaiting("wg0", "t-one");
  // A tunnel that is up, and one without a record, are both skipped; the server hears nothing, not
  // even a sign-in.
  up.reason = Proto::Reason::auto_;
  Proto::TunnelState bare = awaiting("wg1", "t-one");
  bare.issued.reset();
  answerAndWait({up, bare});
  EXPECT_TRUE(plane->requests().empty());
}

TEST_F(PlaneWorld, TwoAwaitingTunnelsWithoutSessionCostOnePresencePrompt) {
  const Json daemonTunnels = Json::array(
      {{{"name", "wg0"}, {"awaiting_config", true}, {"issued", issuedRecord("t-one")}},
       {{"name", "wg1"}, {"awaiting_config", true}, {"issued", issuedRecord("t-two")}}});
  start(Json::array({planeTunnel("t-one", {"10.70.0.1/32"}), planeTunnel("t-two", {"10.72.0.1/32"})}), Json::array(),
        daemonTunnels, {first});
  // Two fetches share one presence check, asked for with the reason `Plane::issuing`.
  answerAndWait({awaiting("wg0", "t-one"), awaiting("wg1", "t-two")});
  EXPECT_EQ(authority->evaluations, 1);
  EXPECT_EQ(authority->reasons, std::vector<std::string>{Plane::issuing});
  EXPECT_EQ(daemonRequests("install_issued").size(), 2u);
}

// A sync asks every account, keeps each record, counts those the daemon
// did not know and that it took, and shows its outcome on the fake clock.
TEST_F(PlaneWorld, SyncCountsOnlyNewRecordsTheDaemonTook) {
  // `first` owns T-ONE (the daemon's known t-one in upper case), t-three and t-four; `second` owns
  // t-five.
  start(Json::array({planeTunnel("T-ONE", {"10.70.0.1/32"}), planeTunnel("t-three", {"10.73.0.1/32"}),
                     planeTunnel("t-four", {"10.74.0.1/32"})}),
        Json::array({planeTunnel("t-five", {"10.75.0.1/32"})}), awaitingOne, {first, second});
  // The faults are used up in request order, hitting T-ONE and then t-three, so only t-four and
  // t-five count as fresh: four keep requests, two taken new.
  daemon->control("fault refuse 1 keep_issued no room");  // the first record, a known one
  daemon->control("fault refuse 1 keep_issued no room");  // the second: t-three
  purchased().sync();
  EXPECT_EQ(purchased().synced(), Synced::syncing());
  clock.advance(1.0);
  // After one second, exactly one timer is pending: the one that shows the outcome.
  ASSERT_TRUE(spinUntil([&] { return clock.pending() == 1; }));
  EXPECT_EQ(purchased().synced(), Synced::syncing()) << "shown for at least 3 s";
  // One of the `waitsAtLeast` seconds has already passed, so the timer has the rest to run.
  EXPECT_DOUBLE_EQ(clock.nextDelay(), Synced::waitsAtLeast - 1.0);
  EXPECT_EQ(daemonRequests("keep_issued").size(), 4u);
  EXPECT_EQ(purchased().fresh(), (std::set<std::string>{"t-four", "t-five"}));
  // Stored sorted: "t-five" comes before "t-four".
  EXPECT_EQ(defaults.texts(Plane::freshKey), (std::optional<std::vector<std::string>>{{"t-five", "t-four"}}));
  EXPECT_EQ(purchased().owner("t-five"), second.id);

  purchased().sync();
  // While the first sync's outcome is pending, a second sync sends nothing.
  EXPECT_EQ(plane->requests().size(), 6u) << "one sync at a time";
  // The first timer shows arrived(2); the second clears the outcome.
  ASSERT_TRUE(clock.runNext());
  EXPECT_EQ(purchased().synced(), Synced::arrived(2));
  EXPECT_EQ(purchased().synced()->words(), "2 tunnels arrived.");
  ASSERT_TRUE(clock.runNext());
  EXPECT_EQ(purchased().synced(), std::nullopt);
}

TEST_F(PlaneWorld, SyncWithoutTheKeyAsksToConfirm) {
  start(Json::array(), Json::array(), awaitingOne, {first});
  // A refused check means the key cannot be read, so the sync fails before any request is made.
  authority->verdict = PresenceAuthority::Verdict::refused;
  purchased().sync();
  ASSERT_TRUE(spinUntil([&] { return clock.pending() == 1; }));
  ASSERT_TRUE(clock.runNext());
  EXPECT_EQ(purchased().synced(), Synced::failed(Missed::key()));
  EXPECT_EQ(purchased().synced()->words(), "Couldn\u2019t confirm it\u2019s you. Try again, and confirm when asked.");
  EXPECT_TRUE(plane->requests().empty());
  EXPECT_EQ(logged,
            std::vector<std::string>{"sync purchased tunnels: signing in: the account's key could not be read"});
}

TEST_F(PlaneWorld, SyncOfKnownRecordsOrRefusedListings) {
  start(Json::array({planeTunnel("t-one", {"10.70.0.1/32"})}), Json::array(), awaitingOne, {first});
  struct Case {
    const char* fault;
    Synced outcome;
    const char* log;
  };
  const Case cases[] = {
      {nullptr, Synced::nothingNew(), nullptr},
      {"status /api/tunnels 500", Synced::failed(Missed::refused(500)),
       "sync purchased tunnels: the plane answered 500"},
      {"malformed /api/tunnels", Synced::failed(Missed::unreadable()),
       "sync purchased tunnels: the answer could not be read"},
      {"nested /api/tunnels 200000", Synced::failed(Missed::unreadable()),
       "sync purchased tunnels: the answer could not be read"},
      {"oversize /api/tunnels", Synced::failed(Missed::unreadable()),
       "sync purchased tunnels: the answer could not be read"},
      {"endless /api/tunnels", Synced::failed(Missed::unreadable()),
       "sync purchased tunnels: the answer could not be read"},
  };
  for (const Case& c : cases) {
    logged.clear();
    if (c.fault) plane->control(c.fault);
    purchased().sync();
    // Every round runs both timers, showing the outcome and then clearing it, so the next round
    // starts with no timer pending for its wait on exactly one.
    ASSERT_TRUE(spinUntil([&] { return clock.pending() == 1; }));
    ASSERT_TRUE(clock.runNext());
    EXPECT_EQ(purchased().synced(), c.outcome) << (c.fault ? c.fault : "known");
    ASSERT_TRUE(clock.runNext());
    if (c.log) {
      EXPECT_EQ(logged, std::vector<std::string>{c.log});
    }
  }
}

}  // namespace
