#include "link/wifi.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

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

struct WiFiTest : ::testing::Test {
  // Asks for the name as the poll does, lets the reading that may start
  // land, and asks again.
  std::optional<std::string> nameOnceRead() {
    wifi.name();
    landReading();
    return wifi.name();
  }
  void landReading() {
    queue.runUntil([&] { return !wifi.reading(); });
  }

  std::shared_ptr<FakeWiFi::Shared> platform = std::make_shared<FakeWiFi::Shared>();
  seams::SteppedTimeline clock{0, linktest::wallStart};
  linktest::ManualQueue queue;
  WiFi wifi{std::make_unique<FakeWiFi>(platform), clock, queue.executor()};
};

TEST_F(WiFiTest, ReadGivesOnlyANonEmptyName) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"Home", "Home"},
  };
  for (const auto& [reported, read] : cases) {
    platform->setSsid(reported);
    EXPECT_EQ(wifi.read(), read);
  }
}

TEST_F(WiFiTest, NothingIsKnownUntilTheFirstReadingLands) {
  platform->setSsid("Home");
  EXPECT_EQ(wifi.name(), std::nullopt);
  EXPECT_TRUE(wifi.reading());
  landReading();
  EXPECT_EQ(wifi.name(), "Home");
  EXPECT_FALSE(wifi.reading());
  EXPECT_EQ(platform->ssidReads(), 1);
}

TEST_F(WiFiTest, NameIsReusedForFifteenSecondsIncludingNoName) {
  platform->setSsid("Home");
  EXPECT_EQ(nameOnceRead(), "Home");
  platform->setSsid("Cafe");
  clock.advance(14.9);
  EXPECT_EQ(wifi.name(), "Home");
  EXPECT_FALSE(wifi.reading());
  clock.advance(0.1);
  // The last known name stands while the fresh reading is under way.
  EXPECT_EQ(wifi.name(), "Home");
  EXPECT_TRUE(wifi.reading());
  landReading();
  EXPECT_EQ(wifi.name(), "Cafe");
  EXPECT_EQ(platform->ssidReads(), 2);

  // A reading that found nothing is reused too.
  clock.advance(15);
  platform->setSsid(std::nullopt);
  EXPECT_EQ(nameOnceRead(), std::nullopt);
  platform->setSsid("Home");
  EXPECT_EQ(wifi.name(), std::nullopt);
  EXPECT_EQ(platform->ssidReads(), 3);
}

TEST_F(WiFiTest, TheModelsThreadGoesOnWhileAReadingHangs) {
  platform->setSsid("Home");
  EXPECT_EQ(nameOnceRead(), "Home");
  platform->close();
  platform->setSsid("Cafe");
  clock.advance(15);
  EXPECT_EQ(wifi.name(), "Home");
  ASSERT_TRUE(platform->awaitWaiting());
  // Every later call answers at once and starts no second reading.
  clock.advance(15);
  EXPECT_EQ(wifi.name(), "Home");
  EXPECT_EQ(platform->ssidReads(), 2);
  platform->open();
  landReading();
  EXPECT_EQ(wifi.name(), "Cafe");
}

TEST_F(WiFiTest, PathChangeStartsAFreshReadingFromTheModelsThread) {
  platform->setSsid("Home");
  EXPECT_EQ(nameOnceRead(), "Home");
  platform->setSsid("Cafe");
  platform->changed();  // as from the watcher's thread
  EXPECT_EQ(wifi.name(), "Home");
  EXPECT_FALSE(wifi.reading());  // not yet run on the model's thread
  queue.drain();
  EXPECT_EQ(wifi.name(), "Home");
  EXPECT_TRUE(wifi.reading());
  landReading();
  EXPECT_EQ(wifi.name(), "Cafe");
}

TEST_F(WiFiTest, PathChangeDuringAReadingReadsAgain) {
  platform->setSsid("Home");
  platform->close();
  wifi.name();
  ASSERT_TRUE(platform->awaitWaiting());
  platform->changed();
  queue.drain();
  platform->open();
  landReading();
  // The landed name may predate the change: it stands, and is read again.
  EXPECT_EQ(wifi.name(), "Home");
  EXPECT_TRUE(wifi.reading());
  landReading();
  EXPECT_EQ(platform->ssidReads(), 2);
}

