#include "link/link.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support.hpp"

namespace {

using linktest::FakeDaemon;
using Answer = FakeDaemon::Answer;
namespace R = Proto::Requests;

using linktest::isKind;

class LinkTest : public linktest::LinkFixture {
 protected:
  LinkTest() : path(dir.path() + "/control.sock") {}

  linktest::TempDir dir;
  std::string path;
};

TEST_F(LinkTest, NewConnectionSendsPreambleAndRequestsShareIt) {
  FakeDaemon daemon(path);
  auto link = linkTo(path);

  EXPECT_TRUE(isKind(ask(*link, R::Status{}), "status"));
  EXPECT_TRUE(isKind(ask(*link, R::ListPolicies{}), "ok"));  // the link does not judge replies

  const auto log = daemon.log();
  ASSERT_EQ(daemon.commands(), (std::vector<std::string>{"stand_down", "status", "list_policies"}));
  EXPECT_EQ(log[0].request["down"], false);
  EXPECT_EQ(daemon.connections(), 1);
  EXPECT_TRUE(said().empty());
}

TEST_F(LinkTest, AssertSendsTheNameOnlyWhenItChanges) {
  FakeDaemon daemon(path);
  auto link = linkTo(path);

  // Not yet connected: the preamble already carries the new name, and the
  // assertion itself sends it again.
  assertSsid(*link, "Cafe");
  EXPECT_EQ(daemon.commands(), (std::vector<std::string>{"set_ssid", "stand_down", "set_ssid"}));
  daemon.clearLog();

  assertSsid(*link, "Cafe");
  assertSsid(*link, "Home");
  assertSsid(*link, std::nullopt);
  assertSsid(*link, std::nullopt);
  const auto log = daemon.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].request, (nlohmann::json{{"command", "set_ssid"}, {"ssid", "Home"}}));
  EXPECT_EQ(log[1].request, (nlohmann::json{{"command", "set_ssid"}, {"ssid", nullptr}}));

  // After the name was asserted absent, a new connection's preamble holds
  // only stand_down.
  daemon.dropConnections();
  daemon.clearLog();
  EXPECT_TRUE(isKind(ask(*link, R::Status{}), "status"));
  EXPECT_EQ(daemon.commands(), (std::vector<std::string>{"stand_down", "status"}));
}

TEST_F(LinkTest, RestartedDaemonIsRetriedOnAFreshConnectionWithoutComplaint) {
  FakeDaemon daemon(path);
  auto link = linkTo(path);
  assertSsid(*link, "Home");
  ASSERT_TRUE(isKind(ask(*link, R::Status{}), "status"));

  daemon.dropConnections();
  daemon.clearLog();
  EXPECT_TRUE(isKind(ask(*link, R::Status{}), "status"));

  const auto log = daemon.log();
  ASSERT_EQ(daemon.commands(), (std::vector<std::string>{"set_ssid", "stand_down", "status"}));
  for (const auto& entry : log) EXPECT_EQ(entry.connection, 2);
  EXPECT_EQ(log[0].request["ssid"], "Home");
  EXPECT_TRUE(said().empty());
}

TEST_F(LinkTest, FailureOnAFreshConnectionIsNotRetried) {
  struct Case {
    std::string hangsUpOn;
    std::vector<std::string> commands;  // what the daemon received
    DaemonTrouble trouble;
  };
  const Case cases[] = {
      {"status", {"stand_down", "status"}, DaemonTrouble::silent("the daemon closed the connection")},
      // A failed preamble is not reported and does not close the connection,
      // so the request is written to a socket whose peer is gone: the
      // system's words, not a signal.
      {"stand_down", {"stand_down"}, DaemonTrouble::silent(std::strerror(EPIPE))},
  };
  for (const auto& c : cases) {
    FakeDaemon daemon(path);
    daemon.script([&c](const nlohmann::json& request, int) {
      return request["command"] == c.hangsUpOn ? Answer::hangUp() : Answer::line(R"({"result":"ok"})");
    });
    complaints.clear();
    auto link = linkTo(path);
    const auto outcome = ask(*link, R::Status{});
    ASSERT_FALSE(outcome) << c.hangsUpOn;
    EXPECT_EQ(outcome.error(), c.trouble) << c.hangsUpOn;
    EXPECT_EQ(daemon.commands(), c.commands) << c.hangsUpOn;
    EXPECT_EQ(daemon.connections(), 1) << c.hangsUpOn;
    EXPECT_EQ(said(), (std::vector<std::string>{"bramblecot (port): " + c.trouble.words() + "\n"})) << c.hangsUpOn;
  }
}

