// The real app against the harness daemon: started offscreen in harness
// mode, watched through the daemon's request log, and quit with SIGTERM.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "account/https_client.hpp"
#include "account/plane_endpoint.hpp"
#include "link/daemon.hpp"
#include "link/wifi.hpp"
#include "settings-update/updates.hpp"
#include "support.hpp"
#include "testing/child_process.hpp"
#include "testing/harness_process.hpp"
#include "testing/plane_process.hpp"
#include "testing/private_bus.hpp"
#include "testing/resident.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The app as a child process with its own home, so nothing of the user's
// settings is read or written; its standard error goes to a file.
class AppProcess {
 public:
  // `arguments` go after the program's name; `folder`, when given, is the
  // working folder; `errors` names the standard error file within `home`.
  AppProcess(const std::filesystem::path& home, std::map<std::string, std::string> extra,
             std::vector<std::string> arguments = {}, std::string folder = {}, std::string errors = "stderr.txt",
             std::string program = BRAMBLECOT_APP_PROGRAM)
      : home_(home), errorsName_(std::move(errors)) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      const auto eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env.erase("BRAMBLECOT_SOCKET");
    env["HOME"] = home.string();
    env["XDG_CONFIG_HOME"] = (home / "config").string();
    env["XDG_RUNTIME_DIR"] = (home / "run").string();
    // No session bus: the app's account store must not reach (or prompt on)
    // the keyring of a desktop the tests happen to run in.
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home / "no-bus").string();
    // Nor the machine's logind: a test that wants one starts its own.
    env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + (home / "no-system-bus").string();
    env["QT_QPA_PLATFORM"] = "offscreen";
    for (auto& [key, value] : extra) env[key] = value;
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);

    std::vector<std::string> strings;
    for (const auto& [key, value] : env) strings.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorsPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv{program.data()};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) throw std::runtime_error("could not start " + program);
  }
  ~AppProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void signal(int number) { ::kill(pid_, number); }
  pid_t pid() const { return pid_; }
  // The exit status once the process ends; nothing if it is still running
  // after `limit` (a guard against a hung app).
  std::optional<int> ended(std::chrono::seconds limit) {
    const pid_t pid = pid_;
    auto done = std::async(std::launch::async, [pid] {
      int status = 0;
      ::waitpid(pid, &status, 0);
      return status;
    });
    if (done.wait_for(limit) != std::future_status::ready) {
      ::kill(pid_, SIGKILL);
      done.wait();
      pid_ = -1;
      return std::nullopt;
    }
    pid_ = -1;
    return done.get();
  }
  std::filesystem::path errorsPath() const { return home_ / errorsName_; }
  std::string errors() const {
    std::ifstream in(errorsPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path home_;
  std::string errorsName_;
  pid_t pid_ = -1;
};

class TempHome {
 public:
  TempHome() {
    char name[] = "/tmp/bramblecot-app-XXXXXX";
    if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp");
    path = name;
  }
  ~TempHome() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

std::vector<nlohmann::json> requests(const harness::HarnessProcess& daemon) {
  std::vector<nlohmann::json> out;
  for (const auto& line : daemon.requestLines()) out.push_back(nlohmann::json::parse(line));
  return out;
}

// Waits (on the harness, not on a clock of the app) until the daemon has
// taken `count` requests; each wait is bounded by the harness.
void awaitRequests(harness::HarnessProcess& daemon, int count) {
  for (int attempt = 0;; ++attempt) {
    try {
      daemon.control("wait_requests " + std::to_string(count));
      return;
    } catch (const std::runtime_error&) {
      if (attempt == 5) throw;
    }
  }
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The line the app writes when its stand-down at quit runs out of time.
std::string timedOutLine() { return std::string("bramblecot (port): ") + std::strerror(EAGAIN); }

// How long a quit may take here. The app's own bounds are pinned where they
// are kept: the stand-down bounded as a whole by the link's tests, in
// process and with a short bound of their own, and the wait for sheets by
// the delegate's on a fake clock. This real process is timed only against
// what those cannot show, a quit held by an ordinary request's bound, which
// runs the full answer bound from when that request went out. Everything a
// good quit does (one beat of the poll, the stand-down's bound, Qt's
// teardown and exit) fits well inside it even on a machine loaded enough to
// stretch the teardown to seconds, which a bound of the stand-down's own
// size did not survive.
constexpr double heldBound = Link::answerBound;
static_assert(heldBound >= 4 * Daemon::quitting && heldBound >= 4 * Daemon::beat);

struct Ended {
  double seconds;  // from the start given to quit()
  int status;
};

// Sends SIGTERM and waits for the app to end: how long since `start` (by
// default, the signal), and its status.
std::optional<Ended> quit(AppProcess& app, std::optional<Clock::time_point> start = std::nullopt) {
  const auto from = start.value_or(Clock::now());
  app.signal(SIGTERM);
  const auto status = app.ended(std::chrono::seconds(20));
  if (!status) return std::nullopt;
  return Ended{secondsSince(from), *status};
}

void expectEndedWithin(const std::optional<Ended>& ended, double bound) {
  ASSERT_TRUE(ended.has_value()) << "the app did not end after SIGTERM";
  EXPECT_TRUE(WIFEXITED(ended->status));
  EXPECT_EQ(WEXITSTATUS(ended->status), 0);
  EXPECT_LT(ended->seconds, bound);
}

// The lines of the app's standard error that it wrote itself.
std::vector<std::string> ownLines(const AppProcess& app) {
  std::vector<std::string> out;
  std::istringstream in(app.errors());
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("bramblecot")) out.push_back(line);
  }
  return out;
}

// A quit that meets an answering daemon, or none, waits for no bound: it
// ends, and never says its stand-down ran out of time. The clock only
// catches a quit that hangs.
void expectQuitWithoutWaiting(AppProcess& app) {
  expectEndedWithin(quit(app), heldBound);
  const auto lines = ownLines(app);
  EXPECT_EQ(std::ranges::count(lines, timedOutLine()), 0) << app.errors();
}

// nmcli stood in for by a script that reports `ssid` as the Wi-Fi network in
// use, or no Wi-Fi at all; the environment that puts it first on the path.
std::map<std::string, std::string> wifiNamed(const std::filesystem::path& home, std::optional<std::string> ssid) {
  const auto bin = home / "bin";
  const auto answers = home / "nmcli";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(answers);
  std::filesystem::create_symlink(FAKE_NMCLI, bin / "nmcli");
  if (ssid) std::ofstream(answers / "wifi") << "yes:" << *ssid << "\n";
  const char* path = std::getenv("PATH");
  return {{"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")}, {"FAKE_NMCLI_DIR", answers.string()}};
}

// A NetworkManager that takes 1.5 s over every question, on a machine with
// only a wired profile: the one-second poll goes on, since nmcli runs on the
// Wi-Fi reader's worker, and the profiles are not asked for on every tick.
// The polls are counted as the daemon takes them, eight within 15 s: a
// poll that waited on nmcli would take 2.5 s each, 20 s for the eight,
// where they took 8.1 s at a load of 38 on eight cores. The beat itself is
// pinned on the delegate's fake clock.
TEST(AppProcess, ASlowNmcliOnAWiredMachineHoldsNoPoll) {
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  TempHome home;
  auto env = wifiNamed(home.path, std::nullopt);
  std::ofstream(home.path / "nmcli" / "wifi") << "no:Neighbour\n";
  std::ofstream(home.path / "nmcli" / "connections") << "802-3-ethernet:e1\n";
  std::ofstream(home.path / "nmcli" / "slow") << "1.5\n";
  env["BRAMBLECOT_SOCKET"] = daemon.socketPath().string();
  AppProcess app(home.path, env);

  const auto statuses = [&] { return std::ranges::count(requests(daemon), nlohmann::json{{"command", "status"}}); };
  const auto profileLookups = [&] {
    std::ifstream in(home.path / "nmcli" / "calls");
    int count = 0;
    for (std::string line; std::getline(in, line);)
      count += line.find("TYPE,UUID connection show") != std::string::npos;
    return count;
  };
  // From the second status on, the networks are filed on every tick.
  awaitRequests(daemon, 4);
  const auto first = statuses();
  const auto lookupsBefore = profileLookups();
  const auto start = Clock::now();
  constexpr long wanted = 8;
  constexpr double deadline = 15;
  for (int taken = std::stoi(daemon.control("requests"));
       statuses() - first < wanted && secondsSince(start) < deadline;)
    awaitRequests(daemon, ++taken);
  const double seconds = secondsSince(start);
  const auto polled = statuses() - first;
  EXPECT_GE(polled, wanted) << "in " << seconds << " s";
  // The known networks are asked for again once they are knownSecs old,
  // which a slow count may outlast.
  EXPECT_LE(profileLookups() - lookupsBefore, 1 + int(seconds / WiFi::knownSecs)) << "profiles looked up on every tick";
  std::cout << "status polls in " << seconds << " s: " << polled << "\n";
  expectQuitWithoutWaiting(app);
}

// The beat of the poll is the delegate's, pinned there on a fake clock; here
// only the order of what the running app asks, and its last word.
TEST(AppProcess, PollsTheHarnessAndStandsDownOnQuit) {
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  TempHome home;
  AppProcess app(home.path, {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()}});

  awaitRequests(daemon, 4);
  const auto log = requests(daemon);

  // The preamble of the connection (the Wi-Fi name only when one is
  // known), then the poll.
  std::size_t at = 0;
  if (log.at(at).value("command", "") == "set_ssid") ++at;
  EXPECT_EQ(log.at(at), (nlohmann::json{{"command", "stand_down"}, {"down", false}}));
  std::size_t statuses = 0;
  for (std::size_t i = at + 1; i < log.size(); ++i) {
    const std::string command = log[i].value("command", "");
    // A changed Wi-Fi name may be announced between passes.
    if (command == "set_ssid") continue;
    EXPECT_EQ(log[i], (nlohmann::json{{"command", "status"}})) << i;
    ++statuses;
  }
  EXPECT_GE(statuses, 2u);

  expectQuitWithoutWaiting(app);

  const auto after = requests(daemon);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), (nlohmann::json{{"command", "stand_down"}, {"down", true}}));

  // Harness mode never registers the app to open at login.
  EXPECT_FALSE(std::filesystem::exists(home.path / "config" / "autostart" / "bramblecot.desktop"));
  EXPECT_EQ(app.errors().find("bramblecot"), std::string::npos) << app.errors();
}

TEST(AppProcess, QuitEndsWhenTheDaemonHasGone) {
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  TempHome home;
  AppProcess app(home.path, {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()}});
  awaitRequests(daemon, 2);
  daemon.stop();
  // stand_down finds no daemon; the app ends all the same.
  expectQuitWithoutWaiting(app);
}

TEST(AppProcess, AStatusTheDaemonNeverAnswersDoesNotHoldTheQuit) {
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  TempHome home;
  auto env = wifiNamed(home.path, std::nullopt);
  env["BRAMBLECOT_SOCKET"] = daemon.socketPath().string();
  AppProcess app(home.path, env);
  awaitRequests(daemon, 2);
  // The hung status goes out after this; a quit it held would end no sooner
  // than its answer bound from here.
  const auto hangs = Clock::now();
  daemon.control("fault hang 1 status");
  const auto hung = [&] {
    for (const auto& entry : daemon.log()) {
      if (entry.value("fault", nlohmann::json()) == "hang") return entry.value("connection", 0);
    }
    return 0;
  };
  while (hung() == 0) awaitRequests(daemon, std::stoi(daemon.control("requests")) + 1);

  expectEndedWithin(quit(app, hangs), heldBound);

  // The stand-down went out on a connection of its own, as the last word.
  const auto log = daemon.log();
  ASSERT_GE(log.size(), 2u);
  const auto& last = log[log.size() - 1];
  const auto& before = log[log.size() - 2];
  EXPECT_EQ(nlohmann::json::parse(last["line"].get<std::string>()),
            (nlohmann::json{{"command", "stand_down"}, {"down", true}}));
  EXPECT_EQ(nlohmann::json::parse(before["line"].get<std::string>()),
            (nlohmann::json{{"command", "stand_down"}, {"down", false}}));
  EXPECT_EQ(last["connection"], before["connection"]);
  EXPECT_NE(last["connection"], hung());
  // The exchange the app cut short itself is not complained of.
  EXPECT_EQ(ownLines(app), std::vector<std::string>{});
}

