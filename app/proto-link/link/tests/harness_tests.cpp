// The link and the model against the harness daemon, a real program that
// speaks the control protocol, with its scripted faults.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>

#include "link/daemon.hpp"
#include "link/link.hpp"
#include "support.hpp"
#include "testing/harness_process.hpp"

namespace {

namespace R = Proto::Requests;

// Sends this process's standard error to a file while alive.
class CapturedStderr {
 public:
  CapturedStderr() : file_(dir_.path() + "/stderr") {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(file_.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~CapturedStderr() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  std::string text() const {
    std::ifstream in(file_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  linktest::TempDir dir_;
  std::string file_;
  int saved_ = -1;
};

using linktest::isKind;

class HarnessTest : public linktest::LinkFixture {
 protected:
  // The commands of the logged requests, with their connection numbers.
  static std::vector<std::pair<int, std::string>> logged(const harness::HarnessProcess& daemon) {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& entry : daemon.log()) {
      out.emplace_back(entry.value("connection", 0),
                       entry["command"].is_string() ? entry["command"].get<std::string>() : "");
    }
    return out;
  }
};

TEST_F(HarnessTest, NoDaemonWritesOneLineToStandardErrorThenSilenceUntilSuccess) {
  harness::HarnessProcess daemon;
  const std::string path = daemon.socketPath();
  daemon.stop();

  CapturedStderr captured;
  {
    Link link(queue.executor(), path);  // complains on the real standard error
    for (int i = 0; i < 3; ++i) {
      const auto outcome = ask(link, R::Status{});
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), DaemonTrouble::notRunning());
    }
    daemon.restart();
    EXPECT_TRUE(isKind(ask(link, R::Status{}), "status"));
    EXPECT_TRUE(isKind(ask(link, R::Status{}), "status"));
  }
  EXPECT_EQ(captured.text(), "bramblecot (port): nothing is listening at " + path + "\n");
}

TEST_F(HarnessTest, RestartBetweenTwoPollsIsRetriedWithThePreambleAndNoComplaint) {
  harness::HarnessProcess daemon;
  auto link = linkTo(daemon.socketPath());
  assertSsid(*link, "Home");
  ASSERT_TRUE(isKind(ask(*link, R::Status{}), "status"));

  daemon.restart();
  const auto before = daemon.log().size();
  const auto outcome = ask(*link, R::Status{});
  ASSERT_TRUE(isKind(outcome, "status"));

  const auto entries = daemon.log();
  std::vector<std::string> after;
  for (std::size_t i = before; i < entries.size(); ++i) after.push_back(entries[i]["line"]);
  EXPECT_EQ(after, (std::vector<std::string>{R"({"command":"set_ssid","ssid":"Home"})",
                                             R"({"command":"stand_down","down":false})", R"({"command":"status"})"}));
  // The daemon knows the name again, from the new connection. Asked on a
  // connection of its own: the new daemon's report may match the last one
  // but for its live figures, which the link then hands on unread.
  EXPECT_EQ(nlohmann::json::parse(daemon.request(R"({"command":"status"})"))["ssid"], "Home");
  EXPECT_TRUE(said().empty());
}

TEST_F(HarnessTest, FailureOnAFreshConnectionIsNotRetried) {
  harness::HarnessProcess daemon;
  daemon.control("fault close 1 status");
  auto link = linkTo(daemon.socketPath());
  const auto outcome = ask(*link, R::Status{});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), DaemonTrouble::silent("the daemon closed the connection"));
  // One connection, the preamble and the request; no second connection.
  const auto log = logged(daemon);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].second, "stand_down");
  EXPECT_EQ(log[1].second, "status");
  EXPECT_EQ(log[0].first, log[1].first);
  EXPECT_EQ(daemon.control("connections"), "0");
  EXPECT_EQ(said(), std::vector<std::string>{"bramblecot (port): the daemon closed the connection\n"});
}