TEST_F(LinkTest, FailureOnAnOpenConnectionIsRetriedOnceThenReported) {
  FakeDaemon daemon(path);
  auto link = linkTo(path);
  ASSERT_TRUE(isKind(ask(*link, R::Status{}), "status"));

  daemon.script([](const nlohmann::json& request, int) {
    return request["command"] == "status" ? Answer::hangUp() : Answer::line(R"({"result":"ok"})");
  });
  EXPECT_FALSE(ask(*link, R::Status{}));
  EXPECT_EQ(daemon.connections(), 2);  // the old one and exactly one retry
  EXPECT_EQ(said(), std::vector<std::string>{"bramblecot (port): the daemon closed the connection\n"});
  // Each reconnect starts a new streak, but a daemon that accepts and then
  // breaks every exchange the same way is not reported again for it.
  EXPECT_FALSE(ask(*link, R::Status{}));
  EXPECT_EQ(daemon.connections(), 3);
  EXPECT_EQ(said().size(), 1u);
}

TEST_F(LinkTest, NoDaemonIsReportedOncePerStreak) {
  auto link = linkTo(path);
  for (int i = 0; i < 3; ++i) {
    const auto outcome = ask(*link, R::Status{});
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().isNotRunning());
  }
  const std::string line = "bramblecot (port): nothing is listening at " + path + "\n";
  EXPECT_EQ(said(), std::vector<std::string>{line});

  {
    FakeDaemon daemon(path);
    EXPECT_TRUE(isKind(ask(*link, R::Status{}), "status"));
  }
  // The daemon went away again: a new streak, a new line. The first request
  // fails on the old connection and its retry finds nothing listening.
  EXPECT_FALSE(ask(*link, R::Status{}));
  EXPECT_FALSE(ask(*link, R::Status{}));
  EXPECT_EQ(said(), (std::vector<std::string>{line, line}));
}

TEST_F(LinkTest, ConnectFailuresMapToTrouble) {
  // A socket file nobody listens on: refused.
  const std::string stale = dir.path() + "/stale.sock";
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, stale.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  const std::string plain = dir.path() + "/plain";
  ::close(::open(plain.c_str(), O_CREAT | O_WRONLY, 0600));

  struct Case {
    std::string path;
    DaemonTrouble trouble;
    std::string complaint;  // empty: none
  };
  const Case cases[] = {
      {dir.path() + "/absent.sock", DaemonTrouble::notRunning(),
       "nothing is listening at " + dir.path() + "/absent.sock"},
      {stale, DaemonTrouble::notRunning(), "nothing is listening at " + stale},
      {plain + "/below", DaemonTrouble::silent("Not a directory"), "Not a directory"},
      // An empty value names no file; it never reaches the abstract namespace.
      {"", DaemonTrouble::notRunning(), "nothing is listening at "},
  };
  for (const auto& c : cases) {
    complaints.clear();
    auto link = linkTo(c.path);
    const auto outcome = ask(*link, R::Status{});
    ASSERT_FALSE(outcome) << c.path;
    EXPECT_EQ(outcome.error(), c.trouble) << c.path;
    EXPECT_EQ(said(), std::vector<std::string>{"bramblecot (port): " + c.complaint + "\n"}) << c.path;
  }
}

TEST_F(LinkTest, SocketThatCannotBeMadeIsSilentWithoutComplaint) {
  auto link = linkTo(path);
  // Lower the descriptor limit to the lowest free descriptor, so the next
  // socket cannot be made; restored however the test ends.
  const int lowest = ::dup(0);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::optional<Link::Outcome> outcome;
  {
    const std::unique_ptr<rlimit, void (*)(rlimit*)> restore(&saved, [](rlimit* r) { ::setrlimit(RLIMIT_NOFILE, r); });
    outcome = ask(*link, R::Status{});
  }
  ASSERT_FALSE(*outcome);
  EXPECT_EQ(outcome->error(), DaemonTrouble::silent(std::strerror(EMFILE)));
  EXPECT_TRUE(said().empty());
}

TEST_F(LinkTest, SocketPathIsLimitedTo103Bytes) {
  const std::string base = dir.path() + "/";
  const std::string longest = base + std::string(Link::maxPathBytes - base.size(), 'a');
  ASSERT_EQ(longest.size(), 103u);
  {
    FakeDaemon daemon(longest);
    auto link = linkTo(longest);
    EXPECT_TRUE(isKind(ask(*link, R::Status{}), "status"));
  }
  const std::string tooLong = longest + "b";
  auto link = linkTo(tooLong);
  const auto outcome = ask(*link, R::Status{});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), DaemonTrouble::silent(tooLong + " is too long for a socket path"));
  EXPECT_TRUE(said().empty());
}