TEST(AppProcess, QuitIsBoundedWhereverTheDaemonStopsAnswering) {
  using linktest::FakeDaemon;
  using Answer = FakeDaemon::Answer;
  using Log = std::vector<FakeDaemon::Logged>;
  // What the daemon does with the app's requests; it falls silent by itself
  // at the point each case needs, so no request is answered by chance.
  enum class Mode { answering, muteFromStatus, closeStatusTwice, mute };
  const nlohmann::json present = {{"command", "stand_down"}, {"down", false}};
  const nlohmann::json going = {{"command", "stand_down"}, {"down", true}};
  const std::string timedOut = timedOutLine();
  const auto statuses = [](const Log& log) {
    return std::ranges::count_if(log, [](const auto& entry) { return entry.command() == "status"; });
  };

  struct Case {
    std::string what;
    std::optional<std::string> ssid;
    Mode before;                                 // what the quit meets
    std::vector<nlohmann::json> quitConnection;  // what the quit's connection carried; empty: any
    std::vector<std::string> allowed;            // standard error lines the app may write
  };
  const Case cases[] = {
      {"only stand_down true unanswered", std::nullopt, Mode::answering, {}, {timedOut}},
      // The poll's status hangs, then nothing is answered.
      {"nothing answered, a Wi-Fi name known, a status hung at quit",
       "Cafe",
       Mode::muteFromStatus,
       {{{"command", "set_ssid"}, {"ssid", "Cafe"}}, present, going},
       {timedOut}},
      // The poll's status and its retry on a fresh connection are both hung
      // up on, which leaves the app without a connection; then nothing is
      // answered.
      {"nothing answered, no connection open",
       std::nullopt,
       Mode::closeStatusTwice,
       {present, going},
       {"bramblecot (port): the daemon closed the connection", timedOut}},
  };
  for (const auto& c : cases) {
    TempHome home;
    const std::string socket = (home.path / "control.sock").string();
    FakeDaemon daemon(socket);
    std::atomic<Mode> mode = Mode::answering;
    std::atomic<int> hungUp = 0;
    daemon.script([&](const nlohmann::json& request, int) {
      const bool status = request["command"] == "status";
      if (request == going || mode == Mode::mute) return Answer::silence();
      if (status && mode == Mode::muteFromStatus) {
        mode = Mode::mute;
        return Answer::silence();
      }
      if (status && mode == Mode::closeStatusTwice) {
        if (++hungUp == 2) mode = Mode::mute;
        return Answer::hangUp();
      }
      return status ? Answer::line(daemon.status()) : Answer::line(R"({"result":"ok"})");
    });
    auto env = wifiNamed(home.path, c.ssid);
    env["BRAMBLECOT_SOCKET"] = socket;
    AppProcess app(home.path, env);
    // Polling, with the Wi-Fi name announced when there is one.
    ASSERT_TRUE(daemon.await([&](const Log& log) {
      const bool named = !c.ssid || std::ranges::any_of(log, [](const auto& e) { return e.command() == "set_ssid"; });
      return named && statuses(log) >= 2;
    })) << c.what;
    // Whatever the daemon leaves hanging goes out after this.
    const auto silenced = Clock::now();
    if (c.before != Mode::answering) {
      mode = c.before;
      ASSERT_TRUE(daemon.await([&](const Log&) { return mode == Mode::mute; })) << c.what;
    }

    expectEndedWithin(quit(app, silenced), heldBound);

    const auto log = daemon.log();
    ASSERT_FALSE(log.empty()) << c.what;
    EXPECT_EQ(log.back().request, going) << c.what;
    if (!c.quitConnection.empty()) {
      std::vector<nlohmann::json> carried;
      for (const auto& entry : log) {
        if (entry.connection == log.back().connection) carried.push_back(entry.request);
      }
      EXPECT_EQ(carried, c.quitConnection) << c.what;
    }
    // Nothing from the teardown, and nothing for the exchange cut short.
    for (const auto& line : ownLines(app)) {
      EXPECT_NE(std::ranges::find(c.allowed, line), c.allowed.end()) << c.what << ": " << line;
    }
  }
}

// The app's own lines on standard error, once one meets `wanted`; the
// wait is bounded, the app's output being all there is to wait on.
std::vector<std::string> awaitLine(const AppProcess& app, const std::function<bool(const std::string&)>& wanted) {
  const auto start = Clock::now();
  for (;;) {
    auto lines = ownLines(app);
    if (std::ranges::any_of(lines, wanted) || secondsSince(start) > 20) return lines;
    ::usleep(20'000);
  }
}

// A later launch with an argument: it hands over and ends at once, with 0.
void launchAgain(const TempHome& home, const std::string& socket, std::vector<std::string> arguments,
                 std::string folder = {}) {
  AppProcess second(home.path, {{"BRAMBLECOT_SOCKET", socket}}, std::move(arguments), std::move(folder),
                    "second-stderr.txt");
  const auto status = second.ended(std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value()) << "the second launch did not end";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(second.errors(), "");
}

TEST(AppProcess, ASecondLaunchHandsItsFilesToTheFirstAndEnds) {
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  TempHome home;
  const std::string socket = daemon.socketPath().string();
  AppProcess first(home.path, {{"BRAMBLECOT_SOCKET", socket}});
  awaitRequests(daemon, 2);

  std::filesystem::create_directories(home.path / "here");
  std::ofstream(home.path / "here" / "bad.conf") << "not a config\n";
  // A relative path, made absolute by the launch that was given it.
  launchAgain(home, socket, {"bad.conf"}, (home.path / "here").string());

  const std::string refused = "bramblecot (port): bad.conf is not a WireGuard config";
  const auto lines = awaitLine(first, [&](const std::string& line) { return line == refused; });
  EXPECT_EQ(lines, std::vector<std::string>{refused});
  expectQuitWithoutWaiting(first);
}

// A handed-over file's name is outside text: the refusal shows it with its
// escape and bell written out, so it cannot steer the terminal.
TEST(AppProcess, AHandedOverFileNameReachesStandardErrorTerminalSafe) {
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  TempHome home;
  const std::string socket = daemon.socketPath().string();
  AppProcess first(home.path, {{"BRAMBLECOT_SOCKET", socket}});
  awaitRequests(daemon, 2);
  const auto file = home.path / "bad\x1b]0;owned\x07\x1b[2J.conf";
  std::ofstream(file) << "not a config\n";

  launchAgain(home, socket, {file.string()});

  const std::string refused = "bramblecot (port): bad\\u{1b}]0;owned\\u{7}\\u{1b}[2J.conf is not a WireGuard config";
  EXPECT_EQ(awaitLine(first, [&](const std::string& line) { return line.ends_with("is not a WireGuard config"); }),
            std::vector<std::string>{refused});
  EXPECT_EQ(first.errors().find('\x1b'), std::string::npos);
  expectQuitWithoutWaiting(first);
}

TEST(AppProcess, AFifoHandedOverIsRefusedAndTheAppGoesOn) {
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  TempHome home;
  const std::string socket = daemon.socketPath().string();
  AppProcess first(home.path, {{"BRAMBLECOT_SOCKET", socket}});
  awaitRequests(daemon, 2);
  const auto fifo = home.path / "pipe.conf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  launchAgain(home, socket, {fifo.string()});

  const std::string refused = "bramblecot (port): pipe.conf could not be read";
  EXPECT_EQ(awaitLine(first, [&](const std::string& line) { return line == refused; }),
            std::vector<std::string>{refused});
  // Still polling: the main thread never waited on the pipe.
  awaitRequests(daemon, std::stoi(daemon.control("requests")) + 2);
  expectQuitWithoutWaiting(first);
}

// The receiving end checks who sent a hand-over, beside the folder's own
// mode: with the folder opened up, another user's hand-over is refused.
TEST(AppProcess, AHandOverFromAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching user needs root";
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  TempHome home;
  const std::string socket = daemon.socketPath().string();
  AppProcess first(home.path, {{"BRAMBLECOT_SOCKET", socket}});
  awaitRequests(daemon, 2);

  std::filesystem::path listening;
  for (const auto& entry : std::filesystem::directory_iterator(home.path / "run")) {
    if (entry.is_socket()) listening = entry.path();
  }
  ASSERT_FALSE(listening.empty());
  std::filesystem::permissions(home.path, std::filesystem::perms::all);
  std::filesystem::permissions(home.path / "run", std::filesystem::perms::all);
  std::filesystem::permissions(listening, std::filesystem::perms::all);
  std::ofstream(home.path / "bad.conf") << "not a config\n";

  constexpr uid_t nobody = 65534;
  // Made before the fork: the child only makes system calls.
  const std::string payload = (home.path / "bad.conf").string() + '\0';
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, listening.c_str(), sizeof address.sun_path - 1);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
        ::setresuid(nobody, nobody, nobody) != 0) {
      ::_exit(3);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
    // The app may have hung up already; that is the refusal, not a failure.
    (void)!::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL);
    ::close(fd);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not reach the socket";

  const std::string refused = "bramblecot (port): refused a hand-over from user 65534";
  EXPECT_EQ(awaitLine(first, [&](const std::string& line) { return line == refused; }),
            std::vector<std::string>{refused});
  expectQuitWithoutWaiting(first);
}

// The hand-over socket the app at `home` listens on, or empty.
std::filesystem::path listeningSocket(const TempHome& home) {
  for (const auto& entry : std::filesystem::directory_iterator(home.path / "run"))
    if (entry.is_socket()) return entry.path();
  return {};
}

sockaddr_un addressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A launch finds the hand-over socket held by another user: it hands that
// listener nothing and runs as the one app itself, saying why. The socket
// is not this app's to remove, so it takes no hand-overs, and says so.
TEST(AppProcess, ALaunchHandsNothingToAnotherUsersListenerAndRunsItself) {
  if (::geteuid() != 0) GTEST_SKIP() << "a listener of a second uid needs root to switch to uid 65534";
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  TempHome home;
  const std::string socket = daemon.socketPath().string();
  std::filesystem::path path;
  {
    // Where the app listens, learnt from one run.
    AppProcess first(home.path, {{"BRAMBLECOT_SOCKET", socket}});
    awaitRequests(daemon, 2);
    path = listeningSocket(home);
    ASSERT_FALSE(path.empty());
    expectQuitWithoutWaiting(first);
  }
  ASSERT_FALSE(std::filesystem::exists(path)) << "the app takes its socket with it";
  std::ofstream(home.path / "bad.conf") << "not a config\n";

  // The other user listens at that path (bound first, so the file can be
  // made in the private folder) and reports how many bytes reached it; it
  // listens on until it is let go.
  constexpr uid_t nobody = 65534;
  int report[2];
  int release[2];
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(release), 0);
  const sockaddr_un address = addressOf(path);
  const pid_t listener = ::fork();
  ASSERT_GE(listener, 0);
  if (listener == 0) {
    ::close(report[0]);
    ::close(release[1]);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
        ::setresuid(nobody, nobody, nobody) != 0 || ::listen(fd, 4) != 0)
      ::_exit(4);
    (void)!::write(report[1], "L", 1);
    long got = 0;
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 20'000) > 0) {
      const int peer = ::accept(fd, nullptr, nullptr);
      char buffer[4096];
      pollfd reading{peer, POLLIN, 0};
      for (ssize_t n; ::poll(&reading, 1, 3'000) > 0 && (n = ::read(peer, buffer, sizeof buffer)) > 0;) got += n;
    }
    const std::string count = std::to_string(got) + "\n";
    (void)!::write(report[1], count.data(), count.size());
    char go = 0;
    (void)!::read(release[0], &go, 1);
    ::_exit(0);
  }
  ::close(report[1]);
  ::close(release[0]);
  char ready = 0;
  ASSERT_EQ(::read(report[0], &ready, 1), 1) << "the other user's listener did not start";

  AppProcess second(home.path, {{"BRAMBLECOT_SOCKET", socket}}, {(home.path / "bad.conf").string()});
  const std::string held = "bramblecot (port): " + path.string() +
                           " is held by user 65534, so this launch hands nothing over and runs alone";
  const std::string kept = "bramblecot (port): cannot take hand-overs from later launches at " + path.string() + ": " +
                           std::strerror(EADDRINUSE);
  const std::string ran = "bramblecot (port): bad.conf is not a WireGuard config";
  const auto lines = awaitLine(second, [&](const std::string& line) { return line == ran; });
  EXPECT_EQ(lines, (std::vector<std::string>{held, kept, ran})) << "it ran as the app and took its own file";

  std::string got;
  char buffer[32];
  for (ssize_t n; !got.ends_with('\n') && (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
    got.append(buffer, std::size_t(n));
  EXPECT_EQ(got, "0\n") << "the other user's listener received bytes";
  expectQuitWithoutWaiting(second);
  EXPECT_TRUE(std::filesystem::is_socket(path)) << "the app removed the other user's socket";
  ::close(release[1]);
  ::close(report[0]);
  int status = 0;
  ::waitpid(listener, &status, 0);
}

// A runtime folder others can enter, or of another user, holds no
// hand-over: the launch runs alone, says why, and listens nowhere there.
TEST(AppProcess, ARuntimeFolderThatIsNotPrivateTakesNoHandOver) {
  struct Case {
    const char* name;
    std::filesystem::perms mode;
    bool otherOwner;
    std::string why;
  };
  std::vector<Case> cases{{"opened up", std::filesystem::perms(0755), false, "has mode 0755, not 0700"}};
  if (::geteuid() == 0)
    cases.push_back({"another user's", std::filesystem::perms(0700), true, "belongs to user 65534"});
  else std::cout << "[ SKIPPED  ] a folder of another user needs root to chown\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::HarnessProcess daemon(harness::readFixture("demo.json"));
    TempHome home;
    const auto folder = home.path / "open-run";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, c.mode);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    std::ofstream(home.path / "bad.conf") << "not a config\n";
    AppProcess app(home.path,
                   {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()}, {"XDG_RUNTIME_DIR", folder.string()}},
                   {(home.path / "bad.conf").string()});
    const std::string unsafe = "bramblecot (port): " + folder.string() + " " + c.why +
                               ", so this launch hands nothing over and takes no hand-overs";
    const std::string ran = "bramblecot (port): bad.conf is not a WireGuard config";
    EXPECT_EQ(awaitLine(app, [&](const std::string& line) { return line == ran; }),
              (std::vector<std::string>{unsafe, ran}));
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      EXPECT_FALSE(entry.is_socket()) << entry.path();
    expectQuitWithoutWaiting(app);
  }
}

