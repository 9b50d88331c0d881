// The tunnel keeper: files offered for import, the next interface name, and
// adding tunnels with their policy, against the harness daemon through the
// real Daemon model.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/keys.hpp"
#include "link/daemon.hpp"
#include "memory_store.hpp"
#include "support.hpp"
#include "testing/harness_process.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string plainConfig =
    "[Interface]\nPrivateKey = 6He5UIq0zp2539D+LVQ7Al1v538VLob4oPG9IBKyBhL=\nAddress = 10.0.0.2/32\n\n"
    "[Peer]\nPublicKey = F9lIZ+rFBcA59Ix9EqUZtlcvKi/7X5ZUQ+8qUlWdBgY=\nAllowedIPs = 0.0.0.0/0\n";

const char* const twoTunnels = R"({
  "tunnels": [
    {"name": "wg0", "config": ["[Interface]", "PrivateKey = a", "[Peer]", "PublicKey = b", "AllowedIPs = 10.0.0.0/8"]},
    {"name": "wg2", "config": ["[Interface]", "PrivateKey = c", "[Peer]", "PublicKey = d", "AllowedIPs = 10.9.0.0/16"]}
  ]
})";

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fixture with a null Daemon pointer, so only offering is exercised: an in-memory store on a fresh
// shelf, and an error sink that drops every line.
class OfferTest : public ::testing::Test {
 protected:
  // Writes the bytes under the temporary directory and returns the path; the stream is a
  // temporary, so it is flushed and closed at the end of the statement, before the path is
  // returned.
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir.path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  linktest::TempDir dir;
  linktest::ManualQueue queue;
  Keys keys{nullptr, std::make_unique<MemoryStore>(std::make_shared<MemoryShelf>()), queue.executor(),
            [](std::string_view) {}};
};

// offer() answers std::nullopt when the file is taken and a refusal text otherwise.
TEST_F(OfferTest, AFileWithoutAnIdIsOfferedWithAFreshOneAndLeftAsItWas) {
  int told = 0;
  auto watch = keys.watch([&] { ++told; });
  const std::string path = file("home.conf", plainConfig);
  EXPECT_EQ(keys.offer(path), std::nullopt);
  ASSERT_TRUE(keys.offeredConfig());
  // A file without an id gets a generated one of 26 characters.
  EXPECT_EQ(keys.offeredConfig()->id.size(), 26u);
  // The id goes into the offered text as a "# Id = " line, while the check below shows the file on
  // disk keeps its original bytes.
  EXPECT_NE(keys.offeredConfig()->text.find("# Id = " + keys.offeredConfig()->id), std::string::npos);
  EXPECT_EQ(bytesOf(path), plainConfig);
  EXPECT_EQ(told, 1);
  // offer() sets only the offered config; the separate offered link stays empty.
  EXPECT_FALSE(keys.offered()) << "offering a file leaves the offered link";

  // A file that has an id keeps it; offering the same config again tells no one.
  const std::string kept = file("kept.conf",
                                "\xEF\xBB\xBF"
                                "# Id = MINE\n" +
                                    plainConfig);
  EXPECT_EQ(keys.offer(kept), std::nullopt) << "a leading byte-order mark is dropped";
  EXPECT_EQ(keys.offeredConfig()->id, "MINE");
  EXPECT_EQ(told, 2);
  // The second offer of the same file yields the same config, so the watcher count stays at 2.
  EXPECT_EQ(keys.offer(kept), std::nullopt);
  EXPECT_EQ(told, 2);
}