TEST_F(LinkTest, RepliesAreLinesHoweverTheyArrive) {
  FakeDaemon daemon(path);
  // Two replies in one write: the second answers the next request.
  daemon.script([&daemon](const nlohmann::json& request, int) {
    const std::string command = request["command"];
    if (command == "read_hooks")
      return Answer{R"({"result":"error","message":"first"})"
                    "\n"
                    R"({"result":"ok"})"
                    "\n"};
    if (command == "remove_cli") return Answer::silence();
    if (command == "status") return Answer::line(daemon.status());
    return Answer::line(R"({"result":"ok"})");
  });
  // One reply bigger than several reads.
  daemon.tunnels({linktest::tunnel("wg0", true, true, "auto", 3, std::string(200000, 'x'))});
  auto link = linkTo(path);

  const auto first = ask(*link, R::ReadHooks{"wg0"});
  ASSERT_TRUE(isKind(first, "error"));
  EXPECT_EQ(std::get<Proto::Responses::Error>(*first).message, "first");
  EXPECT_TRUE(isKind(ask(*link, R::RemoveCli{}), "ok"));

  const auto big = ask(*link, R::Status{});
  ASSERT_TRUE(isKind(big, "status"));
  const auto& state = std::get<Proto::Responses::Status>(*big).state;
  ASSERT_EQ(state.tunnels.size(), 1u);
  // Read whole to its end; of a label that long the app keeps the start.
  EXPECT_EQ(state.tunnels[0].label, std::string(Proto::keptBytes, 'x'));
  EXPECT_EQ(daemon.connections(), 1);
}

TEST_F(LinkTest, AStatusListIsMadeAtTheSizeTheLastOneHad) {
  FakeDaemon daemon(path);
  std::vector<nlohmann::json> five;
  for (int i = 0; i < 5; ++i) five.push_back(linktest::tunnel("wg" + std::to_string(i), true, true));
  daemon.tunnels(five);
  auto link = linkTo(path);
  // Read as handed over: a copy would have room for its size alone.
  const auto capacity = [&] {
    std::optional<std::size_t> room;
    link->ask(R::Status{}, [&](Link::Outcome reply) {
      ASSERT_TRUE(isKind(reply, "status"));
      const auto& tunnels = std::get<Proto::Responses::Status>(*reply).state.tunnels;
      EXPECT_EQ(tunnels.size(), 5u);
      room = tunnels.capacity();
    });
    queue.runUntil([&] { return room.has_value(); });
    return room.value_or(0);
  };
  (void)capacity();
  // A report that changed, so the line is read again.
  five[0] = linktest::tunnel("wg0", false, false);
  daemon.tunnels(five);
  // Grown one tunnel at a time, the list would have been moved as it grew
  // and kept room for eight.
  EXPECT_EQ(capacity(), 5u);
}