// A relative XDG_RUNTIME_DIR is no runtime folder: it counts as unset, as
// each launch says once. A launch from another working folder still finds
// the app that runs, hands it its file and ends; nothing listens under
// either working folder.
TEST(AppProcess, ARelativeRuntimeFolderCountsAsUnsetAndTheSecondLaunchHandsOver) {
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  TempHome home;
  const std::string socket = daemon.socketPath().string();
  const std::filesystem::path elsewhere = home.path / "elsewhere";
  std::filesystem::create_directories(elsewhere / "run");
  std::filesystem::permissions(elsewhere / "run", std::filesystem::perms::owner_all);
  const std::map<std::string, std::string> relative{{"BRAMBLECOT_SOCKET", socket}, {"XDG_RUNTIME_DIR", "run"}};
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  const std::string said = std::string("bramblecot (port): XDG_RUNTIME_DIR (run) is not an absolute path, so it ") +
                           "counts as unset and /tmp/runtime-" + user->pw_name + " is used instead";

  AppProcess first(home.path, relative, {}, home.path.string());
  awaitRequests(daemon, 2);
  std::ofstream(elsewhere / "bad.conf") << "not a config\n";
  {
    AppProcess second(home.path, relative, {"bad.conf"}, elsewhere.string(), "second-stderr.txt");
    const auto status = second.ended(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "the second launch did not end: it ran as a second app";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(ownLines(second), std::vector<std::string>{said});
  }
  const std::string refused = "bramblecot (port): bad.conf is not a WireGuard config";
  EXPECT_EQ(awaitLine(first, [&](const std::string& line) { return line == refused; }),
            (std::vector<std::string>{said, refused}));
  for (const auto& folder : {home.path / "run", elsewhere / "run"})
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      EXPECT_FALSE(entry.is_socket()) << entry.path();
  expectQuitWithoutWaiting(first);
}

// A stopped app cannot take a launch's arguments: the launch says so and
// fails, and the app, once going again, does not act on what the launch
// gave up on.
TEST(AppProcess, AHandOverToAStoppedAppIsReportedAsFailed) {
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  TempHome home;
  const std::string socket = daemon.socketPath().string();
  AppProcess first(home.path, {{"BRAMBLECOT_SOCKET", socket}});
  awaitRequests(daemon, 2);
  ASSERT_FALSE(listeningSocket(home).empty());
  std::vector<std::string> arguments;
  for (int i = 0; i < 10; ++i) {
    const auto file = home.path / ("bad" + std::to_string(i) + ".conf");
    std::ofstream(file) << "not a config\n";
    arguments.push_back(file.string());
  }
  first.signal(SIGSTOP);
  {
    AppProcess second(home.path, {{"BRAMBLECOT_SOCKET", socket}}, arguments, {}, "second-stderr.txt");
    const auto status = second.ended(std::chrono::seconds(30));
    first.signal(SIGCONT);
    ASSERT_TRUE(status.has_value()) << "the launch did not end";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_EQ(ownLines(second),
              std::vector<std::string>{"bramblecot (port): the running app did not take this launch's arguments"});
  }
  const std::string dropped = "bramblecot (port): dropped a hand-over whose launch stopped waiting for it";
  EXPECT_EQ(awaitLine(first, [&](const std::string& line) { return line == dropped; }),
            std::vector<std::string>{dropped});
  // Taken or not, a later launch still reaches it.
  launchAgain(home, socket, {arguments.front()});
  const std::string refused = "bramblecot (port): bad0.conf is not a WireGuard config";
  EXPECT_EQ(awaitLine(first, [&](const std::string& line) { return line == refused; }),
            (std::vector<std::string>{dropped, refused}));
  expectQuitWithoutWaiting(first);
}

// The process's open files, and how many of them are sockets.
struct Files {
  std::size_t all = 0;
  std::size_t sockets = 0;
};
Files openFiles(pid_t pid) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    ++files.all;
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:")) ++files.sockets;
  }
  return files;
}

// Waits (bounded) until the app holds no more than `most` sockets.
bool socketsDownTo(pid_t pid, std::size_t most) {
  const auto start = Clock::now();
  while (openFiles(pid).sockets > most)
    if (secondsSince(start) > 20) return false;
    else ::usleep(20'000);
  return true;
}

// Connections left open hold only a few of the app's files, and an app out
// of files keeps its socket. Once they close it is back in its loop though
// still at its limit: it lets go of what it held, takes the next launch and
// quits on SIGTERM.
TEST(AppProcess, RunningOutOfFilesKeepsOneApp) {
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  TempHome home;
  const std::string socket = daemon.socketPath().string();
  AppProcess first(home.path, {{"BRAMBLECOT_SOCKET", socket}});
  awaitRequests(daemon, 2);
  const auto path = listeningSocket(home);
  ASSERT_FALSE(path.empty());

  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  rlimit raised = own;
  raised.rlim_cur = std::min<rlim_t>(own.rlim_max, 4096);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
  const sockaddr_un address = addressOf(path);
  std::vector<int> held;
  const auto connectSome = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ASSERT_GE(fd, 0);
      (void)::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      held.push_back(fd);
    }
  };
  const auto closeAll = [&] {
    for (int fd : held) ::close(fd);
    held.clear();
  };

  // Idle connections: the app keeps no more than its cap of them.
  const std::size_t before = openFiles(first.pid()).sockets;
  connectSome(60);
  awaitRequests(daemon, std::stoi(daemon.control("requests")) + 2);
  EXPECT_LE(openFiles(first.pid()).sockets, before + 16);
  closeAll();
  ASSERT_TRUE(socketsDownTo(first.pid(), before));

  // A few files above what it holds idle: the app drops what it cannot
  // take and keeps listening.
  rlimit tight{};
  ASSERT_EQ(::prlimit(first.pid(), RLIMIT_NOFILE, nullptr, &tight), 0);
  tight.rlim_cur = openFiles(first.pid()).all + 4;
  ASSERT_EQ(::prlimit(first.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
  connectSome(200);
  // Other parts of the app may say they ran out of files too.
  const std::string full = "bramblecot (port): dropped a hand-over: the app has no file left to read it with";
  const auto isFull = [&](const std::string& line) { return line == full; };
  EXPECT_TRUE(std::ranges::any_of(awaitLine(first, isFull), isFull));
  closeAll();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
  ASSERT_TRUE(socketsDownTo(first.pid(), before)) << "the app let go of no connection: it never got back to its loop";
  EXPECT_TRUE(std::filesystem::is_socket(path)) << "the socket went with the failed accept";

  std::ofstream(home.path / "bad.conf") << "not a config\n";
  launchAgain(home, socket, {(home.path / "bad.conf").string()});
  const std::string refused = "bramblecot (port): bad.conf is not a WireGuard config";
  const auto isRefused = [&](const std::string& line) { return line == refused; };
  EXPECT_TRUE(std::ranges::any_of(awaitLine(first, isRefused), isRefused)) << "the first app took the hand-over";
  expectQuitWithoutWaiting(first);
}

// SIGTERM is an ordinary quit, unless logind reports this session closing:
// then the app ends without telling the daemon it stands down.
TEST(AppProcess, TerminationSkipsTheStandDownOnlyWhileTheSessionCloses) {
  struct Case {
    std::string state;
    bool standsDown;
  };
  const nlohmann::json going = {{"command", "stand_down"}, {"down", true}};
  for (const auto& c : {Case{"active", true}, Case{"closing", false}}) {
    harness::HarnessProcess daemon(harness::readFixture("demo.json"));
    TempHome home;
    harness::PrivateBus bus;
    harness::BusStub logind(bus, "system", {"--logind", c.state});

    AppProcess app(home.path,
                   {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()}, {"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}});
    awaitRequests(daemon, 2);
    expectQuitWithoutWaiting(app);

    const auto requests = ::requests(daemon);
    EXPECT_EQ(std::ranges::count(requests, going), c.standsDown ? 1 : 0) << c.state;
    const nlohmann::json asked = {{"interface", "org.freedesktop.DBus.Properties"},
                                  {"member", "Get"},
                                  {"args", {"org.freedesktop.login1.Session", "State"}}};
    EXPECT_GE(std::ranges::count(logind.log(), asked), 1) << c.state;
  }
}

// A user who once chose a theme has a settings file, which an older build
// left open to others: the launch's saves say nothing false, keep the
// choice and leave the file the user's alone. Settings that cannot be
// written at all are told once, however often the app saves.
TEST(AppProcess, TheSettingsStoreSaysOnlyWhatHappened) {
  const std::string unsaved = "bramblecot (settings): the settings could not be saved to ";
  const auto isUnsaved = [&](const std::string& line) { return line.starts_with(unsaved); };
  const auto modeOf = [](const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
  };
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  {
    TempHome home;
    const std::filesystem::path file = home.path / "config" / "quillfern" / "Bramblecot.conf";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "[General]\ntheme=light\n";
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    AppProcess app(home.path, {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()}});
    // The launch's first save makes the file private; the false word came
    // with that same save.
    const auto start = Clock::now();
    while (modeOf(file) != 0600 && !std::ranges::any_of(ownLines(app), isUnsaved) && secondsSince(start) < 20)
      ::usleep(20'000);
    expectQuitWithoutWaiting(app);
    EXPECT_EQ(std::ranges::count_if(ownLines(app), isUnsaved), 0) << app.errors();
    EXPECT_EQ(modeOf(file), 0600u);
    std::ifstream in(file);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_NE(kept.str().find("theme=light\n"), std::string::npos) << kept.str();
  }
  {
    // A plain file where the settings' folder belongs: no user, root
    // included, can write the settings under it.
    TempHome home;
    std::filesystem::create_directories(home.path / "config");
    std::ofstream(home.path / "config" / "quillfern") << "not a folder\n";
    AppProcess app(home.path, {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()}});
    EXPECT_TRUE(std::ranges::any_of(awaitLine(app, isUnsaved), isUnsaved)) << app.errors();
    expectQuitWithoutWaiting(app);
    EXPECT_EQ(std::ranges::count_if(ownLines(app), isUnsaved), 1) << app.errors();
  }
}

}  // namespace

namespace {

// The running app announces a term about to end and a tunnel whose DNS
// servers do not answer to the notification server on its session bus,
// each once however many ticks pass.
TEST(AppProcess, AnnouncesEachNoticeOnceOverTicks) {
  harness::HarnessProcess daemon(harness::readFixture("ending-and-unanswering.json"));
  TempHome home;
  harness::PrivateBus bus;
  harness::BusStub server(bus, "session", {"--notifications", "actions,body"});
  AppProcess app(home.path,
                 {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()}, {"DBUS_SESSION_BUS_ADDRESS", bus.address()}});

  const auto summaries = [&] {
    std::vector<std::string> out;
    for (const auto& record : server.log())
      if (record.value("member", "") == "Notify") out.push_back(record.at("args").at(3));
    return out;
  };
  // Each status the app asks for is one tick; the daemon's log paces the
  // wait, not a clock here.
  for (int polled = 1; summaries().size() < 2 && polled < 60; ++polled) awaitRequests(daemon, polled);
  const std::size_t polled = requests(daemon).size();
  awaitRequests(daemon, int(polled) + 3);

  std::vector<std::string> said = summaries();
  std::ranges::sort(said);
  EXPECT_EQ(said, (std::vector<std::string>{"wg0's DNS servers aren't answering", "wg2's term ends in 2 days"}));
  expectQuitWithoutWaiting(app);
}

// The app the keyring's script started and named: 0 until it has.
pid_t keyringAppPid(const std::filesystem::path& home) {
  pid_t pid = 0;
  std::ifstream(home / "keyring" / "command.pid") >> pid;
  return pid;
}

}  // namespace

#ifdef BRAMBLECOT_XVFB
// Last: Xlib's macros (None, Status, Bool…) would clash with what comes before.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// An X server of the test's own, on a display it picks itself (read from
// the descriptor it writes the number to once ready), stopped by its pid.
// Its root is black (-br), so what a window has not drawn reads as black.
class XServer {
 public:
  XServer() {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string fd = std::to_string(ready[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-br", "-screen", "0", "1280x900x24"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, BRAMBLECOT_XVFB, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (failed) {
      ::close(ready[0]);
      throw std::runtime_error("could not start Xvfb");
    }
    pollfd wait{ready[0], POLLIN, 0};
    char c;
    while (::poll(&wait, 1, 30000) == 1 && ::read(ready[0], &c, 1) == 1 && c != '\n') number_ += c;
    ::close(ready[0]);
    if (number_.empty()) throw std::runtime_error("Xvfb named no display");
  }
  ~XServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string display() const { return ":" + number_; }

 private:
  pid_t pid_ = -1;
  std::string number_;
};

struct Shown {
  Window window;
  int width, height;
};

// A window of the app's can go between two requests about it (closed, or a
// menu or sheet of its own ending while the tree is walked): that request
// then fails, and the caller takes the failure as "not that one" or "not
// yet". Xlib's own handler would end this whole program instead, leaving the
// app and the X server it started running.
[[maybe_unused]] const bool xErrorsAnswered = [] {
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  return true;
}();

// The app's biggest viewable top-level window (by its _NET_WM_PID).
std::optional<Shown> shownWindow(Display* x, pid_t pid) {
  const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Shown> best;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, children[i], pidAtom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) != 0)
      continue;
    const bool ours = data && items == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
    if (data) XFree(data);
    if (ours && (!best || attributes.width * attributes.height > best->width * best->height))
      best = Shown{children[i], attributes.width, attributes.height};
  }
  if (children) XFree(children);
  return best;
}

// The share of a grid of points in the rectangle that is not black.
double drawnShare(Display* x, Window window, int left, int top, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  XImage* image = XGetImage(x, window, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return 0;
  int drawn = 0, all = 0;
  for (int y = 0; y < height; y += 6)
    for (int px = 0; px < width; px += 6, ++all) drawn += (XGetPixel(image, px, y) & 0xffffff) != 0;
  XDestroyImage(image);
  return all ? double(drawn) / all : 0;
}

// Polls `done` every 50 ms for at most `limit`: the app's own timers are
// not involved, only how long the app takes to draw.
template <typename F>
bool within(std::chrono::seconds limit, F done) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    ::usleep(50000);
  }
  return true;
}

// Waits, bounded, for the keyring's script to name the app it started.
pid_t awaitKeyringApp(const std::filesystem::path& home) {
  pid_t pid = 0;
  within(std::chrono::seconds(60), [&] { return (pid = keyringAppPid(home)) > 0; });
  return pid;
}

// With systemd holding its answer about the daemon's unit for good (the
// stand-in never releases GetUnitFileState) and no daemon listening, the
// app still opens its window, and draws it again when it grows. A getter
// that asked systemd itself would wait out the bus's 25 s time-out on every
// tick and redraw, longer than these bounds.
TEST(AppProcess, ASystemdThatNeverAnswersHoldsNeitherWindowNorDrawing) {
  XServer server;
  TempHome home;
  harness::PrivateBus bus;
  harness::BusStub systemd(bus, "system", {"--systemd", "missing", "--hold", "GetUnitFileState"});
  // Not harness mode: systemd keeps the daemon's job, and the socket's
  // usual path has nobody listening.
  AppProcess app(
      home.path,
      {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}, {"DISPLAY", server.display()}, {"QT_QPA_PLATFORM", "xcb"}});
  Display* x = XOpenDisplay(server.display().c_str());
  ASSERT_NE(x, nullptr);
  std::optional<Shown> shown;
  ASSERT_TRUE(within(std::chrono::seconds(20),
                     [&] {
                       shown = shownWindow(x, app.pid());
                       return shown && shown->width > 100 &&
                              drawnShare(x, shown->window, 0, 0, shown->width, shown->height) > 0.5;
                     }))
      << "no window drawn; " << app.errors();

  const Shown before = *shown;
  XResizeWindow(x, before.window, unsigned(before.width + 200), unsigned(before.height + 100));
  XSync(x, False);
  // The strip the window grew by is drawn.
  EXPECT_TRUE(within(std::chrono::seconds(15), [&] {
    XWindowAttributes now;
    if (!XGetWindowAttributes(x, before.window, &now) || now.width <= before.width) return false;
    return drawnShare(x, before.window, before.width, 0, now.width - before.width, now.height) > 0.5;
  })) << app.errors();
  const auto asked = std::ranges::count_if(
      systemd.log(), [](const nlohmann::json& call) { return call.value("member", "") == "GetUnitFileState"; });
  EXPECT_GE(asked, 1) << "the unit's state was asked, and never answered";
  XCloseDisplay(x);
  expectEndedWithin(quit(app), heldBound);
}