TEST_F(HarnessTest, FailureOnAnOpenConnectionIsRetriedOnce) {
  harness::HarnessProcess daemon;
  auto link = linkTo(daemon.socketPath());
  ASSERT_TRUE(isKind(ask(*link, R::Status{}), "status"));
  daemon.control("fault garbage 1 status");
  EXPECT_TRUE(isKind(ask(*link, R::Status{}), "status"));
  EXPECT_TRUE(said().empty());

  daemon.control("fault close 2 status");
  EXPECT_FALSE(ask(*link, R::Status{}));
  EXPECT_EQ(said().size(), 1u);
}

TEST_F(HarnessTest, TwoRepliesInOneReadAnswerTwoRequestsInTurn) {
  harness::HarnessProcess daemon;
  auto link = linkTo(daemon.socketPath());
  daemon.control("fault two_replies 1 list_policies");
  EXPECT_TRUE(isKind(ask(*link, R::ListPolicies{}), "policies"));
  // The extra line answers the next request; that request's own reply then
  // answers the one after.
  EXPECT_TRUE(isKind(ask(*link, R::ListNetworks{}), "ok"));
  EXPECT_TRUE(isKind(ask(*link, R::InstallCli{}), "networks"));
}

TEST_F(HarnessTest, FaultsBecomeTroubleWithTheirWords) {
  harness::HarnessProcess daemon;
  const std::string unreadable = "the daemon's answer could not be read: ";
  struct Case {
    std::string fault;
    std::string wordsStart;  // empty: the exchange succeeds
  };
  const Case cases[] = {
      {"close", "the daemon closed the connection"},
      {"garbage", unreadable},
      {"unknown_result", unreadable + "unknown Response: surprise"},
      {"non_utf8", unreadable},
      {"no_newline", "the daemon closed the connection"},
      {"split", ""},
  };
  for (const auto& c : cases) {
    daemon.control("fault " + c.fault + " 1 status");
    complaints.clear();
    auto link = linkTo(daemon.socketPath());  // fresh: no retry hides the fault
    const auto outcome = ask(*link, R::Status{});
    if (c.wordsStart.empty()) {
      EXPECT_TRUE(isKind(outcome, "status")) << c.fault;
      continue;
    }
    ASSERT_FALSE(outcome) << c.fault;
    EXPECT_TRUE(outcome.error().isSilent()) << c.fault;
    EXPECT_TRUE(outcome.error().words().starts_with(c.wordsStart)) << c.fault << ": " << outcome.error().words();
    EXPECT_EQ(said(), std::vector<std::string>{"bramblecot (port): " + outcome.error().words() + "\n"}) << c.fault;
  }
}

TEST_F(HarnessTest, HangingDaemonIsBoundedByTheDeadline) {
  harness::HarnessProcess daemon;
  auto link = linkTo(daemon.socketPath());
  // Stand-down on a connection opened for it: the preamble and the request
  // both meet a daemon that never answers.
  daemon.control("fault hang 5");
  const auto start = std::chrono::steady_clock::now();
  const auto outcome = askLast(*link, R::StandDown{true}, seams::Seconds(0.1));
  const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), DaemonTrouble::silent(std::strerror(EAGAIN)));
  // Half the link's own answer bound: an exchange that waited that bound
  // out instead of the deadline ends past it, and 0.1 s ends far inside it
  // however loaded the machine.
  EXPECT_LT(waited.count(), Link::answerBound / 2);
  daemon.control("release");
}