// While no figures are wanted, a status line that moved only in its
// figures is not read: the model is told it is the report it holds, with
// the report's new time, and the line stays at hand, read whole when a
// view asks for the latest figures. Wanted, every new line is read; after
// a status that failed, the same line is read again.
TEST_F(LinkTest, AStatusThatMovedOnlyInFiguresIsReadOnlyWhenFiguresAreWanted) {
  FakeDaemon daemon(path);
  const auto line = [](int at, int rx, bool up) {
    return R"({"result":"status","updated_at":)" + std::to_string(at) +
           R"(,"daemon_version":"1.0","network":null,"tunnels":[{"name":"wg0","desired_up":true,"actually_up":)" +
           (up ? "true" : "false") + R"(,"reason":"auto","last_handshake_age_secs":3,"rx_bytes":)" +
           std::to_string(rx) + R"(,"tx_bytes":7}]})";
  };
  // Set here between asks and read on the daemon's thread: the socket
  // between them orders nothing the thread sanitizer can see.
  std::mutex scripted;
  std::string next;
  bool hangUp = false;
  const auto setHangUp = [&](bool to) {
    std::lock_guard lock(scripted);
    hangUp = to;
  };
  daemon.script([&](const nlohmann::json& request, int) {
    if (request.value("command", "") != "status") return FakeDaemon::Answer::line(R"({"result":"ok"})");
    std::lock_guard lock(scripted);
    if (hangUp) return FakeDaemon::Answer::hangUp();
    return FakeDaemon::Answer::line(next);
  });
  auto link = linkTo(path);
  struct Told {
    bool ok = false;
    bool repeated = false;
    std::uint64_t at = 0;
    std::size_t tunnels = 0;
  };
  const auto poll = [&](std::string reply) {
    {
      std::lock_guard lock(scripted);
      next = std::move(reply);
    }
    Told told;
    bool handed = false;
    link->ask(
        R::Status{},
        [&](Link::Outcome outcome) {
          handed = true;
          if (!isKind(outcome, "status")) return;
          const auto& state = std::get<Proto::Responses::Status>(*outcome).state;
          told.ok = true;
          told.at = state.updatedAt;
          told.tunnels = state.tunnels.size();
        },
        [&](const Proto::Response&, bool repeated) { told.repeated = repeated; });
    EXPECT_TRUE(queue.runUntil([&] { return handed; }));
    return told;
  };
  const auto latestRx = [&]() -> std::optional<std::uint64_t> {
    auto latest = link->latestStatus();
    if (!latest || latest->tunnels.empty()) return std::nullopt;
    return latest->tunnels[0].rxBytes;
  };

  link->wantFigures(false);
  Told told = poll(line(1, 100, true));
  EXPECT_TRUE(told.ok && !told.repeated && told.tunnels == 1);
  told = poll(line(2, 250, true));
  EXPECT_TRUE(told.ok && told.repeated);
  EXPECT_EQ(told.at, 2u);
  EXPECT_EQ(told.tunnels, 0u);
  EXPECT_EQ(latestRx(), 250u);
  // The tunnel went down: more than figures.
  told = poll(line(3, 250, false));
  EXPECT_TRUE(told.ok && !told.repeated && told.tunnels == 1);

  link->wantFigures(true);
  told = poll(line(4, 300, false));
  EXPECT_TRUE(told.ok && !told.repeated && told.tunnels == 1);
  // The same line again is the report the model holds, wanted or not.
  told = poll(line(4, 300, false));
  EXPECT_TRUE(told.ok && told.repeated);
  EXPECT_EQ(told.at, 4u);

  link->wantFigures(false);
  setHangUp(true);
  EXPECT_FALSE(poll(line(5, 300, false)).ok);
  setHangUp(false);
  told = poll(line(5, 300, false));
  EXPECT_TRUE(told.ok && !told.repeated && told.tunnels == 1);
  EXPECT_EQ(latestRx(), 300u);
}

TEST_F(LinkTest, UnreadableRepliesCloseTheConnection) {
  const std::string cases[] = {
      "not json",
      R"({"result":"Ok"})",
      R"(["ok"])",
      R"({"result":"status"})",
  };
  for (const auto& reply : cases) {
    FakeDaemon daemon(path);
    daemon.script([reply](const nlohmann::json& request, int) {
      return request["command"] == "read_hooks" ? Answer::line(reply) : Answer::line(R"({"result":"ok"})");
    });
    complaints.clear();
    auto link = linkTo(path);
    const auto outcome = ask(*link, R::ReadHooks{"wg0"});
    ASSERT_FALSE(outcome) << reply;
    EXPECT_TRUE(outcome.error().words().starts_with("the daemon's answer could not be read: "))
        << outcome.error().words();
    EXPECT_EQ(said().size(), 1u);
    // Closed: the next request opens a new connection.
    EXPECT_TRUE(isKind(ask(*link, R::InstallCli{}), "ok"));
    EXPECT_EQ(daemon.connections(), 2) << reply;
  }
}

// A look sees each reply on the link's thread before the reply is handed
// over, and is told when a status line is the last one's again, byte for
// byte, however many other exchanges came between.
TEST_F(LinkTest, ALookSeesEachReplyFirstAndIsToldWhenAStatusLineComesAgain) {
  FakeDaemon daemon(path);
  daemon.tunnels({linktest::tunnel("wg0", true, true)});
  auto link = linkTo(path);
  struct Seen {
    std::string kind;
    bool repeated;
    bool beforeTheHandOver;
    bool onTheLinksThread;
  };
  std::vector<Seen> seen;  // the look and the completion both run before the next ask
  const auto asking = [&](Proto::Request request) {
    bool handed = false;
    link->ask(
        std::move(request), [&](Link::Outcome) { handed = true; },
        [&, test = std::this_thread::get_id()](const Proto::Response& reply, bool repeated) {
          seen.push_back({std::string(reply.wireName()), repeated, !handed, std::this_thread::get_id() != test});
        });
    ASSERT_TRUE(queue.runUntil([&] { return handed; }));
  };

  asking(R::Status{});
  asking(R::Status{});
  asking(R::ListPolicies{});
  asking(R::Status{});
  daemon.tunnels({linktest::tunnel("wg0", false, false)});
  asking(R::Status{});
  daemon.dropConnections();
  asking(R::Status{});
  const std::vector<std::pair<std::string, bool>> expected = {{"status", false}, {"status", true},  {"ok", false},
                                                              {"status", true},  {"status", false}, {"status", true}};
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::pair(seen[i].kind, seen[i].repeated), expected[i]);
    EXPECT_TRUE(seen[i].beforeTheHandOver);
    EXPECT_TRUE(seen[i].onTheLinksThread);
  }

  // No reply, nothing to look at.
  daemon.script([](const nlohmann::json&, int) { return Answer::hangUp(); });
  asking(R::Status{});
  EXPECT_EQ(seen.size(), expected.size());
}