// The process is there and not yet ended (a zombie has ended: its parent,
// not this test, reaps it).
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Whether the window's thread answers a _NET_WM_PING (which Qt answers
// from the thread that handles X events) within `limit`: a bound that only
// a window thread that has stopped answering reaches.
bool answersPing(Display* x, Window window, std::chrono::seconds limit) {
  static long serial = 0;
  const long asked = ++serial;
  const Window root = DefaultRootWindow(x);
  const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(x, "_NET_WM_PING", False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(ping);
  event.xclient.data.l[2] = long(window);
  event.xclient.data.l[3] = asked;
  XSendEvent(x, window, False, NoEventMask, &event);
  XFlush(x);
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    while (XPending(x)) {
      XEvent answer;
      XNextEvent(x, &answer);
      if (answer.type == ClientMessage && answer.xclient.window == root && answer.xclient.message_type == protocols &&
          Atom(answer.xclient.data.l[0]) == ping && answer.xclient.data.l[3] == asked)
        return true;
    }
    pollfd wait{ConnectionNumber(x), POLLIN, 0};
    ::poll(&wait, 1, 50);
  }
  return false;
}

// The app over a daemon that keeps a label of `letters` letters, as a
// daemon keeps whatever it is given, in a keyring of its own so that the
// window opens on the tunnels: the window is drawn, its thread answers
// across several status polls, and SIGTERM ends the app as it does with
// ordinary names. Laying such a label out had held the window for seconds
// at every launch, or for good, and the quit with it. Every ping, one a
// tenth of a second from the window's first drawing until three polls
// later, is answered within `pingBound`, which a hold of its size fails;
// the quit within heldBound, which the hold for good failed. The other
// clocks here only catch what hangs: a sanitizer build of the daemon reads
// and writes twelve million letters slowly on a loaded machine (tens of
// seconds to read its fixture, more than the link's bound for a report),
// so its start and its polls are waited for by minutes.
void expectALongNameHoldsNothing(std::size_t letters, std::chrono::seconds pingBound) {
  XServer server;
  TempHome home;
  nlohmann::json fixture = nlohmann::json::parse(harness::readFixture("demo.json"));
  // wg1 is named by its config's name line.
  fixture["tunnels"][1]["config"][0] = "# Name = " + std::string(letters, 'm');
  harness::HarnessProcess daemon(fixture.dump(), {.readyWaitMs = 300'000});
  AppProcess app(
      home.path,
      {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()}, {"DISPLAY", server.display()}, {"QT_QPA_PLATFORM", "xcb"}},
      {(home.path / "keyring").string(), BRAMBLECOT_KEYS_PROGRAM, "--", BRAMBLECOT_APP_PROGRAM}, {}, "stderr.txt",
      PRIVATE_KEYRING);
  // The keyring's script starts the app and names it.
  const pid_t pid = awaitKeyringApp(home.path);
  ASSERT_GT(pid, 0) << app.errors();
  Display* x = XOpenDisplay(server.display().c_str());
  ASSERT_NE(x, nullptr);
  // Qt sends its answer to the root window for structure notices.
  XSelectInput(x, DefaultRootWindow(x), StructureNotifyMask | SubstructureNotifyMask);
  std::optional<Shown> shown;
  EXPECT_TRUE(within(std::chrono::seconds(60),
                     [&] {
                       shown = shownWindow(x, pid);
                       return shown && shown->width > 100 &&
                              drawnShare(x, shown->window, 0, 0, shown->width, shown->height) > 0.5;
                     }))
      << "no window drawn; " << app.errors();
  if (shown) {
    // Three polls' worth of status, each laid out on the window's thread.
    const std::size_t from = requests(daemon).size();
    const auto polling = Clock::now();
    while (requests(daemon).size() < from + 3 && secondsSince(polling) < 300) {
      if (!answersPing(x, shown->window, pingBound)) {
        ADD_FAILURE() << "the window took more than " << pingBound.count() << " s to answer, " << secondsSince(polling)
                      << " s after it was drawn";
        break;
      }
      ::usleep(100'000);
    }
    EXPECT_GE(requests(daemon).size(), from + 3) << app.errors();
  }
  XCloseDisplay(x);

  // SIGTERM goes to the keyring's script, which hands it to the app. An app
  // that holds it is ended by its pid, so that the script still stops its
  // keyring and bus as it ends.
  app.signal(SIGTERM);
  const bool ended = within(std::chrono::seconds(int(heldBound)), [&] { return !running(pid); });
  if (!ended) ::kill(pid, SIGKILL);
  EXPECT_TRUE(ended) << "SIGTERM did not end the app; " << app.errors();
  const auto status = app.ended(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value());
  if (ended) {
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
}

// A million letters held the window 5.5 s at launch in this build. Its
// slowest answer since is the first after the drawing: 0.6 s at a load of
// 30 on eight cores. A window that answers within 3 s holds nothing.
TEST(AppProcess, AMillionLetterNameHoldsNeitherTheWindowNorTheQuit) {
  expectALongNameHoldsNothing(1'000'000, std::chrono::seconds(3));
}

// Twelve million letters held the window for good. The first answer after
// the drawing, with 12 MB in every status, took 1.5 s at that load: within
// 5 s, a hold of the million letters' size still fails it.
TEST(AppProcess, TwelveMillionLettersHoldNeitherTheWindowNorTheQuit) {
  expectALongNameHoldsNothing(12'000'000, std::chrono::seconds(5));
}

// A picture of a window: 0xRRGGBB a pixel, row by row.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;

  // The mean of every pixel's three channels, 0 to 255: a light window
  // reads high, a dark one low.
  double brightness() const {
    if (pixels.empty()) return 0;
    double sum = 0;
    for (const std::uint32_t p : pixels) sum += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff);
    return sum / (3.0 * double(pixels.size()));
  }
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
  // The share of pixels unlike `other`'s; 1 for pictures of two sizes.
  double unlike(const Picture& other) const {
    if (width != other.width || height != other.height || pixels.empty()) return 1;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) differ += pixels[i] != other.pixels[i];
    return double(differ) / double(pixels.size());
  }
};

Picture pictureOf(Display* x, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(x, window, &attributes)) return {};
  XImage* image = XGetImage(x, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                            ZPixmap);
  if (!image) return {};
  Picture picture{attributes.width, attributes.height, {}};
  picture.pixels.reserve(std::size_t(attributes.width) * std::size_t(attributes.height));
  for (int y = 0; y < attributes.height; ++y)
    for (int px = 0; px < attributes.width; ++px) picture.pixels.push_back(XGetPixel(image, px, y) & 0xffffff);
  XDestroyImage(image);
  return picture;
}

// Runs `args` to its end with its output thrown away; its exit status, or
// -1 when it could not start or a signal ended it.
int runQuietly(const std::vector<std::string>& args) {
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The user changes the desktop's settings while the app runs, and the
// window follows. The stand-in settings portal (Debian 12's: GNOME's
// enable-animations, and no reduced-motion until the desktop sets one)
// runs on the app's own session bus, where the private keyring holds an
// account so that the window opens on the tunnels; each change goes to the
// portal as a desktop makes it (the stand-in sends SettingChanged), and
// what follows is read from the window's pixels on an X server of the
// test's own: dark after color-scheme 1 and light after 2; the plate's
// glass gone after contrast 1 and back after 0; the window held still
// after each of enable-animations false and reduced-motion 1 (the status
// disc's bars, which move on their own while a tunnel is up, stop), and
// moving again after each is undone. Each change is timed from the
// portal's answer to the first picture that shows it (to the last picture
// that moved, for motion held still) and the time printed; the bound of
// 20 s only ends a test that waits for what never comes.
TEST(AppProcess, TheWindowFollowsTheDesktopsSettingsWhileTheAppRuns) {
  XServer server;
  TempHome home;
  harness::PrivateBus bus;
  const std::string appearance = "org.freedesktop.appearance";
  const std::string gnome = "org.gnome.desktop.interface";
  harness::BusStub portal(bus, "session",
                          {"--settings-portal", "1", "--setting", gnome + ":enable-animations=true", "--setting",
                           appearance + ":color-scheme=2"},
                          "portal.log");
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  // The keyring's script on the test's bus (BRAMBLECOT_PRIVATE_BUS: it
  // starts no bus of its own), running the app there.
  AppProcess app(home.path,
                 {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()},
                  {"DISPLAY", server.display()},
                  {"QT_QPA_PLATFORM", "xcb"},
                  {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                  {"BRAMBLECOT_PRIVATE_BUS", home.path.string()}},
                 {(home.path / "keyring").string(), BRAMBLECOT_KEYS_PROGRAM, "--", BRAMBLECOT_APP_PROGRAM}, {},
                 "stderr.txt", PRIVATE_KEYRING);
  pid_t pid = 0;
  // The app is stopped by its own pid however the test ends; the script
  // then stops its keyring.
  struct Stopped {
    pid_t& pid;
    ~Stopped() {
      if (pid > 0 && running(pid)) ::kill(pid, SIGKILL);
    }
  } stopped{pid};
  pid = awaitKeyringApp(home.path);
  ASSERT_GT(pid, 0) << app.errors();
  Display* x = XOpenDisplay(server.display().c_str());
  ASSERT_NE(x, nullptr);
  std::optional<Shown> shown;
  ASSERT_TRUE(within(std::chrono::seconds(60),
                     [&] {
                       shown = shownWindow(x, pid);
                       return shown && shown->width > 100 &&
                              drawnShare(x, shown->window, 0, 0, shown->width, shown->height) > 0.5;
                     }))
      << "no window drawn; " << app.errors();
  const Window window = shown->window;

  const auto change = [&](const std::string& space, const std::string& key, const std::string& value) {
    const int status = runQuietly({BRAMBLECOT_DBUS_SEND, "--bus=" + bus.address(), "--print-reply",
                                   "--type=method_call", "--dest=org.freedesktop.portal.Desktop",
                                   "/org/freedesktop/portal/desktop", "io.quillfern.StandIn.Set", "string:" + space,
                                   "string:" + key, "variant:" + value});
    EXPECT_EQ(status, 0) << "the stand-in portal took no " << key;
  };
  constexpr double bound = 20;
  using Seconds = std::optional<double>;
  // How long after a change until a picture of the window meets `seen`.
  const auto until = [&](const std::function<bool(const Picture&)>& seen) -> Seconds {
    const auto start = Clock::now();
    if (!within(std::chrono::seconds(int(bound)), [&] { return seen(pictureOf(x, window)); })) return std::nullopt;
    return secondsSince(start);
  };
  // Pictures 100 ms apart: how long after a change until one differs from
  // the one before.
  const auto moving = [&]() -> Seconds {
    const auto start = Clock::now();
    for (Picture last = pictureOf(x, window); secondsSince(start) < bound;) {
      ::usleep(100'000);
      Picture next = pictureOf(x, window);
      if (next.unlike(last) > 0) return secondsSince(start);
      last = std::move(next);
    }
    return std::nullopt;
  };
  // Pictures 100 ms apart: how long after a change the last one that moved
  // came, once 6 s have passed with none (the bars move several times a
  // second while they move at all).
  const auto still = [&]() -> Seconds {
    const auto start = Clock::now();
    double moved = 0;
    for (Picture last = pictureOf(x, window); secondsSince(start) < bound + 6;) {
      ::usleep(100'000);
      Picture next = pictureOf(x, window);
      if (next.unlike(last) > 0) moved = secondsSince(start);
      else if (secondsSince(start) - moved >= 6) return moved;
      last = std::move(next);
    }
    return std::nullopt;
  };
  const auto followed = [](const std::string& what, Seconds seconds) {
    if (seconds) std::cout << what << ": followed in " << *seconds << " s\n";
    return seconds.has_value();
  };
  const auto dark = [](const Picture& p) { return p.brightness() < 100; };
  const auto light = [](const Picture& p) { return p.brightness() > 160; };

  ASSERT_TRUE(light(pictureOf(x, window))) << "color-scheme 2 at launch";
  ASSERT_TRUE(moving()) << "the bars move at launch";

  change(gnome, "enable-animations", "boolean:false");
  EXPECT_TRUE(followed("enable-animations false", still()));
  change(gnome, "enable-animations", "boolean:true");
  EXPECT_TRUE(followed("enable-animations true", moving()));

  change(appearance, "reduced-motion", "uint32:1");
  EXPECT_TRUE(followed("reduced-motion 1", still()));

  // With the window still, a picture changes only as the glass does: the
  // plate's glass, the backdrop's gradient under a tint, is nowhere the
  // plain plate's flat colour.
  const Picture glassy = pictureOf(x, window);
  change(appearance, "contrast", "uint32:1");
  const Seconds plain = until([&](const Picture& p) { return p.unlike(glassy) > 0.05; });
  EXPECT_TRUE(followed("contrast 1", plain));
  change(appearance, "contrast", "uint32:0");
  if (plain) {
    EXPECT_TRUE(followed("contrast 0", until([&](const Picture& p) { return p.unlike(glassy) < 0.005; })));
  }

  change(appearance, "color-scheme", "uint32:1");
  const Seconds darkened = until(dark);
  EXPECT_TRUE(followed("color-scheme 1", darkened));
  change(appearance, "color-scheme", "uint32:2");
  if (darkened) {
    EXPECT_TRUE(followed("color-scheme 2", until(light)));
  }

  change(appearance, "reduced-motion", "uint32:0");
  EXPECT_TRUE(followed("reduced-motion 0", moving()));

  XCloseDisplay(x);
  ::kill(pid, SIGTERM);
  EXPECT_TRUE(within(std::chrono::seconds(int(heldBound)), [&] { return !running(pid); })) << app.errors();
  const auto status = app.ended(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value());
  // Every signal the app follows on its buses was followed.
  for (const auto& line : ownLines(app)) EXPECT_FALSE(line.starts_with("bramblecot (bus)")) << line;
}

// The daemon's fixture at "Lumen Cafe" with no tunnel yet, for a test to
// fill with a long list of officeTunnel()s.
nlohmann::json cafeWithNoTunnels() {
  return {
      {"daemon_version", "1.2.0"},
      {"network", {{"gateway_mac", "a4:2b:b0:11:22:33"}, {"gateway_ip", "192.168.1.1"}, {"subnet", "192.168.1.0/24"}}},
      {"ssid", "Lumen Cafe"},
      {"tunnels", nlohmann::json::array()}};
}

// Tunnel `i` of a long list: "wg<i>", titled "Office <i>", with a config of
// its own and no exceptions.
nlohmann::json officeTunnel(int i, bool autoOn) {
  const std::string n = std::to_string(i);
  return {{"name", "wg" + n},
          {"label", "Office " + n},
          {"config", "[Interface]\nPrivateKey = 7zRQsXmOD39ogwZ84ZKNWE94gPvin3VqJttx2VVrcpU=\nAddress = 10.10." +
                         std::to_string(i % 250) +
                         ".7/32\n\n[Peer]\nPublicKey = WWmH2/9KYbLrNSo5i821bs9BWJzYBzl+GEK5OLGEwvY=\nAllowedIPs = 10." +
                         std::to_string(i % 250) + ".0.0/16\nEndpoint = office.example.net:51820\n"},
          {"policy", {{"auto_on", autoOn}, {"except", nlohmann::json::array()}}}};
}

#ifdef BRAMBLECOT_XDOTOOL
// Keys, the pointer and the wheel on the test's X server, sent by xdotool
// as a user's own would come.
void xdotool(const XServer& server, std::vector<std::string> words) {
  words.insert(words.begin(), {"/usr/bin/env", "DISPLAY=" + server.display(), BRAMBLECOT_XDOTOOL});
  ASSERT_EQ(harness::runToEnd(words), 0) << "xdotool " << words[3];
}

// The window's pixels in a box, 0xRRGGBB each.
struct BoxPicture {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<unsigned long> pixels;
};

BoxPicture picture(Display* x, Window window, int left, int top, int width, int height) {
  BoxPicture out{left, top, width, height, {}};
  XImage* image = XGetImage(x, window, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return out;
  out.pixels.reserve(std::size_t(width * height));
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px) out.pixels.push_back(XGetPixel(image, px, py) & 0xffffff);
  XDestroyImage(image);
  return out;
}

bool near(unsigned long a, unsigned long b, int by) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > by) return false;
  return true;
}

// The pixels that differ between two pictures of the same box, beyond the
// faint shifts of what the glass lets through.
int differing(const BoxPicture& a, const BoxPicture& b) {
  if (a.pixels.size() != b.pixels.size()) return int(std::max(a.pixels.size(), b.pixels.size()));
  int count = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) count += !near(a.pixels[i], b.pixels[i], 24);
  return count;
}