TEST_F(HarnessTest, SocketThatThisAccountMayNotReachIsNotPermitted) {
  harness::HarnessProcess daemon;
  const std::string path = daemon.socketPath();
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // As an ordinary account: the daemon's directory is closed to it.
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    if (::getuid() != 0) ::chmod(path.c_str(), 0);
    linktest::ManualQueue childQueue;
    std::string line;
    std::optional<Link::Outcome> outcome;
    {
      Link link(childQueue.executor(), path, [&](std::string_view l) { line = l; });
      link.ask(R::Status{}, [&](Link::Outcome o) { outcome = std::move(o); });
      childQueue.runUntil([&] { return outcome.has_value(); });
    }
    const std::string result = (outcome && !*outcome && outcome->error().isNotPermitted() ? "notPermitted|"
                                                                                          : "other|") +
                               line;
    [[maybe_unused]] auto written = ::write(report[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string got;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(got, "notPermitted|bramblecot (port): " + path + " refused this account\n");
}

// --- The model over the harness.

TEST_F(HarnessTest, ModelPollsWatchesARaisingTunnelAndSettlesASwitch) {
  harness::HarnessProcess daemon(
      R"({"tunnels":[{"name":"wg0","config":"[Interface]\nPrivateKey = a\n[Peer]\nPublicKey = b\n","come_up_secs":3}]})");
  seams::SteppedTimeline clock{0, linktest::wallStart};
  auto wifiPlatform = std::make_shared<linktest::FakeWiFi::Shared>();
  Daemon model(queue.executor(), clock, linkTo(daemon.socketPath()),
               std::make_unique<WiFi>(std::make_unique<linktest::FakeWiFi>(wifiPlatform), clock, queue.executor()));
  const auto poll = [&] {
    if (!model.ticking()) {
      model.start();
    } else {
      clock.runNext();
    }
    queue.runUntil([&] { return clock.pending() == 1; });
  };

  poll();
  ASSERT_TRUE(model.state());
  ASSERT_EQ(model.tunnels().size(), 1u);
  EXPECT_FALSE(model.tunnels()[0].actuallyUp);

  model.expect("wg0", true);
  bool forced = false;
  model.force("wg0", Proto::Force::on, [&](bool ok) { forced = ok; });
  queue.runUntil([&] { return forced; });
  poll();  // the daemon has it up, no handshake yet: raising
  EXPECT_TRUE(model.pending().empty());
  EXPECT_TRUE(model.watching());
  EXPECT_TRUE(nlohmann::json::parse(daemon.control("get"))["watching"].get<bool>());

  daemon.control("advance 5");
  poll();  // handshake done: one watching off
  EXPECT_FALSE(model.watching());
  EXPECT_FALSE(nlohmann::json::parse(daemon.control("get"))["watching"].get<bool>());
  EXPECT_TRUE(model.tunnels()[0].actuallyUp);
  EXPECT_FALSE(model.faltering());
  EXPECT_TRUE(said().empty());
}

// The Wi-Fi name comes from nmcli on the reader's worker; the first
// connection still greets the daemon with it, ahead of everything else.
TEST_F(HarnessTest, TheFirstGreetingCarriesTheWiFiNameNmcliKnows) {
  harness::HarnessProcess daemon(R"({"tunnels":[]})");
  linktest::TempDir answers;
  std::ofstream(answers.path() + "/wifi") << "no:Neighbour\nyes:Home\n";
  ::setenv("FAKE_NMCLI_DIR", answers.path().c_str(), 1);
  seams::SteppedTimeline clock{0, linktest::wallStart};
  Daemon model(queue.executor(), clock, linkTo(daemon.socketPath()),
               std::make_unique<WiFi>(WiFi::networkManager(FAKE_NMCLI), clock, queue.executor()));
  model.start();
  ASSERT_TRUE(queue.runUntil([&] { return clock.pending() == 1; }));
  ASSERT_TRUE(model.state());
  const auto lines = daemon.requestLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(lines[0]), (nlohmann::json{{"command", "set_ssid"}, {"ssid", "Home"}}));
  EXPECT_EQ(nlohmann::json::parse(lines[1]), (nlohmann::json{{"command", "stand_down"}, {"down", false}}));
  ::unsetenv("FAKE_NMCLI_DIR");
}

}  // namespace