// Read failures, including a FIFO, an oversized file, a directory, a missing path and a byte that
// is not valid UTF-8, all give "could not be read". Text that reads but does not parse gives "is
// not a WireGuard config": a lone [Peer] section, or a second byte-order mark left after the first
// is dropped.
TEST_F(OfferTest, WhatCannotBeReadOrIsNoConfigIsRefusedByName) {
  const std::string fifo = dir.path() + "/pipe.conf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = file("large.conf", plainConfig);
  // One byte past Keys::offerLimit is enough to be refused.
  fs::resize_file(large, Keys::offerLimit + 1);
  fs::create_directory(dir.path() + "/folder.conf");
  const struct {
    std::string path;
    std::string refusal;
  } cases[] = {
      {fifo, "pipe.conf could not be read"},  // at once: nothing waits for a writer
      {large, "large.conf could not be read"},
      {dir.path() + "/folder.conf", "folder.conf could not be read"},
      {dir.path() + "/missing.conf", "missing.conf could not be read"},
      {file("latin1.conf", "[Interface]\n# Name = caf\xE9\n" + plainConfig), "latin1.conf could not be read"},
      {file("peer.conf", "[Peer]\nPublicKey = x\n"), "peer.conf is not a WireGuard config"},
      {file("twice.conf", "\xEF\xBB\xBF\xEF\xBB\xBF" + plainConfig), "twice.conf is not a WireGuard config"},
  };
  // Each refusal names only the file's base name, never its directory.
  for (const auto& c : cases) EXPECT_EQ(keys.offer(c.path), c.refusal) << c.path;
  // No refused file leaves an offered config behind.
  EXPECT_FALSE(keys.offeredConfig());
}

// Worked count: setOffered(link) tells 1; the same link again tells nothing; offer() tells 2;
// clearing the config tells 3; clearing the link tells 4; clearing the already empty config tells
// nothing, so told ends at 4.
TEST_F(OfferTest, TheOfferedFieldsChangeApartAndOnlyOnARealChange) {
  int told = 0;
  auto watch = keys.watch([&] { ++told; });
  const ImportLink link{std::string(32, 'A'), "SEALED"};
  keys.setOffered(link);
  keys.setOffered(link);
  EXPECT_EQ(told, 1);
  ASSERT_EQ(keys.offer(file("a.conf", plainConfig)), std::nullopt);
  // Offering a file changes only the config field; the link set before is untouched.
  EXPECT_EQ(keys.offered(), link);
  keys.setOfferedConfig(std::nullopt);
  EXPECT_EQ(keys.offered(), link);
  keys.setOffered(std::nullopt);
  keys.setOfferedConfig(std::nullopt);
  EXPECT_EQ(told, 4);
}

// Runs the harness daemon with wg0 and wg2, a real Daemon model on its socket, and Keys bound to
// that model. Members are built in declaration order: model needs daemon, clock and wifi to exist
// first, and keys needs model.
class KeeperTest : public linktest::LinkFixture {
 protected:
  KeeperTest()
      : daemon(twoTunnels),
        model(queue.executor(), clock, linkTo(daemon.socketPath()),
              std::make_unique<WiFi>(std::make_unique<linktest::FakeWiFi>(wifi), clock, queue.executor())) {}

  // One status report in, and the store's first listing too: that listing
  // tells the observers, and lands whenever the store's worker is done, so a
  // test that counts what it is told starts after it.
  void pollOnce() {
    model.start();
    ASSERT_TRUE(queue.runUntil([&] { return model.state().has_value() && keys.accountsKnown(); }));
  }

  // Parses the text, hands it to keys.keep() with std::nullopt as its second argument, and runs
  // the queue until the callback fires; std::nullopt back means the tunnel was added.
  std::optional<std::string> keep(const std::string& text) {
    auto config = TunnelConfig::read(text);
    EXPECT_TRUE(config);
    bool done = false;
    std::optional<std::string> refusal;
    keys.keep(*config, std::nullopt, [&](std::optional<std::string> answer) {
      refusal = std::move(answer);
      done = true;
    });
    EXPECT_TRUE(queue.runUntil([&] { return done; }));
    return refusal;
  }

  // Each daemon log entry holds the raw request as a JSON string under "line"; this parses each
  // one and keeps those whose "command" matches.
  std::vector<Json> requests(const std::string& command) const {
    std::vector<Json> out;
    for (const auto& entry : daemon.log()) {
      Json line = Json::parse(entry["line"].get<std::string>());
      if (line.value("command", "") == command) out.push_back(std::move(line));
    }
    return out;
  }