// How many pixels are `colour`, to within a few levels.
int coloured(const BoxPicture& picture, unsigned long colour) {
  return int(std::ranges::count_if(picture.pixels, [colour](unsigned long each) { return near(each, colour, 6); }));
}

// The box once it has come to rest: the same picture over a second in which
// the window's thread answered every ping, so it was not merely held.
// Bounded by `limit`, which only a window that never settles reaches.
std::optional<BoxPicture> settled(Display* x, Window window, int left, int top, int width, int height,
                                  std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto until = Clock::now() + limit;
  BoxPicture last = picture(x, window, left, top, width, height);
  auto since = Clock::now();
  while (Clock::now() < until) {
    if (!answersPing(x, window, std::chrono::seconds(20))) return std::nullopt;
    ::usleep(100'000);
    BoxPicture now = picture(x, window, left, top, width, height);
    if (differing(now, last) > 0) {
      last = std::move(now);
      since = Clock::now();
    } else if (Clock::now() - since >= std::chrono::seconds(1)) {
      return last;
    }
  }
  return std::nullopt;
}

// The tunnels whose auto-on the app has asked the daemon to set, in order.
std::vector<std::string> policiesSet(const harness::HarnessProcess& daemon) {
  std::vector<std::string> out;
  for (const nlohmann::json& entry : daemon.log()) {
    if (entry.value("command", "") != "set_policy") continue;
    out.push_back(nlohmann::json::parse(entry.value("line", "{}")).value("tunnel", ""));
  }
  return out;
}

// Tab and Backtab through "Edit tunnels" over a thousand tunnels follow the
// list's order whichever rows are built, the view following the focus.
// Opened from the keyboard, the panel holds the keys at its head; scrolled
// far from there by the wheel, Tab goes to the first row's first control,
// its auto-on switch: Return flips it, the daemon is asked for that tunnel
// and no other, and the switch is seen to turn on, so the view went with
// the focus. Backtab from there leaves the list for the bubble's close
// button and theme cycle, and from them comes round to the list's last
// control; on back through the rows, each row's three controls (its
// switch, Edit and Code: every tunnel here comes up by hand), to a row a
// dozen above the last, above where the view stood, which is flipped and
// seen to turn on likewise. The switches' on colour is read where the
// first one turned on; every other switch in the list is off.
TEST(AppProcess, TabGoesThroughEditTunnelsInTheListsOrderAtAThousand) {
  constexpr int count = 1000;
  XServer server;
  TempHome home;
  nlohmann::json fixture = cafeWithNoTunnels();
  std::vector<std::string> titles;
  for (int i = 0; i < count; ++i) {
    fixture["tunnels"].push_back(officeTunnel(i, false));
    titles.push_back(std::to_string(i));
  }
  // The list's order: by title, "Office 0", "Office 1", "Office 10", …
  std::ranges::sort(titles);
  harness::HarnessProcess daemon(fixture.dump());
  AppProcess app(
      home.path,
      {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()}, {"DISPLAY", server.display()}, {"QT_QPA_PLATFORM", "xcb"}},
      {(home.path / "keyring").string(), BRAMBLECOT_KEYS_PROGRAM, "--", BRAMBLECOT_APP_PROGRAM}, {}, "stderr.txt",
      PRIVATE_KEYRING);
  const pid_t pid = awaitKeyringApp(home.path);
  ASSERT_GT(pid, 0) << app.errors();
  const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(server.display().c_str()), XCloseDisplay);
  Display* x = display.get();
  ASSERT_NE(x, nullptr);
  XSelectInput(x, DefaultRootWindow(x), StructureNotifyMask | SubstructureNotifyMask);
  std::optional<Shown> shown;
  ASSERT_TRUE(within(std::chrono::seconds(90),
                     [&] {
                       shown = shownWindow(x, pid);
                       return shown && shown->width > 100 &&
                              drawnShare(x, shown->window, 0, 0, shown->width, shown->height) > 0.5;
                     }))
      << "no window drawn; " << app.errors();
  const Window window = shown->window;
  // No window manager gives the window the keyboard.
  XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
  XSync(x, False);
  // The panel's middle, clear of the glass's edges, where the pane shows
  // through.
  const int left = shown->width / 10, top = shown->height / 5;
  const int width = shown->width * 8 / 10, height = shown->height * 7 / 10;
  const auto rest = [&] { return settled(x, window, left, top, width, height); };
  ASSERT_TRUE(rest()) << app.errors();

  // Tab onto the pencil and Return: the panel opens and reads the policies.
  xdotool(server, {"key", "Tab", "Return"});
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
    return std::ranges::any_of(daemon.log(),
                               [](const nlohmann::json& e) { return e.value("command", "") == "list_policies"; });
  })) << app.errors();
  const std::optional<BoxPicture> opened = rest();
  ASSERT_TRUE(opened) << app.errors();

  // Far down the list by the wheel: some eighty rows, the first ones long
  // let go.
  xdotool(server, {"mousemove", "--window", std::to_string(window), std::to_string(shown->width / 2),
                   std::to_string(shown->height / 2)});
  xdotool(server, {"click", "--repeat", "400", "--delay", "5", "5"});
  const std::optional<BoxPicture> far = rest();
  ASSERT_TRUE(far) << app.errors();
  ASSERT_GT(differing(*far, *opened), width * height / 10) << "the wheel did not scroll the list";

  // From the head, Tab: the first row.
  xdotool(server, {"key", "Tab"});
  const std::optional<BoxPicture> first = rest();
  ASSERT_TRUE(first) << app.errors();
  xdotool(server, {"key", "Return"});
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return !policiesSet(daemon).empty(); })) << app.errors();
  EXPECT_EQ(policiesSet(daemon), std::vector<std::string>{"wg0"});
  // The switch turns on once the daemon has the policy and the app has
  // read it back.
  std::optional<BoxPicture> flipped;
  ASSERT_TRUE(within(std::chrono::seconds(60), [&] {
    flipped = rest();
    return !flipped || differing(*flipped, *first) > 0;
  })) << app.errors();
  ASSERT_TRUE(flipped) << app.errors();
  // The colour the switch took on: the strong colour most pixels changed
  // to (not the greys and whites of what moved beside it).
  const auto strong = [](unsigned long c) {
    const int r = int(c >> 16 & 0xff), g = int(c >> 8 & 0xff), b = int(c & 0xff);
    return std::max({r, g, b}) - std::min({r, g, b}) > 60;
  };
  std::map<unsigned long, int> became;
  for (std::size_t i = 0; i < first->pixels.size(); ++i)
    if (!near(first->pixels[i], flipped->pixels[i], 24) && strong(flipped->pixels[i])) ++became[flipped->pixels[i]];
  ASSERT_FALSE(became.empty()) << "the switch turned on out of sight";
  const unsigned long on = std::ranges::max_element(became, [](const auto& a, const auto& b) {
                             return a.second < b.second;
                           })->first;
  ASSERT_GT(coloured(*flipped, on) - coloured(*first, on), 100);

  // Backtab: out of the list to the close button and the theme cycle, then
  // round to the last row's Code and back a dozen rows, three controls a
  // row, to that row's switch.
  constexpr int back = 12;
  std::vector<std::string> keys{"key"};
  for (int press = 0; press < 3 + 2 + 3 * back; ++press) keys.push_back("shift+Tab");
  xdotool(server, keys);
  const std::optional<BoxPicture> reached = rest();
  ASSERT_TRUE(reached) << app.errors();
  xdotool(server, {"key", "Return"});
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return policiesSet(daemon).size() >= 2; })) << app.errors();
  EXPECT_EQ(policiesSet(daemon), (std::vector<std::string>{"wg0", "wg" + titles[count - 1 - back]}));
  std::optional<BoxPicture> shownOn;
  ASSERT_TRUE(within(std::chrono::seconds(60), [&] {
    shownOn = rest();
    return !shownOn || differing(*shownOn, *reached) > 0;
  })) << app.errors();
  ASSERT_TRUE(shownOn) << app.errors();
  EXPECT_GT(coloured(*shownOn, on) - coloured(*reached, on), 100) << "the switch turned on out of sight";

  // The quit is not what this test is about, so its clock only catches an
  // app that never ends: a sanitizer build tearing down a thousand rows on
  // a loaded two-core machine has taken more than the quit tests' own bound.
  app.signal(SIGTERM);
  const bool ended = within(std::chrono::seconds(90), [&] { return !running(pid); });
  if (!ended) ::kill(pid, SIGKILL);
  EXPECT_TRUE(ended) << app.errors();
  app.ended(std::chrono::seconds(20));
}
#endif

// How long the window's thread takes to answer a _NET_WM_PING, in
// milliseconds; none past `limit`.
std::optional<double> pingMs(Display* x, Window window, std::chrono::seconds limit) {
  const auto start = Clock::now();
  if (!answersPing(x, window, limit)) return std::nullopt;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The real app in harness mode over `daemon`, in a keyring of its own so
// that its window opens on the tunnels, on an X server of its own, its
// settings file holding `settings` (lines under [General]); ended by
// SIGTERM to the keyring's script, which hands it to the app.
class ShownApp {
 public:
  explicit ShownApp(const harness::HarnessProcess& daemon, const std::string& settings = {})
      : socket_(daemon.socketPath().string()),
        settled_(settle(home_, settings)),
        app_(home_.path,
             {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()},
              {"DISPLAY", server_.display()},
              {"QT_QPA_PLATFORM", "xcb"}},
             {(home_.path / "keyring").string(), BRAMBLECOT_KEYS_PROGRAM, "--", BRAMBLECOT_APP_PROGRAM}, {},
             "stderr.txt", PRIVATE_KEYRING) {
    // The keyring's script starts the app and names it.
    pid_ = awaitKeyringApp(home_.path);
    if (pid_ <= 0) throw std::runtime_error("the app did not start; " + app_.errors());
    x_ = XOpenDisplay(server_.display().c_str());
    if (!x_) throw std::runtime_error("no display");
    // Qt sends its answer to a ping to the root window.
    XSelectInput(x_, DefaultRootWindow(x_), StructureNotifyMask | SubstructureNotifyMask);
  }
  ~ShownApp() {
    if (x_) XCloseDisplay(x_);
    if (pid_ > 0 && running(pid_)) {
      app_.signal(SIGTERM);
      if (!within(std::chrono::seconds(int(heldBound)), [&] { return !running(pid_); })) ::kill(pid_, SIGKILL);
    }
    (void)app_.ended(std::chrono::seconds(20));
  }

  // Waits, bounded, for the window to be drawn.
  bool drawn() {
    return within(std::chrono::seconds(60), [&] {
      shown_ = shownWindow(x_, pid_);
      return shown_ && shown_->width > 100 && drawnShare(x_, shown_->window, 0, 0, shown_->width, shown_->height) > 0.5;
    });
  }
  Display* x() const { return x_; }
  Window window() const { return shown_->window; }
  // CPU seconds the app's main thread (the window's) has run, in the
  // scheduler's own count (nanoseconds, where /proc's stat counts ticks).
  double windowThreadCpu() const {
    std::ifstream schedstat("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/schedstat");
    double ran = 0;
    schedstat >> ran;
    return ran / 1e9;
  }
  const Shown& shown() const { return *shown_; }
  std::string errors() const { return app_.errors(); }

  // The window's pixels, row by row.
  std::string picture() const {
    XImage* image = XGetImage(x_, shown_->window, 0, 0, unsigned(shown_->width), unsigned(shown_->height), AllPlanes,
                              ZPixmap);
    if (!image) return {};
    std::string bytes(image->data, std::size_t(image->bytes_per_line) * std::size_t(image->height));
    XDestroyImage(image);
    return bytes;
  }

  // A click of the first button at `at` in the window, through XTest, as a
  // user's: the app cannot tell it from one.
  void click(int left, int top) {
    Window child = 0;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates(x_, shown_->window, DefaultRootWindow(x_), left, top, &rootX, &rootY, &child);
    XTestFakeMotionEvent(x_, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(x_, 1, True, CurrentTime);
    XTestFakeButtonEvent(x_, 1, False, CurrentTime);
    XSync(x_, False);
  }

  // Asks the window to close as a window manager does (WM_DELETE_WINDOW),
  // and waits, bounded, for it to be gone from the screen.
  bool closeWindow() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = shown_->window;
    event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, shown_->window, False, NoEventMask, &event);
    XSync(x_, False);
    return within(std::chrono::seconds(30), [&] { return !shownWindow(x_, pid_); });
  }

  // Launches the app again, as a user does to bring its window back: the
  // second launch hands over to this one and ends.
  void reopen() {
    AppProcess second(home_.path,
                      {{"BRAMBLECOT_SOCKET", socket_}, {"DISPLAY", server_.display()}, {"QT_QPA_PLATFORM", "xcb"}}, {},
                      {}, "second-stderr.txt");
    const auto status = second.ended(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "the second launch did not end";
  }

  // The pointer off the window and the keyboard's focus nowhere: the app
  // is not the active one, so nothing of it moves on its own (the status
  // bars, the panel's spots).
  void leave() {
    XTestFakeMotionEvent(x_, -1, DisplayWidth(x_, 0) - 1, DisplayHeight(x_, 0) - 1, CurrentTime);
    XSetInputFocus(x_, None, RevertToNone, CurrentTime);
    XSync(x_, False);
  }

 private:
  static bool settle(const TempHome& home, const std::string& settings) {
    std::filesystem::create_directories(home.path / "config" / "quillfern");
    std::ofstream(home.path / "config" / "quillfern" / "Bramblecot.conf") << "[General]\n" << settings;
    return true;
  }

  std::string socket_;
  XServer server_;
  TempHome home_;
  bool settled_;
  AppProcess app_;
  pid_t pid_ = 0;
  Display* x_ = nullptr;
  std::optional<Shown> shown_;
};