TEST_F(WiFiTest, ReadingFromTheFutureStaysFreshUntilFifteenSecondsPastIt) {
  platform->setSsid("Home");
  EXPECT_EQ(nameOnceRead(), "Home");
  clock.setWall(clock.wall() - std::chrono::seconds(60));  // the clock was set back
  platform->setSsid("Cafe");
  EXPECT_EQ(wifi.name(), "Home");
  EXPECT_FALSE(wifi.reading());
  clock.advance(60 + 15);
  EXPECT_EQ(nameOnceRead(), "Cafe");
}

TEST_F(WiFiTest, WhatLandsAfterTheReaderIsGoneDoesNothing) {
  auto shared = std::make_shared<FakeWiFi::Shared>();
  shared->setSsid("Home");
  shared->close();
  {
    WiFi gone(std::make_unique<FakeWiFi>(shared), clock, queue.executor());
    gone.name();
    ASSERT_TRUE(shared->awaitWaiting());
    shared->changed();
    shared->open();
  }
  // The path change and the reading, both handed over for a reader that has
  // gone.
  EXPECT_EQ(queue.drain(), 2u);
}

TEST_F(WiFiTest, KnownNetworksAreSortedIgnoringCaseAndUnique) {
  platform->profiles = std::vector<std::optional<std::string>>{"Office", "cafe", "Cafe", "", std::nullopt, "Office"};
  EXPECT_EQ(wifi.knownNetworks(), (std::vector<std::string>{"Cafe", "cafe", "Office"}));
  platform->profiles.reset();
  EXPECT_TRUE(wifi.knownNetworks().empty());
}

// The list is read on the worker, and asked of the system again (an nmcli
// run each time) only after a path change, or, where changes cannot be
// watched, once it is `knownSecs` old; until then the delegate is told it
// would only hear the same list again.
TEST(WiFiKnown, KnownNetworksAreReadOffTheCallersThreadAndAgainOnlyWhenTheNetworkMayHaveChanged) {
  for (const bool watches : {true, false}) {
    SCOPED_TRACE(watches ? "path changes watched" : "path changes unseen");
    auto platform = std::make_shared<FakeWiFi::Shared>();
    platform->watches = watches;
    platform->profiles = std::vector<std::optional<std::string>>{"Office", "cafe"};
    seams::SteppedTimeline clock{0, linktest::wallStart};
    linktest::ManualQueue queue;
    WiFi wifi{std::make_unique<FakeWiFi>(platform), clock, queue.executor()};
    std::vector<std::vector<std::string>> answers;
    const auto ask = [&] { wifi.knownNetworks([&](std::vector<std::string> names) { answers.push_back(names); }); };
    const auto askAndLand = [&] {
      const std::size_t before = answers.size();
      ask();
      EXPECT_EQ(answers.size(), before) << "never answered at once";
      ASSERT_TRUE(queue.runUntil([&] { return answers.size() > before; }));
    };

    EXPECT_TRUE(wifi.knownMayHaveChanged()) << "nothing read yet";
    // Two asks while the first reading is under way share it.
    ask();
    askAndLand();
    queue.runUntil([&] { return answers.size() == 2; });
    EXPECT_EQ(answers, (std::vector<std::vector<std::string>>(2, {"cafe", "Office"})));
    EXPECT_EQ(platform->profileReads(), 1);

    struct Step {
      const char* what;
      std::function<void()> before;
      int reads;  // of the system, in all, after the ask
    };
    const Step steps[] = {
        {"a moment later", [&] { clock.advance(1); }, 1},
        {"just before the list is old", [&] { clock.advance(WiFi::knownSecs - 1.5); }, 1},
        {"once it is old", [&] { clock.advance(1); }, watches ? 1 : 2},
        {"long after", [&] { clock.advance(10 * WiFi::knownSecs); }, watches ? 1 : 3},
        {"at once after a path change",
         [&] {
           platform->changed();
           queue.drain();
         },
         watches ? 2 : 4},
        {"and not again right after", [] {}, watches ? 2 : 4},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.before();
      const int before = platform->profileReads();
      EXPECT_EQ(wifi.knownMayHaveChanged(), step.reads > before);
      askAndLand();
      EXPECT_EQ(platform->profileReads(), step.reads);
      EXPECT_FALSE(wifi.knownMayHaveChanged()) << "just read";
    }
  }
}