  harness::HarnessProcess daemon;
  seams::SteppedTimeline clock{0, linktest::wallStart};
  std::shared_ptr<linktest::FakeWiFi::Shared> wifi = std::make_shared<linktest::FakeWiFi::Shared>();
  Daemon model;
  Keys keys{&model, std::make_unique<MemoryStore>(std::make_shared<MemoryShelf>()), queue.executor(),
            [](std::string_view) {}};
  // Id and policy comment lines, then plainConfig without its own "[Interface]\n", so the text has
  // a single Interface header.
  const std::string withPolicy =
      "[Interface]\n# Id = KEPT\n# AutoOn = yes\n# ExceptOn = Cafe\n# ExceptOn = Home Wifi\n" +
      plainConfig.substr(std::string("[Interface]\n").size());
};

TEST_F(KeeperTest, TheNextNameIsTheFirstFreeInTheLastReport) {
  // With no report yet, no name is taken, so the first name is wg0. After the report lists wg0 and
  // wg2, wg1 is the first gap.
  EXPECT_EQ(keys.offeredName(), "wg0") << "no report yet";
  pollOnce();
  EXPECT_EQ(keys.offeredName(), "wg1");
}

TEST_F(KeeperTest, KeepAddsTheTunnelWithoutItsPolicyLinesThenSetsThePolicy) {
  pollOnce();
  EXPECT_EQ(keep(withPolicy), std::nullopt);
  // The kept config's id maps to the interface name it was added under.
  EXPECT_EQ(keys.interface("KEPT"), "wg1");

  bool read = false;
  std::string added;
  // Reads back from the daemon the text that add_tunnel stored for wg1.
  model.config("wg1", false, [&](std::expected<std::string, Daemon::Refused> text) {
    if (text) added = *text;
    read = true;
  });
  ASSERT_TRUE(queue.runUntil([&] { return read; }));
  EXPECT_NE(added.find("# Id = KEPT"), std::string::npos);
  EXPECT_EQ(added.find("AutoOn"), std::string::npos) << added;
  EXPECT_EQ(added.find("ExceptOn"), std::string::npos) << added;

  // The policy lines go in a separate set_policy request after the addition. ExceptOn entries keep
  // their file order and carry only an SSID, so "network" is null.
  const auto policies = requests("set_policy");
  ASSERT_EQ(policies.size(), 1u);
  EXPECT_EQ(policies[0]["tunnel"], "wg1");
  EXPECT_EQ(policies[0]["policy"]["auto_on"], true);
  const Json& except = policies[0]["policy"]["except"];
  ASSERT_EQ(except.size(), 2u);
  EXPECT_EQ(except[0]["ssid"], "Cafe");
  EXPECT_EQ(except[1]["ssid"], "Home Wifi");
  EXPECT_TRUE(except[0]["network"].is_null());
}

TEST_F(KeeperTest, ARefusedPolicyIsSentOnceMoreWithoutAutoOn) {
  pollOnce();
  // The harness refuses the next set_policy once.
  daemon.control("fault refuse 1 set_policy this network is unknown");
  // A refused policy does not turn the keep into a refusal, because the tunnel itself is already
  // in.
  EXPECT_EQ(keep(withPolicy), std::nullopt) << "the tunnel was added";
  const auto policies = requests("set_policy");
  ASSERT_EQ(policies.size(), 2u);
  EXPECT_EQ(policies[0]["policy"]["auto_on"], true);
  // The retry repeats the same except list and differs only in auto_on being false; a second
  // refusal is not retried, since exactly two requests are logged.
  EXPECT_EQ(policies[1]["policy"]["auto_on"], false);
  EXPECT_EQ(policies[1]["policy"]["except"], policies[0]["policy"]["except"]);
}

TEST_F(KeeperTest, ARefusedAdditionChangesNothingAndSendsNoPolicy) {
  pollOnce();
  // The harness refuses the next add_tunnel, with this text as its reason.
  daemon.control("fault refuse 1 add_tunnel no room for wg1");
  int told = 0;
  auto watch = keys.watch([&] { ++told; });
  // The daemon's refusal text is passed back to the caller unchanged.
  EXPECT_EQ(keep(withPolicy), "no room for wg1");
  EXPECT_TRUE(keys.interfaces().empty());
  // No interface mapping is recorded, observers are not told, and no set_policy request is ever
  // sent.
  EXPECT_EQ(told, 0);
  EXPECT_TRUE(requests("set_policy").empty());
}

}  // namespace