// A daemon whose report does not move (a frozen daemon; an idle tunnel's
// counters that stand still) repeats the same line, which tells the app's
// views nothing; the status panel's time carrying still moves each second,
// read from the window's pixels: with nothing else in the window moving,
// the picture changes every second. It had moved only when the panel read
// the histories again, every 15 s.
TEST(AppProcess, TheStatusPanelsTimeCarryingMovesEachSecondUnderAReportThatStandsStill) {
  // Simulated time follows the clock until the panel is open, then stands.
  harness::HarnessProcess daemon(harness::readFixture("demo.json"), {.frozen = false});
  ShownApp app(daemon);
  ASSERT_TRUE(app.drawn()) << "no window drawn; " << app.errors();
  const std::string before = app.picture();
  // The status disc rests at the pane's lower left corner.
  app.click(48, app.shown().height - 62);
  app.leave();
  ASSERT_TRUE(within(std::chrono::seconds(30),
                     [&] {
                       const std::string now = app.picture();
                       std::size_t differ = 0;
                       for (std::size_t i = 0; i < std::min(now.size(), before.size()); ++i)
                         differ += now[i] != before[i];
                       return differ > before.size() / 8;
                     }))
      << "the status panel did not open; " << app.errors();
  // The report stands from here on: wg0 came up three seconds ago, and
  // nothing in it changes again.
  daemon.control("clock frozen");
  daemon.control(R"(tunnel wg0 {"up_since":-3})");
  // That one change drawn, and what eases in after it settled.
  const std::size_t asked = std::stoul(daemon.control("requests"));
  ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return std::stoul(daemon.control("requests")) >= asked + 3; }));
  ::usleep(1'500'000);

  // Ten seconds of pictures, four a second: the moments the picture changed.
  std::vector<double> changes;
  const auto start = Clock::now();
  std::string last = app.picture();
  while (Clock::now() - start < std::chrono::seconds(10)) {
    ::usleep(250'000);
    std::string now = app.picture();
    if (now != last) changes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    last = std::move(now);
  }
  double longest = changes.empty() ? 10 : changes.front();
  for (std::size_t i = 1; i < changes.size(); ++i) longest = std::max(longest, changes[i] - changes[i - 1]);
  if (!changes.empty()) longest = std::max(longest, 10 - changes.back());
  // Bounds far from a second, that only a clock standing for several
  // seconds reaches, however late a loaded machine draws a second.
  EXPECT_GE(changes.size(), 5u) << "the picture changed " << changes.size() << " times in 10 s";
  EXPECT_LE(longest, 4.0) << "the picture stood still for " << longest << " s";
}

// A picture of the window once it has stood still for a second and a half
// (nothing in it moves while the app is not the active one and no tunnel's
// time carrying turns over): the last picture, or nothing within 30 s.
std::string settledPicture(const ShownApp& app) {
  std::string last = app.picture();
  auto since = Clock::now();
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until) {
    ::usleep(250'000);
    std::string now = app.picture();
    if (now != last) {
      last = std::move(now);
      since = Clock::now();
    } else if (Clock::now() - since > std::chrono::milliseconds(1500)) {
      return last;
    }
  }
  return {};
}

// With its window closed the app leaves a status that moved only in its
// live figures unread; the window opened again shows the figures of the
// daemon's latest report, not those it read before it closed. The daemon's
// clock stands, so its report, once changed while the window is closed,
// comes again byte for byte and would never be read again: figures kept
// from before the close would stay. The reference is the same panel after
// the app has read a line that differs only in a figure the panel does not
// show (the handshake's age).
TEST(AppProcess, AWindowOpenedAgainShowsTheFiguresOfTheLatestReport) {
  harness::HarnessProcess daemon(harness::readFixture("demo.json"), {.frozen = true});
  // wg0 up for days, so its time carrying reads the same for hours.
  daemon.control(R"(tunnel wg0 {"up_since":-200000})");
  daemon.control(R"(tunnel wg0 {"rx_bytes":1200,"tx_bytes":800,"latency_ms":20,"loss_permil":0})");
  ShownApp app(daemon);
  ASSERT_TRUE(app.drawn()) << "no window drawn; " << app.errors();
  const auto polls = [&] { return std::stoul(daemon.control("requests")); };
  const auto awaitPolls = [&](unsigned long more) {
    const unsigned long from = polls();
    return within(std::chrono::seconds(60), [&] { return polls() >= from + more; });
  };
  ASSERT_TRUE(awaitPolls(3));

  ASSERT_TRUE(app.closeWindow()) << "the window did not close; " << app.errors();
  ASSERT_TRUE(awaitPolls(3));
  // Minutes of traffic while nothing shows it.
  daemon.control(R"(tunnel wg0 {"rx_bytes":987654321,"tx_bytes":123456789,"latency_ms":87,"loss_permil":45})");
  ASSERT_TRUE(awaitPolls(4));

  app.reopen();
  ASSERT_TRUE(app.drawn()) << "the window did not come back; " << app.errors();
  // The status disc rests at the pane's lower left corner.
  app.click(48, app.shown().height - 62);
  app.leave();
  const std::string opened = settledPicture(app);
  ASSERT_FALSE(opened.empty()) << "the window never stood still";

  // A line that the open panel's app reads whole, changed only where the
  // panel shows nothing.
  daemon.control("handshake wg0 77");
  ASSERT_TRUE(awaitPolls(3));
  const std::string reread = settledPicture(app);
  ASSERT_FALSE(reread.empty()) << "the window never stood still";
  std::size_t differ = 0;
  for (std::size_t i = 0; i < std::min(opened.size(), reread.size()); ++i) differ += opened[i] != reread[i];
  EXPECT_EQ(opened.size(), reread.size());
  EXPECT_EQ(differ, 0u) << "the panel changed once the latest line was read again";
}

// The same app with the daemon's list swapped while it runs: a label of a
// million letters on one tunnel and one of twelve million on another (a
// daemon keeps whatever label it is given), in a report that changes every
// second. The app keeps the start of such a label where it reads the
// report, on the link's thread, so no copy, comparison or sort of the whole
// comes near the window's thread, and no status holds it. Held, the thread
// answers a ping only once the work in hand is done: what it runs between a
// ping and its answer is the longest of its holds, read from outside in the
// CPU time /proc counts for it. That is CPU the thread ran, not time it
// waited for a core, so a loaded machine does not lengthen it. Work on the
// whole labels had held the thread for one to two and a half seconds of CPU
// at each status in this build.
TEST(AppProcess, LabelsOfMillionsOfLettersSwappedInHoldTheWindowThreadUnderHalfASecondOfCpu) {
  // A daemon that keeps no state file, which it would write whole each
  // second, so that it answers each second with the long labels too.
  harness::HarnessProcess daemon(harness::readFixture("demo.json"), {.frozen = false, .keepState = false});
  // Nothing moves on its own, and no control plane is asked (an origin in
  // the clear is refused), so no sparkle runs while purchased tunnels sync.
  ShownApp app(daemon, "reduceMotion=true\nplaneOrigin=http://127.0.0.1:9\n");
  ASSERT_TRUE(app.drawn()) << "no window drawn; " << app.errors();
  // Not the active app: the status bars stand still.
  app.leave();
  // A daemon that a loaded machine keeps from answering within the link's
  // bound (a sanitizer build writes twelve million letters slowly) has the
  // window show it as not answering, its waiting plate drawn frame after
  // frame and the list built again when it answers: holds of their own,
  // which say nothing of what the labels cost. The app says so on standard
  // error as it happens; a ping that ended after that is not counted.
  const auto troubled = [&] { return app.errors().find("bramblecot (port): ") != std::string::npos; };
  // Pings one after the other until the daemon has been asked `polls` more
  // times (counted on a thread of its own, as the daemon's control channel
  // waits while it writes a long report): the most CPU the window's thread
  // ran while a ping waited, and the longest wait.
  struct Held {
    double cpu = 0, wait = 0;
    int pings = 0;
  };
  const auto over = [&](std::size_t polls) {
    std::atomic<bool> done = false;
    std::thread counter([&] {
      const std::size_t from = std::stoul(daemon.control("requests"));
      // Bounded against a daemon that stopped being asked at all.
      for (int asked = 0; asked < 1200 && std::stoul(daemon.control("requests")) < from + polls; ++asked)
        ::usleep(100'000);
      done = true;
    });
    Held held;
    while (!done) {
      if (troubled()) {
        ::usleep(100'000);
        continue;
      }
      const double before = app.windowThreadCpu();
      const auto took = pingMs(app.x(), app.window(), std::chrono::seconds(60));
      if (!took) {
        ADD_FAILURE() << "the window stopped answering";
        break;
      }
      const double ran = app.windowThreadCpu() - before;
      if (troubled()) continue;
      held.cpu = std::max(held.cpu, ran);
      held.wait = std::max(held.wait, *took / 1000);
      ++held.pings;
      ::usleep(20'000);
    }
    counter.join();
    return held;
  };
  (void)over(3);  // what eases in after the launch
  const Held ordinary = over(3);
  daemon.control(R"(tunnel wg1 {"label":")" + std::string(1'000'000, 'm') + R"("})");
  daemon.control(R"(tunnel wg3 {"label":")" + std::string(12'000'000, 'm') + R"("})");
  const Held swapped = over(6);
  // A bound far above what a status or a frame costs the thread (hundredths
  // of a second), and well under the second that work on the whole labels
  // took at each status.
  EXPECT_LT(swapped.cpu, 0.5) << "CPU seconds the window's thread ran while a ping waited, most; with ordinary names "
                              << ordinary.cpu << " (longest wait " << swapped.wait << " s, with ordinary names "
                              << ordinary.wait << " s; " << swapped.pings << " pings)";
  // Too few pings before the daemon fell behind to say that no long status
  // reached the window.
  if (troubled() && swapped.pings < 100)
    GTEST_SKIP() << "the daemon did not answer in time on this machine after " << swapped.pings << " pings; "
                 << app.errors();
  EXPECT_GT(swapped.pings, 10) << "the window was hardly asked";
}

// "Edit tunnels" open over a thousand tunnels, two in three up, while the
// daemon's report moves each second only in a tunnel's live figures, as
// counters do: nothing the panel or the held blur under it shows reads
// them, and the window's thread does not work for them. What it ran over
// those seconds is read from outside, in the CPU time /proc counts for
// it, which a loaded machine does not lengthen. Each such report had
// redrawn the whole list under the panel and worked out its entries again:
// in this build, a tenth of a second of CPU and more at each.
TEST(AppProcess, FiguresMovingUnderEditTunnelsAtAThousandCostTheWindowThreadNoRedraw) {
  constexpr int count = 1000;
  nlohmann::json fixture = cafeWithNoTunnels();
  for (int i = 0; i < count; ++i) {
    const bool up = i % 3 != 0;
    nlohmann::json tunnel = officeTunnel(i, up);
    if (up) {
      tunnel["up_since"] = -60 * i - 60;
      tunnel["handshake_age_secs"] = i % 100 + 1;
      tunnel["rx_bytes"] = i * 7340;
      tunnel["tx_bytes"] = i * 917;
    }
    fixture["tunnels"].push_back(std::move(tunnel));
  }
  harness::HarnessProcess daemon(fixture.dump());
  ShownApp app(daemon);
  ASSERT_TRUE(app.drawn()) << "no window drawn; " << app.errors();
  Display* x = app.x();
  // No window manager gives the window the keyboard: Tab onto the pencil
  // and Return open the panel, which reads the policies.
  XSetInputFocus(x, app.window(), RevertToPointerRoot, CurrentTime);
  XSync(x, False);
  for (const KeySym key : {XK_Tab, XK_Return}) {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), True, CurrentTime);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), False, CurrentTime);
    XSync(x, False);
  }
  ASSERT_TRUE(within(std::chrono::seconds(60),
                     [&] {
                       return std::ranges::any_of(daemon.log(), [](const nlohmann::json& e) {
                         return e.value("command", "") == "list_policies";
                       });
                     }))
      << "the panel did not open; " << app.errors();
  // Nothing moves on its own once the app is not the active one.
  app.leave();
  ASSERT_FALSE(settledPicture(app).empty()) << "the window never stood still; " << app.errors();

  const auto polls = [&] { return std::stoul(daemon.control("requests")); };
  const auto figuresMove = [&](int steps) {
    for (int step = 1; step <= steps; ++step) {
      daemon.control(R"(tunnel wg1 {"rx_bytes":)" + std::to_string(step * 1'000'003) + "}");
      const unsigned long asked = polls();
      // The next report, and one more, each with the figure moved.
      if (!within(std::chrono::seconds(60), [&] { return polls() >= asked + 2; })) return false;
    }
    return true;
  };
  const double before = app.windowThreadCpu();
  ASSERT_TRUE(figuresMove(5)) << "the app stopped polling; " << app.errors();
  const double cpu = app.windowThreadCpu() - before;
  // A bound far above what the window's thread does for such reports (the
  // line compared off its thread, the report's time taken from it: about a
  // tenth of a second over these ten in this build) and well under the
  // whole redraws they had cost (close to nine tenths).
  EXPECT_LT(cpu, 0.4) << "CPU seconds the window's thread ran over ten reports that moved only in figures";
}

