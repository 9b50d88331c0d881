// The real app against the harness daemon: started offscreen in harness
// mode, watched through the daemon's request log, and quit with SIGTERM.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "testing/harness_process.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The app as a child process with its own home, so nothing of the user's
// settings is read or written; its standard error goes to a file.
class AppProcess {
 public:
  AppProcess(const std::filesystem::path& home, std::map<std::string, std::string> extra) : home_(home) {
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
    std::string program = BRAMBLECOT_APP_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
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
  std::filesystem::path errorsPath() const { return home_ / "stderr.txt"; }
  std::string errors() const {
    std::ifstream in(errorsPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path home_;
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

TEST(AppProcess, PollsTheHarnessOnceASecondAndStandsDownOnQuit) {
  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  TempHome home;
  const auto started = Clock::now();
  AppProcess app(home.path, {{"BRAMBLECOT_SOCKET", daemon.socketPath().string()}});

  awaitRequests(daemon, 6);
  const auto log = requests(daemon);
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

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
  EXPECT_GE(statuses, 4u);
  // Each pass is followed by a pause of a second, so the statuses cannot
  // come faster than that (less a margin for coarse timers).
  EXPECT_LE(double(statuses), elapsed / 0.9 + 1.0) << statuses << " statuses in " << elapsed << " s";
  // And they keep to the beat rather than coming all at once: n statuses
  // need n - 1 pauses.
  EXPECT_GE(elapsed, double(statuses - 1) * 0.9) << statuses << " statuses in " << elapsed << " s";

  app.signal(SIGTERM);
  const auto status = app.ended(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "the app did not end after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);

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
  app.signal(SIGTERM);
  const auto status = app.ended(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "the app did not end after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
