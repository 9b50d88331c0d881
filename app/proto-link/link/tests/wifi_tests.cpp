#include "link/wifi.hpp"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using linktest::FakeWiFi;
using Blocked = WiFi::Blocked;
using Authorization = WiFi::Authorization;

struct WiFiTest : ::testing::Test {
  std::shared_ptr<FakeWiFi::Shared> platform = std::make_shared<FakeWiFi::Shared>();
  linktest::FakeClock clock;
  linktest::ManualQueue queue;
  WiFi wifi{std::make_unique<FakeWiFi>(platform), clock.clock(), queue.executor()};
};

TEST_F(WiFiTest, ReadTellsWhyThereIsNoName) {
  struct Case {
    bool servicesOn;
    Authorization authorization;
    std::optional<std::string> ssid;
    std::expected<std::string, Blocked> result;
  };
  const Case cases[] = {
      {false, Authorization::authorized, "Home", std::unexpected(Blocked::servicesOff)},
      {true, Authorization::restricted, "Home", std::unexpected(Blocked::denied)},
      {true, Authorization::denied, "Home", std::unexpected(Blocked::denied)},
      {true, Authorization::authorized, std::nullopt, std::unexpected(Blocked::notWireless)},
      {true, Authorization::authorized, "", std::unexpected(Blocked::notWireless)},
      {true, Authorization::authorized, "Home", "Home"},
  };
  for (const auto& c : cases) {
    platform->servicesOn = c.servicesOn;
    platform->authorization = c.authorization;
    platform->ssid = c.ssid;
    EXPECT_EQ(wifi.read(), c.result);
  }
  // Services off is decided before the status or the interface is touched.
  platform->statusReads = platform->ssidReads = 0;
  platform->servicesOn = false;
  wifi.read();
  EXPECT_EQ(platform->statusReads + platform->ssidReads, 0);
}

TEST_F(WiFiTest, AuthorisationIsRequestedOnlyOnce) {
  platform->authorization = Authorization::notDetermined;
  EXPECT_EQ(wifi.read(), std::unexpected(Blocked::undecided));
  EXPECT_EQ(wifi.read(), std::unexpected(Blocked::undecided));
  EXPECT_EQ(platform->requests, 1);
}

TEST_F(WiFiTest, NameIsCachedForFifteenSecondsIncludingNoName) {
  platform->ssid = "Home";
  EXPECT_EQ(wifi.name(), "Home");
  platform->ssid = "Cafe";
  clock.advance(14.9);
  EXPECT_EQ(wifi.name(), "Home");
  EXPECT_EQ(platform->ssidReads, 1);
  clock.advance(0.1);
  EXPECT_EQ(wifi.name(), "Cafe");
  EXPECT_EQ(platform->ssidReads, 2);

  // A reading that found nothing is reused too.
  clock.advance(15);
  platform->ssid.reset();
  EXPECT_EQ(wifi.name(), std::nullopt);
  platform->ssid = "Home";
  EXPECT_EQ(wifi.name(), std::nullopt);
  EXPECT_EQ(platform->ssidReads, 3);
}

TEST_F(WiFiTest, PathChangeEmptiesTheCacheOnTheModelsThread) {
  platform->ssid = "Home";
  EXPECT_EQ(wifi.name(), "Home");
  platform->ssid = "Cafe";
  platform->changed();  // as from the watcher's thread
  EXPECT_EQ(wifi.name(), "Home");  // not yet run on the model's thread
  queue.drain();
  EXPECT_EQ(wifi.name(), "Cafe");
}

TEST_F(WiFiTest, ReadingFromTheFutureStaysFreshUntilFifteenSecondsPastIt) {
  platform->ssid = "Home";
  EXPECT_EQ(wifi.name(), "Home");
  clock.advance(-60);  // the clock was set back
  platform->ssid = "Cafe";
  EXPECT_EQ(wifi.name(), "Home");
  clock.advance(60 + 15);
  EXPECT_EQ(wifi.name(), "Cafe");
}

TEST_F(WiFiTest, PathChangeAfterTheReaderIsGoneDoesNothing) {
  auto shared = std::make_shared<FakeWiFi::Shared>();
  {
    WiFi gone(std::make_unique<FakeWiFi>(shared), clock.clock(), queue.executor());
    gone.name();
    shared->changed();
  }
  EXPECT_EQ(queue.drain(), 1u);
}

TEST_F(WiFiTest, KnownNetworksAreSortedIgnoringCaseAndUnique) {
  platform->profiles = std::vector<std::optional<std::string>>{"Office", "cafe", "Cafe", "", std::nullopt, "Office"};
  EXPECT_EQ(wifi.knownNetworks(), (std::vector<std::string>{"Cafe", "cafe", "Office"}));
  platform->profiles.reset();
  EXPECT_TRUE(wifi.knownNetworks().empty());
}