#ifdef BRAMBLECOT_XDOTOOL
// The window's pixels from its corner, `width` by `height`.
Picture pictureOf(Display* x, Window window, int width, int height) {
  Picture picture{width, height, {}};
  XImage* image = XGetImage(x, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return {};
  picture.pixels.reserve(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y)
    for (int px = 0; px < width; ++px) picture.pixels.push_back(std::uint32_t(XGetPixel(image, px, y) & 0xffffff));
  XDestroyImage(image);
  return picture;
}

bool near(unsigned long pixel, unsigned long colour) {
  for (int shift : {0, 8, 16}) {
    const int a = int((pixel >> shift) & 0xff), b = int((colour >> shift) & 0xff);
    if (std::abs(a - b) > 12) return false;
  }
  return true;
}

// The longest run of `colour` along row `y`: its first column and its length.
std::pair<int, int> longestRun(const Picture& picture, int y, unsigned long colour) {
  std::pair<int, int> best{0, 0};
  int start = -1;
  for (int px = 0; px <= picture.width; ++px) {
    const bool in = px < picture.width && near(picture.at(px, y), colour);
    if (in && start < 0) start = px;
    if (!in && start >= 0) {
      if (px - start > best.second) best = {start, px - start};
      start = -1;
    }
  }
  return best;
}

// The theme's accent, light and dark: a box with the focus is edged in it.
constexpr unsigned long accents[] = {0x006d92, 0x00c6ad};

// The word box edged in the accent, whole: its top and bottom edges, each a
// line of the accent as wide as a box, a box's height apart and in line.
// Under the fold the edge fades into the glass and reads as no accent.
struct Box {
  int left, top, width, bottom;
  bool operator==(const Box&) const = default;
};
std::optional<Box> focusedBox(const Picture& picture, unsigned long accent) {
  std::vector<std::pair<int, std::pair<int, int>>> lines;
  for (int y = 0; y < picture.height; ++y) {
    const auto run = longestRun(picture, y, accent);
    if (run.second >= 180 && run.second <= 260) lines.push_back({y, run});
  }
  for (const auto& [top, upper] : lines)
    for (const auto& [bottom, lower] : lines)
      if (bottom - top >= 44 && bottom - top <= 60 && std::abs(upper.first - lower.first) <= 8)
        return Box{upper.first, top, upper.second, bottom};
  return std::nullopt;
}

// Runs xdotool on the display with `arguments`, to its end.
void xdotool(const std::string& display, std::vector<std::string> arguments) {
  std::vector<std::string> strings{"DISPLAY=" + display};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) strings.emplace_back(*e);
  std::vector<char*> env;
  for (auto& each : strings) env.push_back(each.data());
  env.push_back(nullptr);
  arguments.insert(arguments.begin(), BRAMBLECOT_XDOTOOL);
  std::vector<char*> argv;
  for (auto& each : arguments) argv.push_back(each.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, BRAMBLECOT_XDOTOOL, nullptr, nullptr, argv.data(), env.data()), 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool " << arguments[1];
}

// "I have one" in a work area 600 high, the rest of the 900 taken by a
// desktop's panels (_NET_WORKAREA on the root, which Qt reads while a
// client of the server holds it): the twelve word boxes run on past the
// plate's room. Tab from the first box to the last puts the focus in each
// in turn, and each is brought whole into sight above the fold, its edge
// read from the window's pixels.
TEST(AppProcess, TabFromTheFirstWordBoxToTheLastKeepsEachInSight) {
  XServer server;
  Display* x = XOpenDisplay(server.display().c_str());
  ASSERT_NE(x, nullptr);
  const long area[] = {0, 0, 1280, 600};
  XChangeProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(area), 4);
  XSync(x, False);
  TempHome home;
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  // No session bus, so no keyring: no account, and the first-open page.
  AppProcess app(
      home.path,
      {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()}, {"DISPLAY", server.display()}, {"QT_QPA_PLATFORM", "xcb"}});
  std::optional<Shown> shown;
  ASSERT_TRUE(within(std::chrono::seconds(60),
                     [&] {
                       shown = shownWindow(x, app.pid());
                       return shown && shown->width > 100 &&
                              drawnShare(x, shown->window, 0, 0, shown->width, shown->height) > 0.5;
                     }))
      << "no window drawn; " << app.errors();
  ASSERT_LE(shown->height, 600) << "the window does not fit the work area";
  const auto look = [&] { return pictureOf(x, shown->window, shown->width, shown->height); };

  // "I need one" is the tile filled with the accent, at the foot of the
  // page; "I have one" stands beside it.
  unsigned long accent = accents[0];
  std::optional<std::pair<int, std::pair<int, int>>> tile;
  ASSERT_TRUE(within(std::chrono::seconds(20), [&] {
    const Picture picture = look();
    for (const unsigned long each : accents)
      for (int y = picture.height - 1; y >= 0 && !tile; --y)
        if (const auto run = longestRun(picture, y, each); run.second >= 150) {
          tile = {y, run};
          accent = each;
        }
    return tile.has_value();
  })) << "no tile filled with the accent";
  const std::string window = std::to_string(shown->window);
  const auto& [row, run] = *tile;
  xdotool(server.display(), {"mousemove", "--window", window, std::to_string(run.first - 10 - run.second / 2),
                             std::to_string(row - 20), "click", "1"});
  xdotool(server.display(), {"windowfocus", "--sync", window});

  // Tab on until the focus comes to the first box (past the page's
  // controls above it), then from box to box, each whole in sight.
  std::optional<Box> last;
  int boxes = 0;
  for (int press = 0; press < 20 && boxes < 12; ++press) {
    xdotool(server.display(), {"key", "Tab"});
    std::optional<Box> box;
    // Still: the same box twice, a moment apart, once the view has moved.
    within(std::chrono::seconds(boxes == 0 ? 3 : 10), [&] {
      const std::optional<Box> before = focusedBox(look(), accent);
      ::usleep(300'000);
      box = focusedBox(look(), accent);
      return box && box == before && box != last;
    });
    if (boxes == 0 && !box) continue;
    ++boxes;
    ASSERT_TRUE(box && box != last) << "after " << boxes - 1 << " Tab(s) from the first box, the box with the focus "
                                    << "is not whole in sight; " << app.errors();
    EXPECT_LE(box->bottom, shown->height);
    last = box;
  }
  EXPECT_EQ(boxes, 12) << "the focus never came to the first box";
  XCloseDisplay(x);
  expectEndedWithin(quit(app), heldBound);
}
#endif

}  // namespace
#endif

namespace {

namespace fs = std::filesystem;

// The self-update of the real app, started from a copy of the build's app
// folder in a home of its own (so that it may install there), against the
// harness daemon and the control plane, which offers a newer version of a
// small image. The app checks at launch and answers its alerts itself; the
// log of those alerts is what the test reads.
class UpdateRun {
 public:
  static constexpr std::size_t imageSize = 4096;

  UpdateRun() : daemon_(harness::readFixture("demo.json")) {
    const fs::path image = home_.path / "image.tar.gz";
    std::ofstream(image, std::ios::binary) << std::string(imageSize, 'i');
    plane_ = std::make_unique<harness::PlaneProcess>(
        harness::PlaneProcessOptions{.fixtureText = nlohmann::json{{"downloads", {{"image", image.string()}}}}.dump()});
    plane_->control("offer 99.0");
    fs::create_directories(home_.path / "Apps");
    fs::copy(APP_FOLDER, home_.path / "Apps" / "Bramblecot.app", fs::copy_options::recursive);
    origin(plane_->origin());
  }

  // The planeOrigin setting, with the run's CA as planeTrust.
  void origin(const std::string& origin) {
    fs::create_directories(home_.path / "config" / "quillfern");
    std::ofstream(home_.path / "config" / "quillfern" / "Bramblecot.conf")
        << "[General]\nplaneOrigin=" << origin << "\nplaneTrust=" << plane_->caPath().string() << "\n";
  }

  // Starts the app, checking at launch and pressing the first of `press` an
  // alert offers; with `unattended`, the switch that lets those act; `more`
  // goes into its environment as well.
  std::unique_ptr<AppProcess> start(const std::string& press, bool unattended = true,
                                    const std::map<std::string, std::string>& more = {}) {
    std::map<std::string, std::string> env{{"BRAMBLECOT_SOCKET", daemon_.socketPath().string()},
                                           {"BRAMBLECOT_CHECK_AT_LAUNCH", "1"},
                                           {"BRAMBLECOT_PRESS", press},
                                           {"BRAMBLECOT_PRESS_LOG", alertsPath().string()}};
    if (unattended) env["BRAMBLECOT_UNATTENDED_TEST"] = "1";
    env.insert(more.begin(), more.end());
    return std::make_unique<AppProcess>(home_.path, env, std::vector<std::string>{}, std::string{}, "stderr.txt",
                                        (home_.path / "Apps/Bramblecot.app/Contents/MacOS/Bramblecot").string());
  }

  fs::path alertsPath() const { return home_.path / "alerts.log"; }
  std::vector<nlohmann::json> alerts() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(alertsPath());
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line, nullptr, false));
    return out;
  }
  // Waits, bounded, for the alert log to hold an alert whose message is
  // `message`; the alert, or none.
  std::optional<nlohmann::json> awaitAlert(const std::string& message) {
    for (int i = 0; i < 600; ++i) {
      for (const auto& alert : alerts())
        if (alert.is_object() && alert.value("message", "") == message) return alert;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }
  // What the download folder holds.
  std::vector<std::string> downloads() const {
    std::vector<std::string> out;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(home_.path / "Downloads", ignored))
      out.push_back(entry.path().filename().string());
    return out;
  }
  std::size_t imageRequests() const {
    std::size_t count = 0;
    for (const auto& entry : plane_->requests())
      count += entry.value("path", "") == "/download/Bramblecot-linux.tar.gz";
    return count;
  }

  TempHome home_;
  harness::HarnessProcess daemon_;
  std::unique_ptr<harness::PlaneProcess> plane_;
};

// Moving the socket is what users do too; only the test switch beside it
// lets the app check at launch and press its own alerts. And an origin in
// the clear is refused with words, whatever else is set.
TEST(AppProcess, UnattendedSwitchesNeedTheirTestSwitchAndThePlaneNeedsHttps) {
  struct Case {
    const char* what;
    bool unattended;
    bool https;
    const char* alert;  // the one alert the check at launch brings, if any
    const char* informative;
  };
  const Case cases[] = {
      {"the socket moved, no test switch", false, true, nullptr, nullptr},
      {"an http origin", true, false, "Couldn't check for updates.",
       "the address could not be formed. Try again later."},
      {"the test switch", true, true, "Bramblecot 99.0 is available.", nullptr},
  };
  for (const Case& c : cases) {
    UpdateRun run;
    if (!c.https) run.origin("http://127.0.0.1:" + std::to_string(run.plane_->port()));
    auto app = run.start("Not Now|OK", c.unattended);
    if (c.alert) {
      const auto shown = run.awaitAlert(c.alert);
      ASSERT_TRUE(shown) << c.what << ": " << app->errors();
      if (c.informative) {
        EXPECT_EQ(shown->value("informative", ""), c.informative) << c.what;
      }
    } else {
      // A few polls of the daemon: time enough for a check at launch.
      awaitRequests(run.daemon_, 4);
      EXPECT_TRUE(run.alerts().empty()) << c.what;
    }
    EXPECT_EQ(run.plane_->requests().size(), c.https && c.alert ? 1u : 0u) << c.what;
    const bool refused = app->errors().find(PlaneEndpoint::notHttps) != std::string::npos;
    EXPECT_EQ(refused, !c.https) << c.what << ": " << app->errors();
    expectEndedWithin(quit(*app), heldBound);
  }
}

