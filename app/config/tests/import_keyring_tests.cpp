// The add-tunnel panel end to end: the real account store over a
// gnome-keyring-daemon on the private session bus that CTest starts, the
// harness daemon through the real Daemon model, and the panel's model
// between them. The request log says what reached the daemon.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/ident.hpp"
#include "account/keys.hpp"
#include "account/secret_service_store.hpp"
#include "config/import_model.hpp"
#include "keyring_daemon.hpp"
#include "keys_waiting.hpp"
#include "link/daemon.hpp"
#include "seal/seal.hpp"
#include "support.hpp"
#include "testing/harness_process.hpp"

namespace {

using Json = nlohmann::json;

// The account id and a 32-byte key in which every byte has the same value. The key is stored in
// the keyring before the panel is made.
constexpr const char* account = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
const std::string accountKey(32, '\x2a');

// The harness daemon starts with a single tunnel, wg0. The next name it gives out is therefore
// wg1.
const char* const oneTunnel = R"({
  "tunnels": [
    {"name": "wg0", "config": ["[Interface]", "PrivateKey = a", "[Peer]", "PublicKey = b", "AllowedIPs = 10.0.0.0/8"]}
  ]
})";

const std::string sharedConfig =
    "[Interface]\n# Id = SHAREDCONFIGID\n# Name = Office\nPrivateKey = 6He5UIq0zp2539D+LVQ7Al1v538VLob4oPG9IBKyBhL=\n"
    "Address = 10.0.0.2/32\n\n[Peer]\nPublicKey = F9lIZ+rFBcA59Ix9EqUZtlcvKi/7X5ZUQ+8qUlWdBgY=\nAllowedIPs = "
    "10.7.0.0/16\n";

class ImportEndToEnd : public linktest::LinkFixture {
 protected:
  // The harness holds the one-tunnel state, and the Daemon model talks to it over its socket, with
  // a fake WiFi on the same queue and clock.
  ImportEndToEnd()
      : harness(oneTunnel),
        model(queue.executor(), clock, linkTo(harness.socketPath()),
              std::make_unique<WiFi>(std::make_unique<linktest::FakeWiFi>(wifi), clock, queue.executor())) {}

  // Order matters here. The keyring runs before Keys reads accounts. The account key is kept and
  // seen before the daemon model starts. The panel is made only once the daemon has a state, and
  // it gets no walk or id-minting callables.
  void SetUp() override {
    keyring.start(true);
    keys = std::make_unique<Keys>(&model, std::make_unique<SecretServiceStore>(), queue.executor(),
                                  [](std::string_view) {});
    ASSERT_TRUE(queue.runUntil([&] { return keys->accountsKnown(); }));
    ASSERT_EQ(keystest::keep(*keys, queue, account, accountKey), 0);
    ASSERT_TRUE(queue.runUntil([&] { return !keys->accounts().empty(); }));
    model.start();
    ASSERT_TRUE(queue.runUntil([&] { return model.state().has_value(); }));
    panel = ImportModel::make({*keys, "this Mac", [this](const std::string& id) { kept.push_back(id); },
                               [this] { ++closed; }, true, timeline, [this](auto take) { take(board); }});
    panel->appear();
  }

  void TearDown() override {
    // Teardown runs in reverse. The panel goes before Keys, which it holds, and Keys goes before
    // the keyring daemon stops.
    panel->disappear();
    panel.reset();
    keys.reset();
    keyring.stop();
  }

  std::string sealed(const std::string& text) {
    // Seals under the stored account key, so the real store's key opens the link.
    const auto key = Seal::key(keystest::bytesOf(accountKey));
    return std::string(ImportLink::scheme) + "/" + account + "/" + *Seal::seal(*key, account, text);
  }

  std::vector<Json> requests(const std::string& command) const {
    std::vector<Json> out;
    for (const auto& entry : harness.log()) {
      // Each log entry holds the raw request line as JSON text. An entry without a command field
      // only matches an empty `command`.
      Json line = Json::parse(entry["line"].get<std::string>());
      if (line.value("command", "") == command) out.push_back(std::move(line));
    }
    return out;
  }

  linktest::TempDir home;
  keystest::KeyringDaemon keyring{home.path()};
  harness::HarnessProcess harness;
  seams::SteppedTimeline clock{0, linktest::wallStart};
  std::shared_ptr<linktest::FakeWiFi::Shared> wifi = std::make_shared<linktest::FakeWiFi::Shared>();
  Daemon model;
  std::unique_ptr<Keys> keys;
  Motion::SteppedTimeline timeline;
  std::optional<std::string> board;
  std::vector<std::string> kept;
  int closed = 0;
  std::shared_ptr<ImportModel> panel;
};

TEST_F(ImportEndToEnd, APastedLinkIsOpenedWithTheKeyringsKeyAndAddedUnderTheNextName) {
  board = sealed(sharedConfig);
  panel->takePasted();
  ASSERT_TRUE(queue.runUntil([&] { return !panel->opening(); }));
  ASSERT_TRUE(panel->opened()) << panel->failure().value_or("");
  EXPECT_EQ(panel->opened()->id, "SHAREDCONFIGID");
  // A second save while the first keep waits must not send a second add_tunnel.
  panel->save();
  panel->save();  // again, while the first keep waits
  ASSERT_TRUE(queue.runUntil([&] { return closed == 1; }));
  EXPECT_EQ(kept, std::vector<std::string>{"SHAREDCONFIGID"});
  const auto added = requests("add_tunnel");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["name"], "wg1");
  // The store now maps the shared id to the name the daemon took.
  EXPECT_EQ(keys->interface("SHAREDCONFIGID"), "wg1");
}

TEST_F(ImportEndToEnd, ANewTunnelSendsItsFarSideWhichTheDaemonGivesBack) {
  panel->makeTunnel();
  ASSERT_TRUE(queue.runUntil([&] { return !panel->making(); }));
  ASSERT_TRUE(panel->drafting()) << panel->failure().value_or("");
  const std::string far = panel->drafting()->remote;
  // The far side's comment names wg1, the name the store will give the new tunnel.
  EXPECT_NE(far.find("# The far side of wg1."), std::string::npos);
  panel->saveDraft();
  panel->saveDraft();
  ASSERT_TRUE(queue.runUntil([&] { return closed == 1; }));
  ASSERT_EQ(requests("generate_keypair").size(), 1u);
  const auto added = requests("add_tunnel");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["name"], "wg1");
  ASSERT_EQ(kept.size(), 1u);
  // The id kept is the one written in the local half. Reading wg1's config back from the daemon
  // must return the far text byte for byte.
  EXPECT_EQ(Ident::read(panel->drafting()->local), kept[0]);

  bool read = false;
  std::string remote;
  model.config("wg1", true, [&](std::expected<std::string, Daemon::Refused> text) {
    if (text) remote = *text;
    read = true;
  });
  ASSERT_TRUE(queue.runUntil([&] { return read; }));
  EXPECT_EQ(remote, far);
}

}  // namespace