// Every poll opens a new connection after an unreadable reply, and each new
// connection starts a new streak; the line is still said once until its
// words change or a reply is read in between.
TEST_F(LinkTest, AnUnreadableReplyAtEveryPollIsSaidOnceUntilItsWordsChangeOrAReplyIsRead) {
  FakeDaemon daemon(path);
  const std::string good = daemon.status();
  std::mutex mutex;
  std::string reply = "not json";
  daemon.script([&](const nlohmann::json& request, int) {
    if (request["command"] != "status") return Answer::line(R"({"result":"ok"})");
    std::lock_guard lock(mutex);
    return Answer::line(reply);
  });
  const auto answer = [&](std::string line) {
    std::lock_guard lock(mutex);
    reply = std::move(line);
  };
  auto link = linkTo(path);
  const auto poll = [&] {
    const auto outcome = ask(*link, R::Status{});
    return outcome ? std::string() : "bramblecot (port): " + outcome.error().words() + "\n";
  };

  const std::string first = poll();
  ASSERT_TRUE(first.starts_with("bramblecot (port): the daemon's answer could not be read: ")) << first;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(poll(), first);
  EXPECT_EQ(said(), std::vector<std::string>{first}) << "the same words, one line";
  EXPECT_GE(daemon.connections(), 5) << "each poll came on a new connection";

  answer(R"({"result":"Ok"})");
  const std::string other = poll();
  ASSERT_NE(other, first);
  EXPECT_EQ(poll(), other);
  EXPECT_EQ(said(), (std::vector<std::string>{first, other})) << "new words, one new line";

  answer(good);
  EXPECT_TRUE(isKind(ask(*link, R::Status{}), "status"));
  answer(R"({"result":"Ok"})");
  EXPECT_EQ(poll(), other);
  EXPECT_EQ(poll(), other);
  EXPECT_EQ(said(), (std::vector<std::string>{first, other, other})) << "a reply read between: said again, once";
}

TEST_F(LinkTest, AnEndlessReplyLineFailsInsteadOfGrowing) {
  FakeDaemon daemon(path);
  daemon.script([](const nlohmann::json& request, int) {
    if (request["command"] == "status") return Answer{std::string(Link::maxReplyBytes + 1, 'x')};
    return Answer::line(R"({"result":"ok"})");
  });
  auto link = linkTo(path);
  const auto outcome = ask(*link, R::Status{});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().words(),
            "the daemon's answer could not be read: the reply line is longer than 16777216 bytes");
}

TEST_F(LinkTest, TextsThatCannotBeEncodedAreReportedWithoutSecrets) {
  FakeDaemon daemon(path);
  auto link = linkTo(path);
  struct Case {
    Proto::Request request;
    std::string words;
  };
  const Case cases[] = {
      {R::WriteHooks{"wg0", Proto::Secret("hunter2 \xff")},
       R"(could not encode {"command":"write_hooks","tunnel":"wg0","hooks":"<redacted>"} (a secret in it is not valid UTF-8))"},
      {R::AddTunnel{"wg\xff", Proto::Secret("hunter2"), Proto::Secret("hunter3")},
       "could not encode add_tunnel request (a text in it is not valid UTF-8)"},
  };
  for (const auto& c : cases) {
    const auto outcome = ask(*link, c.request);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().words(), c.words);
    for (const auto& line : said()) EXPECT_EQ(line.find("hunter"), std::string::npos) << line;
  }
  for (const auto& entry : daemon.log()) EXPECT_NE(entry.command(), "write_hooks");
}