// An image that goes on past the manifest's size is cut off there, on both
// attempts, with words; nothing of it stays behind.
TEST(AppProcess, AnImagePastItsSizeStopsWithWordsAndLeavesNothing) {
  UpdateRun run;
  run.plane_->control("endless /download/Bramblecot-linux.tar.gz 2");
  auto app = run.start("Download and Install|Not Now|OK");
  const auto refused = run.awaitAlert("Couldn't install the update.");
  ASSERT_TRUE(refused) << app->errors();
  EXPECT_EQ(refused->value("informative", ""),
            "Checksum cannot match: more than " + std::to_string(UpdateRun::imageSize) +
                " bytes arrived, the manifest says " + std::to_string(UpdateRun::imageSize) +
                ". Download opens it to install by hand.");
  EXPECT_EQ(run.imageRequests(), 2u);
  for (int i = 0; i < 200 && !run.downloads().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(run.downloads(), std::vector<std::string>{}) << "no temporary file, no saved image";
  expectEndedWithin(quit(*app), heldBound);
}

// A manifest that gives the image as larger than any image may be is
// refused at the check, with words in its alert: not one byte of the image
// is asked for, and nothing lands in the download folder.
TEST(AppProcess, AnOversizeManifestIsRefusedBeforeAnyByteIsFetched) {
  UpdateRun run;
  run.plane_->control("offer_bytes 1000000000000000");
  run.plane_->control("endless /download/Bramblecot-linux.tar.gz");
  auto app = run.start("Download and Install|Not Now|OK");
  const auto refused = run.awaitAlert("Couldn't check for updates.");
  ASSERT_TRUE(refused) << app->errors();
  EXPECT_EQ(refused->value("informative", ""),
            "the manifest gives the image as 1000000000000000 bytes, more than the 2147483648 an update may be. Try "
            "again later.");
  EXPECT_EQ(run.imageRequests(), 0u);
  expectEndedWithin(quit(*app), heldBound);
  EXPECT_EQ(run.imageRequests(), 0u);
  EXPECT_EQ(run.downloads(), std::vector<std::string>{});
}

// A download that streams without end, within a manifest that promises
// that much: memory stays flat while it runs, a quit ends it at once, and
// its temporary file goes with it.
TEST(AppProcess, AQuitDuringAnEndlessDownloadEndsAtOnceAndLeavesNothing) {
  UpdateRun run;
  run.plane_->control("offer_bytes " + std::to_string(Updates::largestImage));
  run.plane_->control("endless /download/Bramblecot-linux.tar.gz");
  // AddressSanitizer holds freed memory in a quarantine of 256 MB before it
  // is used again, so under it the app's resident size would grow with
  // whatever it reads; a quarantine of a few megabytes lets the measure
  // below hold there too. Another build ignores the variable.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string quarantined = std::string(sanitizer ? sanitizer : "") + ":quarantine_size_mb=8";
  auto app = run.start("Download and Install|Not Now|OK", true, {{"ASAN_OPTIONS", quarantined}});
  ASSERT_TRUE(run.awaitAlert("Bramblecot 99.0 is available.")) << app->errors();
  run.plane_->control("wait_requests 2");
  ASSERT_EQ(run.imageRequests(), 1u);
  const int polled = std::stoi(run.daemon_.control("requests"));
  awaitRequests(run.daemon_, polled + 1);
  const auto before = harness::residentBytes(app->pid());
  // Seconds of streaming, paced by the daemon's polls.
  awaitRequests(run.daemon_, polled + 4);
  const auto after = harness::residentBytes(app->pid());
  ASSERT_TRUE(before && after);
  EXPECT_LT(*after, *before + (64u << 20)) << "memory stays flat";
  EXPECT_EQ(run.alerts().size(), 1u) << "the download is still under way: nothing refused it yet: "
                                     << nlohmann::json(run.alerts()).dump();
  expectEndedWithin(quit(*app), heldBound);
  EXPECT_EQ(run.downloads(), std::vector<std::string>{}) << "no temporary file remains";
}

}  // namespace

namespace {

// The app holding the control plane's demo account in a keyring of its
// own, against a harness daemon with a purchased tunnel that awaits its
// config, asking a polkit stand-in that grants: at its first ticks it signs
// in at `origin` to have that config issued. `more` goes into its
// environment.
class AccountRun {
 public:
  AccountRun(const std::string& origin, const fs::path& trust, const std::map<std::string, std::string>& more = {})
      : daemon_(awaiting().dump()) {
    fs::create_directories(home_.path / "config" / "quillfern");
    std::ofstream(home_.path / "config" / "quillfern" / "Bramblecot.conf")
        << "[General]\nplaneOrigin=" << origin << "\nplaneTrust=" << trust.string() << "\n";
    polkit_ = harness::startUntilFirstLine(
        {BRAMBLECOT_POLKIT_PROGRAM, "--mode", "grant", "--action", "io.quillfern.bramblecot.menubar.read-key", "--log",
         (system_.folder() / "polkit.log").string()},
        10'000, "bramblecot-polkit", {"DBUS_SESSION_BUS_ADDRESS=" + system_.address()});
    // The keyring script reads the account's words from a file of ours alone.
    const fs::path phrase = home_.path / "phrase";
    std::ofstream(phrase) << "entry cup border assault update trial few virtual lunch blur refuse surface\n";
    fs::permissions(phrase, fs::perms::owner_read | fs::perms::owner_write);
    std::map<std::string, std::string> env{{"BRAMBLECOT_SOCKET", daemon_.socketPath().string()},
                                           {"DBUS_SYSTEM_BUS_ADDRESS", system_.address()},
                                           {"BRAMBLECOT_KEEP_PHRASE_FILE", phrase.string()}};
    env.insert(more.begin(), more.end());
    app_ = std::make_unique<AppProcess>(home_.path, env,
                                        std::vector<std::string>{(home_.path / "keyring").string(),
                                                                 BRAMBLECOT_KEYS_PROGRAM, "--", BRAMBLECOT_APP_PROGRAM},
                                        std::string{}, "stderr.txt", PRIVATE_KEYRING);
  }
  ~AccountRun() {
    // A test that quit the app itself leaves it without a pid.
    if (app_ && app_->pid() > 0) quit(*app_);
    harness::stopChild(polkit_.pid, 10'000);
  }

  AppProcess& app() { return *app_; }
  const fs::path& home() const { return home_.path; }
  // The app itself, which the keyring script started; none until it has.
  std::optional<pid_t> appPid() const {
    const pid_t pid = keyringAppPid(home_.path);
    if (pid > 0) return pid;
    return std::nullopt;
  }

 private:
  static nlohmann::json awaiting() {
    return {
        {"tunnels",
         {{{"name", "wg2"},
           {"awaiting_config", true},
           {"issued",
            {{"id", "t-7f3a2c"}, {"region", "nl"}, {"region_label", "Amsterdam"}, {"term_ends_at", 4102444800}}}}}}};
  }

  TempHome home_;
  harness::HarnessProcess daemon_;
  harness::PrivateBus system_;
  harness::StartedChild polkit_;
  std::unique_ptr<AppProcess> app_;
};

// The update notice that only the control plane's word brought (no check
// has run, so no manifest is known): its Download checks first, then
// downloads the image into the download folder. The app holds the demo
// account in a keyring of its own, asks a polkit stand-in, and has the
// plane issue the config of a tunnel the daemon awaits; the plane's answer
// names the newer version.
TEST(AppProcess, TheNoticeOfAVersionOnlyThePlaneNamedDownloadsIt) {
  harness::PlaneProcess plane({.fixtureFile = fs::path(PLANE_FIXTURES) / "demo.json"});
  harness::PrivateBus notices;
  harness::BusStub server(notices, "session", {"--notifications", "actions,body"});
  AccountRun run(plane.origin(), plane.caPath(), {{"BRAMBLECOT_NOTIFICATIONS_BUS", notices.address()}});
  AppProcess& app = run.app();

  // The notice comes once the plane has issued the awaited config; the
  // stand-in's log paces the wait.
  std::optional<std::uint32_t> notice;
  for (int i = 0; i < 1200 && !notice; ++i) {
    for (const auto& record : server.log())
      if (record.value("member", "") == "Notify" && record.at("args").at(3) == "Bramblecot 1.4.0 is available")
        notice = record.value("id", 0u);
    if (!notice) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(notice) << app.errors();
  for (const auto& entry : plane.requests())
    EXPECT_NE(entry.value("path", ""), "/download/Bramblecot-linux.json") << "no check ran before the notice";

  const std::string invoke = "dbus-send --bus=" + notices.address() +
                             " --type=method_call --dest=org.freedesktop.Notifications /org/freedesktop/Notifications"
                             " io.quillfern.StandIn.Invoke uint32:" +
                             std::to_string(*notice) + " string:download";
  ASSERT_EQ(std::system(invoke.c_str()), 0);

  const fs::path saved = run.home() / "Downloads" / "Bramblecot-1.4.0.tar.gz";
  const auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  const std::string image = read(fs::path(PLANE_FIXTURES) / "demo-image.dmg");
  for (int i = 0; i < 600 && read(saved) != image; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(read(saved), image) << app.errors();
  std::vector<std::string> asked;
  for (const auto& entry : plane.requests())
    if (entry.value("path", "").starts_with("/download/")) asked.push_back(entry.value("path", ""));
  EXPECT_EQ(asked, (std::vector<std::string>{"/download/Bramblecot-linux.json", "/download/Bramblecot-linux.tar.gz"}));

  expectEndedWithin(quit(app), heldBound);
}

// What a run over a control plane whose header never ends came to.
struct HeadRun {
  std::optional<nlohmann::json> alert;  // the update check's
  std::optional<std::uint64_t> peak;    // the app's most resident memory
  std::string errors;                   // its standard error
};

// The app checks for updates at launch while it signs in to have a
// purchased tunnel's config issued, so the manifest and the challenge are
// asked at once, of a server at `origin`. Waits (each wait bounded by
// `bound`) for the check's alert, then until the run has `settled` (given
// the app's standard error so far), then reads the app's peak memory and
// quits it.
HeadRun runOverHead(const std::string& origin, const fs::path& trust,
                    const std::function<bool(const std::string& errors)>& settled, std::chrono::seconds bound) {
  TempHome logs;
  const fs::path alertsPath = logs.path / "alerts.log";
  // AddressSanitizer holds freed memory in a quarantine of 256 MB before it
  // is used again, so under it the app's resident size grows with whatever
  // it has ever allocated, and the longer of two runs holds more; a
  // quarantine of a few megabytes keeps the peak near what is live. Another
  // build ignores the variable.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  AccountRun run(origin, trust,
                 {{"BRAMBLECOT_CHECK_AT_LAUNCH", "1"},
                  {"BRAMBLECOT_UNATTENDED_TEST", "1"},
                  {"BRAMBLECOT_PRESS", "Not Now|OK"},
                  {"BRAMBLECOT_PRESS_LOG", alertsPath.string()},
                  {"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":quarantine_size_mb=8"}});
  HeadRun out;
  const auto until = Clock::now() + bound;
  while (Clock::now() < until && !out.alert) {
    std::ifstream in(alertsPath);
    for (std::string text; std::getline(in, text);) out.alert = nlohmann::json::parse(text, nullptr, false);
    if (!out.alert) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto more = Clock::now() + bound;
  while (Clock::now() < more && !settled(run.app().errors()))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (const auto pid = run.appPid()) out.peak = harness::peakResidentBytes(*pid);
  expectEndedWithin(quit(run.app()), heldBound);
  out.errors = run.app().errors();
  return out;
}

std::size_t asked(const std::vector<nlohmann::json>& requests, std::string_view path) {
  return static_cast<std::size_t>(
      std::ranges::count_if(requests, [&](const nlohmann::json& entry) { return entry.value("path", "") == path; }));
}

// A server that answers "HTTP/1.1 200 OK" and then header lines without
// end, to the update check and the sign-in challenge at once: the app cuts
// each header at its size, the check's alert says why, the plane's line
// on standard error names the challenge, and the challenge's retry grows
// nothing either. The app's peak memory (VmHWM) stays within 64 MB of a
// run over the real plane, where both requests are answered; a header
// gathered without bound took it past a gigabyte.
TEST(AppProcess, AHeaderWithoutEndFromThePlaneIsRefusedAndHoldsNoMemory) {
  harness::PlaneProcess plane({.fixtureFile = fs::path(PLANE_FIXTURES) / "demo.json"});
  const HeadRun answered = runOverHead(
      plane.origin(), plane.caPath(), [&](const std::string&) { return asked(plane.requests(), "/api/issue") > 0; },
      std::chrono::seconds(90));
  ASSERT_TRUE(answered.alert) << answered.errors;
  ASSERT_TRUE(answered.peak);

  harness::PlaneProcess hostile({.hostileHead = "endless"});
  const std::string refused = "POST " + hostile.origin() +
                              "/api/auth/challenge: " + HttpsClient::headTooLarge(httpsHeadCap);
  // The first challenge and the one its back-off brings.
  const HeadRun flooded = runOverHead(
      hostile.origin(), hostile.caPath(),
      [&](const std::string& errors) {
        return asked(hostile.requests(), "/api/auth/challenge") >= 2 && errors.find(refused) != std::string::npos;
      },
      std::chrono::seconds(90));
  ASSERT_TRUE(flooded.peak);
  std::cout << "peak resident memory: " << *answered.peak / 1024 << " kB answered, " << *flooded.peak / 1024
            << " kB over a header without end\n";
  EXPECT_LT(*flooded.peak, *answered.peak + (64u << 20));
  ASSERT_TRUE(flooded.alert) << flooded.errors;
  EXPECT_EQ(flooded.alert->value("message", ""), "Couldn't check for updates.");
  EXPECT_EQ(flooded.alert->value("informative", ""), HttpsClient::headTooLarge(httpsHeadCap) + ". Try again later.");
  EXPECT_GE(asked(hostile.requests(), "/api/auth/challenge"), 2u) << "the challenge is asked again after its back-off";
  EXPECT_NE(flooded.errors.find(refused), std::string::npos) << flooded.errors;
}

// The same header a byte at a time, never silent long enough to time out:
// the header's own deadline (15 s) ends both requests, with its words,
// long before the whole request's (60 s) would, with words of its own. The
// waits are bounded only against a hang, far past both, for a loaded
// machine's slow start: the words tell which deadline ended them.
TEST(AppProcess, AHeaderThatTricklesIsCutAtItsOwnDeadline) {
  harness::PlaneProcess hostile({.hostileHead = "drip"});
  const std::string cut = "POST " + hostile.origin() + "/api/auth/challenge: " + std::string(HttpsClient::headLate);
  const HeadRun dripped = runOverHead(
      hostile.origin(), hostile.caPath(),
      [&](const std::string& errors) { return errors.find(cut) != std::string::npos; }, std::chrono::seconds(120));
  ASSERT_TRUE(dripped.alert) << dripped.errors;
  EXPECT_EQ(dripped.alert->value("message", ""), "Couldn't check for updates.");
  EXPECT_EQ(dripped.alert->value("informative", ""), std::string(HttpsClient::headLate) + ". Try again later.");
  EXPECT_NE(dripped.errors.find(cut), std::string::npos) << dripped.errors;
}

}  // namespace