TEST(WiFiOrder, SortedUnique) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> sorted;
  };
  const Case cases[] = {
      {{"home", "Home", "HOME"}, {"HOME", "Home", "home"}},
      {{"b", "A", "a", "B"}, {"A", "a", "B", "b"}},
      // Canonically equivalent names are one; the first kept is the first given.
      {{"Cafe\xCC\x81", "Caf\xC3\xA9"}, {"Cafe\xCC\x81"}},
      // Full lower-casing: U+0130 lower-cases to "i" and U+0307, which sorts
      // after "ib" (the simple mapping, plain "i", would put it before).
      {{"\xC4\xB0" "a", "ib"}, {"ib", "\xC4\xB0" "a"}},
      // Lower-cased forms order by code point, not by locale.
      {{"\xC3\xA9t\xC3\xA9", "zoo", "Eve"}, {"Eve", "zoo", "\xC3\xA9t\xC3\xA9"}},
      // Bytes that are not UTF-8 neither crash nor vanish.
      {{"b\xFF", "a"}, {"a", "b\xFF"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(WiFi::sortedUnique(c.names), c.sorted);
}

// The NetworkManager backend, run against a stand-in nmcli.
struct NetworkManagerTest : ::testing::Test {
  NetworkManagerTest() {
    ::setenv("FAKE_NMCLI_DIR", dir.path().c_str(), 1);
    write("wifi", "no:Neighbour\nyes:Home\\:2\\\\x\n");
    write("connections", "802-3-ethernet:e1\n802-11-wireless:w1\n802-11-wireless:w2\nloopback:lo\n");
    write("ssid-w1", "Office\n");
    write("ssid-w2", "cafe: corner\n");
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir.path() + "/" + name) << text; }
  std::string calls() { return read("calls"); }
  std::string read(const std::string& name) {
    std::ifstream in(dir.path() + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  linktest::TempDir dir;
  std::unique_ptr<WiFi::Platform> platform = WiFi::networkManager(FAKE_NMCLI);
};

TEST_F(NetworkManagerTest, ReadsTheActiveNameAndTheStoredProfiles) {
  EXPECT_TRUE(platform->locationServicesEnabled());
  EXPECT_EQ(platform->authorizationStatus(), WiFi::Authorization::authorized);
  EXPECT_EQ(platform->interfaceSsid(), "Home:2\\x");
  EXPECT_EQ(platform->networkProfiles(),
            (std::optional<std::vector<std::optional<std::string>>>{{"Office", "cafe: corner"}}));
  // Arguments reach nmcli as they are, shell characters and all.
  EXPECT_NE(calls().find("--rescan no"), std::string::npos);
}

TEST_F(NetworkManagerTest, NoActiveNetworkOrNoProfiles) {
  write("wifi", "no:Neighbour\n");
  write("connections", "802-3-ethernet:e1\n");
  EXPECT_EQ(platform->interfaceSsid(), std::nullopt);
  EXPECT_EQ(platform->networkProfiles(), std::nullopt);
}

TEST_F(NetworkManagerTest, AbsentNetworkManagerReadsAsNotWireless) {
  write("down", "");
  linktest::FakeClock clock;
  linktest::ManualQueue queue;
  WiFi wifi(WiFi::networkManager(FAKE_NMCLI), clock.clock(), queue.executor());
  EXPECT_EQ(wifi.read(), std::unexpected(WiFi::Blocked::notWireless));
  EXPECT_TRUE(wifi.knownNetworks().empty());

  WiFi missing(WiFi::networkManager(dir.path() + "/no-such-nmcli"), clock.clock(), queue.executor());
  EXPECT_EQ(missing.read(), std::unexpected(WiFi::Blocked::notWireless));
  EXPECT_TRUE(missing.knownNetworks().empty());
}

// True once the process is dead: gone, or a zombie left to whoever adopted
// it. SIGKILL lands at once, but the process may take a moment to die.
bool dies(pid_t pid) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat(std::istreambuf_iterator<char>(in), {});
    const auto close = stat.rfind(')');
    if (!in || close == std::string::npos || close + 2 >= stat.size()) return true;
    const char state = stat[close + 2];
    if (state == 'Z' || state == 'X') return true;
    if (std::chrono::steady_clock::now() > guard) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(NetworkManagerTest, ARunThatOverstaysIsKilledWithItsHelpersAndReaped) {
  platform = WiFi::networkManager(FAKE_NMCLI, std::chrono::seconds(1));
  // Stuck before any output, after a full answer with its output still open,
  // and with its output closed but the program still running: none of them
  // is trusted, and none is left behind.
  for (const char* mode : {"before", "after", "closed"}) {
    SCOPED_TRACE(mode);
    write("hang", mode);
    EXPECT_EQ(platform->interfaceSsid(), std::nullopt);
    const pid_t pid = std::stoi(read("pid"));
    const pid_t helper = std::stoi(read("helper"));
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1);  // reaped, not a zombie
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(dies(helper));
  }
}

TEST_F(NetworkManagerTest, AStuckNetworkManagerReadsAsNothingKnown) {
  write("hang", "before");
  linktest::FakeClock clock;
  linktest::ManualQueue queue;
  WiFi wifi(WiFi::networkManager(FAKE_NMCLI, std::chrono::seconds(1)), clock.clock(), queue.executor());
  EXPECT_EQ(wifi.read(), std::unexpected(WiFi::Blocked::notWireless));
  EXPECT_TRUE(wifi.knownNetworks().empty());
  // The next pass asks again and reads what a recovered NetworkManager says.
  std::filesystem::remove(dir.path() + "/hang");
  EXPECT_EQ(wifi.read(), "Home:2\\x");
}

}  // namespace