TEST_F(LinkTest, EachExchangeArmsItsSocketWithWhatIsLeftOfItsBound) {
  // Read back rather than waited for: a hung read or write can last no
  // longer than the time-outs the socket carries.
  FakeDaemon daemon(path);
  struct Case {
    std::string what;
    double bound;
    std::function<Link::Outcome(Link&)> exchange;
  };
  const Case cases[] = {
      {"ordinary", 3.0, [this](Link& link) { return ask(link, R::Status{}); }},
      {"last", 1.5, [this](Link& link) { return askLast(link, R::StandDown{true}, seams::Seconds(1.5)); }},
  };
  // The kernel keeps time-outs in clock ticks, so a value reads back rounded
  // up to the next tick.
  const double tick = 0.011;
  for (const auto& c : cases) {
    auto link = linkTo(path, seams::Seconds(c.bound));
    ASSERT_TRUE(c.exchange(*link)) << c.what;
    const auto set = linktest::clientTimeouts(path);
    ASSERT_TRUE(set) << c.what;
    EXPECT_GT(set->receive, 0) << c.what;
    EXPECT_LE(set->receive, c.bound + tick) << c.what;
    EXPECT_GT(set->send, 0) << c.what;
    EXPECT_LE(set->send, c.bound + tick) << c.what;
  }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Room for a loaded machine between a bound running out and its outcome
// arriving; far less than a second bound would take.
constexpr double slack = 0.4;

TEST_F(LinkTest, AnExchangeLeftUnansweredFailsAtItsBoundAndItsConnectionCloses) {
  FakeDaemon daemon(path);
  const double bound = 0.3;
  auto link = linkTo(path, seams::Seconds(bound));
  ASSERT_TRUE(isKind(ask(*link, R::Status{}), "status"));
  daemon.script([&daemon](const nlohmann::json& request, int connection) {
    if (connection == 1 && request["command"] == "list_policies") return Answer::silence();
    return request["command"] == "status" ? Answer::line(daemon.status()) : Answer::line(R"({"result":"ok"})");
  });

  const auto start = std::chrono::steady_clock::now();
  const auto outcome = ask(*link, R::ListPolicies{});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), DaemonTrouble::silent(Link::notAnswering));
  EXPECT_LT(secondsSince(start), bound + slack);
  // The bound is spent, so there is no retry.
  EXPECT_EQ(daemon.connections(), 1);
  EXPECT_EQ(said(), std::vector<std::string>{"bramblecot (port): The daemon is not answering.\n"});

  // A late reply on the old connection cannot be taken for the next one's.
  EXPECT_TRUE(isKind(ask(*link, R::Status{}), "status"));
  EXPECT_EQ(daemon.connections(), 2);
}

TEST_F(LinkTest, RequestsQueuedBehindAHungOneFailWithinTheirOwnBound) {
  FakeDaemon daemon(path);
  const double bound = 0.3;
  auto link = linkTo(path, seams::Seconds(bound));
  ASSERT_TRUE(isKind(ask(*link, R::Status{}), "status"));
  daemon.script([](const nlohmann::json&, int) { return Answer::silence(); });

  const Proto::Request requests[] = {R::Status{}, R::ListPolicies{}, R::InstallCli{}};
  std::vector<std::optional<Link::Outcome>> outcomes(std::size(requests));
  std::vector<double> waited(std::size(requests));
  for (std::size_t i = 0; i < std::size(requests); ++i) {
    link->ask(requests[i], [&, i, start = std::chrono::steady_clock::now()](Link::Outcome o) {
      waited[i] = secondsSince(start);
      outcomes[i] = std::move(o);
    });
  }
  queue.runUntil([&] { return std::ranges::all_of(outcomes, [](const auto& o) { return o.has_value(); }); });
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    ASSERT_TRUE(outcomes[i]) << i;
    ASSERT_FALSE(*outcomes[i]) << i;
    EXPECT_EQ(outcomes[i]->error(), DaemonTrouble::silent(Link::notAnswering)) << i;
    EXPECT_LT(waited[i], bound + slack) << i;
  }
}

TEST_F(LinkTest, APreambleLeftUnansweredClosesItsConnection) {
  FakeDaemon daemon(path);
  daemon.script([&daemon](const nlohmann::json& request, int connection) {
    if (connection == 1 && request["command"] == "stand_down") return Answer::silence();
    return request["command"] == "status" ? Answer::line(daemon.status()) : Answer::line(R"({"result":"ok"})");
  });
  auto link = linkTo(path, seams::Seconds(0.3));
  const auto outcome = ask(*link, R::Status{});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), DaemonTrouble::silent(Link::notAnswering));
  // The request never went out on a connection whose replies are out of step.
  EXPECT_EQ(daemon.commands(), std::vector<std::string>{"stand_down"});
  EXPECT_TRUE(isKind(ask(*link, R::Status{}), "status"));
  EXPECT_EQ(daemon.connections(), 2);
}