TEST_F(WiFiTest, KnownNetworksAnswerNothingOnceTheReaderIsGone) {
  auto shared = std::make_shared<FakeWiFi::Shared>();
  shared->profiles = std::vector<std::optional<std::string>>{"Home"};
  bool answered = false;
  {
    WiFi gone(std::make_unique<FakeWiFi>(shared), clock, queue.executor());
    gone.knownNetworks([&](std::vector<std::string>) { answered = true; });
  }
  queue.drain();
  EXPECT_FALSE(answered);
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
      {{"\xC4\xB0"
        "a",
        "ib"},
       {"ib",
        "\xC4\xB0"
        "a"}},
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
  seams::SteppedTimeline clock{0, linktest::wallStart};
  linktest::ManualQueue queue;
  WiFi wifi(WiFi::networkManager(FAKE_NMCLI), clock, queue.executor());
  EXPECT_EQ(wifi.read(), std::nullopt);
  EXPECT_TRUE(wifi.knownNetworks().empty());

  WiFi missing(WiFi::networkManager(dir.path() + "/no-such-nmcli"), clock, queue.executor());
  EXPECT_EQ(missing.read(), std::nullopt);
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

TEST_F(NetworkManagerTest, ARunThatFloodsIsCutOffAtTheSizeBoundAndReaped) {
  const struct {
    const char* mode;
    std::chrono::milliseconds limit;
  } cases[] = {
      // A well-formed answer, only far too long, that ends well inside a
      // generous limit: only the size bound refuses it.
      {"then-exit", std::chrono::seconds(60)},
      // Output without end: the run is stopped, not read for ever.
      {"endless", WiFi::nmcliLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    platform = WiFi::networkManager(FAKE_NMCLI, c.limit);
    write("flood", c.mode);
    EXPECT_EQ(platform->interfaceSsid(), std::nullopt);
    const pid_t pid = std::stoi(read("pid"));
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1);  // reaped, not a zombie
    EXPECT_EQ(errno, ESRCH);
  }
  std::filesystem::remove(dir.path() + "/flood");
  EXPECT_EQ(platform->interfaceSsid(), "Home:2\\x") << "the next run is read as usual";
}

TEST_F(NetworkManagerTest, AStuckNetworkManagerReadsAsNothingKnown) {
  write("hang", "before");
  seams::SteppedTimeline clock{0, linktest::wallStart};
  linktest::ManualQueue queue;
  WiFi wifi(WiFi::networkManager(FAKE_NMCLI, std::chrono::seconds(1)), clock, queue.executor());
  EXPECT_EQ(wifi.read(), std::nullopt);
  EXPECT_TRUE(wifi.knownNetworks().empty());
  // The next pass asks again and reads what a recovered NetworkManager says.
  std::filesystem::remove(dir.path() + "/hang");
  EXPECT_EQ(wifi.read(), "Home:2\\x");
}

// The lowest free descriptor number: with the limit on descriptors there,
// the next one cannot be had.
rlim_t lowestFreeDescriptor() {
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(probe);
  return static_cast<rlim_t>(probe);
}

TEST_F(NetworkManagerTest, PathChangesThatCannotBeWatchedAreToldOnce) {
  struct Case {
    rlim_t room;  // descriptors the watch may still open
    std::string step;
  };
  for (const auto& c : {Case{0, "routing socket"}, Case{1, "eventfd"}}) {
    SCOPED_TRACE(c.step);
    std::vector<std::string> said;
    auto watched = WiFi::networkManager(FAKE_NMCLI, WiFi::nmcliLimit,
                                        [&](std::string_view line) { said.emplace_back(line); });
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    rlimit tight = before;
    tight.rlim_cur = lowestFreeDescriptor() + c.room;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    EXPECT_FALSE(watched->watchPath([] {})) << "told that no change will be told";
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "bramblecot (wifi): network changes go unseen: " + c.step + ": Too many open files\n");
  }
}

}  // namespace