TEST_F(LinkTest, TheLastExchangeCutsAHungOneShortAndNothingFollowsIt) {
  FakeDaemon daemon(path);
  daemon.script([&daemon](const nlohmann::json& request, int connection) {
    if (connection == 1 && request["command"] == "status") return Answer::silence();
    return request["command"] == "status" ? Answer::line(daemon.status()) : Answer::line(R"({"result":"ok"})");
  });
  // The ordinary bound would hold the hung status for ten seconds.
  auto link = linkTo(path);
  ASSERT_TRUE(isKind(ask(*link, R::ListPolicies{}), "ok"));
  bool reported = false;
  link->ask(R::Status{}, [&](Link::Outcome) { reported = true; });
  while (daemon.commands().size() < 3) std::this_thread::yield();
  link->ask(R::InstallCli{}, [&](Link::Outcome) { reported = true; });

  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(isKind(askLast(*link, R::StandDown{true}, seams::Seconds(2.0)), "ok"));
  EXPECT_LT(secondsSince(start), 1.0);
  link->ask(R::RemoveCli{}, [&](Link::Outcome) { reported = true; });
  link->assertSsid("Cafe", [&] { reported = true; });
  link.reset();
  queue.drain();

  // The cut, the queued and the later requests report nothing and send
  // nothing; the stand-down went out on a fresh connection, last.
  EXPECT_FALSE(reported);
  const auto log = daemon.log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(daemon.commands(),
            (std::vector<std::string>{"stand_down", "list_policies", "status", "stand_down", "stand_down"}));
  EXPECT_EQ(log[3].request, (nlohmann::json{{"command", "stand_down"}, {"down", false}}));
  EXPECT_EQ(log[4].request, (nlohmann::json{{"command", "stand_down"}, {"down", true}}));
  EXPECT_EQ(log[4].connection, 2);
  EXPECT_TRUE(said().empty());
}

TEST_F(LinkTest, TheLastExchangeIsBoundedAsAWholeWhereverTheDaemonStops) {
  const auto silent = [](const nlohmann::json&, int) { return Answer::silence(); };
  const nlohmann::json present = {{"command", "stand_down"}, {"down", false}};
  const nlohmann::json going = {{"command", "stand_down"}, {"down", true}};
  const std::string timedOut = std::strerror(EAGAIN);
  struct Case {
    std::string what;
    // Run before the last exchange, with the daemon answering everything.
    std::function<void(Link&, FakeDaemon&)> before;
    std::vector<nlohmann::json> lastConnection;  // what the connection used last carried
    bool answered;
  };
  const Case cases[] = {
      {"only the stand-down unanswered, on the open connection",
       [this](Link& link, FakeDaemon& daemon) {
         ASSERT_TRUE(ask(link, R::Status{}));
         daemon.script([](const nlohmann::json& request, int) {
           return request == nlohmann::json{{"command", "stand_down"}, {"down", true}}
                      ? Answer::silence()
                      : Answer::line(R"({"result":"ok"})");
         });
       },
       {present, {{"command", "status"}}, going},
       false},
      {"nothing answered on the fresh connection of a retry, a Wi-Fi name known",
       [&](Link& link, FakeDaemon& daemon) {
         assertSsid(link, "Cafe");
         daemon.script(silent);
         daemon.dropConnections();
       },
       {{{"command", "set_ssid"}, {"ssid", "Cafe"}}, present, going},
       false},
      {"nothing answered, no connection open",
       [&](Link&, FakeDaemon& daemon) { daemon.script(silent); },
       {present, going},
       false},
      {"the daemon restarted and answers",
       [this](Link& link, FakeDaemon& daemon) {
         ASSERT_TRUE(ask(link, R::Status{}));
         daemon.dropConnections();
       },
       {present, going},
       true},
  };
  const double within = 0.5;
  for (const auto& c : cases) {
    FakeDaemon daemon(path);
    complaints.clear();
    auto link = linkTo(path);
    c.before(*link, daemon);

    const auto start = std::chrono::steady_clock::now();
    const auto outcome = askLast(*link, R::StandDown{true}, seams::Seconds(within));
    EXPECT_LT(secondsSince(start), within + slack) << c.what;
    if (c.answered) {
      EXPECT_TRUE(isKind(outcome, "ok")) << c.what;
      EXPECT_TRUE(said().empty()) << c.what;
    } else {
      ASSERT_FALSE(outcome) << c.what;
      EXPECT_EQ(outcome.error(), DaemonTrouble::silent(timedOut)) << c.what;
      EXPECT_EQ(said(), std::vector<std::string>{"bramblecot (port): " + timedOut + "\n"}) << c.what;
    }
    const auto log = daemon.log();
    ASSERT_FALSE(log.empty()) << c.what;
    std::vector<nlohmann::json> last;
    for (const auto& entry : log) {
      if (entry.connection == log.back().connection) last.push_back(entry.request);
    }
    EXPECT_EQ(last, c.lastConnection) << c.what;
  }
}

TEST_F(LinkTest, DestroyingTheLinkCutsABlockedExchangeShort) {
  FakeDaemon daemon(path);
  daemon.script([](const nlohmann::json&, int) { return Answer::silence(); });
  auto link = linkTo(path);
  bool called = false;
  link->ask(R::Status{}, [&](Link::Outcome) { called = true; });
  link->ask(R::Status{}, [&](Link::Outcome) { called = true; });
  // Wait until the daemon holds the first request, then tear down.
  while (daemon.commands().empty()) std::this_thread::yield();
  link.reset();
  queue.drain();
  EXPECT_FALSE(called);
  EXPECT_TRUE(said().empty());
}

TEST_F(LinkTest, DestroyingTheLinkDoesNotRetryOnANewConnection) {
  FakeDaemon daemon(path);
  auto link = linkTo(path);
  ASSERT_TRUE(isKind(ask(*link, R::Status{}), "status"));
  // The connection is an earlier exchange's, so a failure on it would
  // normally be retried; a retry would meet the same silence and never end.
  daemon.script([](const nlohmann::json&, int) { return Answer::silence(); });
  link->ask(R::ListPolicies{}, [](Link::Outcome) {});
  while (daemon.commands().size() < 3) std::this_thread::yield();
  link.reset();
  EXPECT_EQ(daemon.connections(), 1);
  EXPECT_TRUE(said().empty());
}

extern "C" void ignoreSignal(int) {}

TEST_F(LinkTest, SignalsDoNotInterruptTheWorkersReads) {
  struct sigaction action {};
  action.sa_handler = ignoreSignal;  // no SA_RESTART: a read it lands in would fail
  struct sigaction previous {};
  ::sigaction(SIGUSR1, &action, &previous);

  // Only the link's worker is created with the signal unblocked, so unless
  // it blocks signals itself, every one sent below lands in its read.
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
  FakeDaemon daemon(path);
  std::promise<void> release;
  auto released = release.get_future().share();
  daemon.script([&daemon, released](const nlohmann::json& request, int) {
    if (request["command"] == "status") {
      released.wait();
      return Answer::line(daemon.status());
    }
    return Answer::line(R"({"result":"ok"})");
  });
  pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
  auto link = linkTo(path);
  pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
  std::optional<Link::Outcome> outcome;
  link->ask(R::Status{}, [&](Link::Outcome o) { outcome = std::move(o); });
  while (daemon.commands().size() < 2) std::this_thread::yield();
  for (int i = 0; i < 50; ++i) ::kill(::getpid(), SIGUSR1);
  release.set_value();
  queue.runUntil([&] { return outcome.has_value(); });
  EXPECT_TRUE(isKind(*outcome, "status"));
  pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
  ::sigaction(SIGUSR1, &previous, nullptr);
}

TEST_F(LinkTest, ArbitraryReplyBytesGiveAReplyOrWordsNeverACrash) {
  FakeDaemon daemon(path);
  std::mt19937 random(20261212);
  const std::vector<std::string> pieces = {
      R"({"result":"ok"})",
      R"({"result":"error","message":"x"})",
      "{",
      "}",
      "\"",
      "\\",
      "\xFF",
      "\xC3",
      R"("result")",
      ":",
      R"("status")",
      ",",
      "null",
      "[",
      "]",
      " ",
      "\n",
      std::string(1, '\0'),
  };
  std::mutex randomMutex;
  daemon.script([&](const nlohmann::json&, int) {
    std::lock_guard lock(randomMutex);
    std::string bytes;
    const int count = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < count; ++i)
      bytes += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    // Every answer ends a line or the connection, so no exchange waits forever.
    if (std::uniform_int_distribution<int>(0, 3)(random) == 0) return Answer{bytes, true};
    return Answer{bytes + "\n"};
  });
  auto link = linkTo(path);
  for (int i = 0; i < 300; ++i) {
    const auto outcome = ask(*link, R::Status{});
    if (!outcome) {
      EXPECT_TRUE(outcome.error().isSilent());
      EXPECT_FALSE(outcome.error().words().empty());
    }
  }
}

TEST(LinkPath, ComesFromTheEnvironmentOnce) {
  // The process-wide value is read on first use; later changes are ignored.
  const char* moved = std::getenv("BRAMBLECOT_SOCKET");
  const std::string expected = moved ? moved : "/var/run/bramblecot/control.sock";
  EXPECT_EQ(Link::path(), expected);
  ::setenv("BRAMBLECOT_SOCKET", "/elsewhere", 1);
  EXPECT_EQ(Link::path(), expected);
  if (moved) {
    ::setenv("BRAMBLECOT_SOCKET", expected.c_str(), 1);
  } else {
    ::unsetenv("BRAMBLECOT_SOCKET");
  }
}

}  // namespace
