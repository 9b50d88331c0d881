#include "spawn/spawn.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// A pipe whose far end the child writes to; the near end is read to its
// end, within a bound so a fault shows as a failure, not a hang.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe2(ends_, O_CLOEXEC), 0); }
  ~Pipe() {
    closeWriteEnd();
    ::close(ends_[0]);
  }
  int writeEnd() const { return ends_[1]; }
  void closeWriteEnd() {
    if (ends_[1] >= 0) ::close(ends_[1]);
    ends_[1] = -1;
  }
  // Everything up to end of stream; nullopt when the stream is still open
  // after `limit`.
  std::optional<std::string> readAll(std::chrono::milliseconds limit = 10s) {
    closeWriteEnd();
    const auto deadline = Steady::now() + limit;
    std::string text;
    char buffer[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
      pollfd wait{ends_[0], POLLIN, 0};
      if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      const ssize_t n = ::read(ends_[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int ends_[2] = {-1, -1};
};

// Starts `argv` with its standard output into `out`.
std::expected<pid_t, int> startInto(Pipe& out, const std::vector<std::string>& argv, Spawn::Options options = {}) {
  options.output = out.writeEnd();
  return Spawn::start(argv, options);
}

int runToEnd(const std::vector<std::string>& argv, const Spawn::Options& options = {}) {
  auto pid = Spawn::start(argv, options);
  EXPECT_TRUE(pid.has_value()) << argv.front();
  if (!pid) return -1;
  auto status = Spawn::waitUntil(*pid, Steady::now() + 10s);
  EXPECT_TRUE(status.has_value());
  if (!status) {
    Spawn::killGroup(*pid);
    return -1;
  }
  return *status;
}

TEST(Spawn, ExitStatusAndSuccess) {
  struct Case {
    const char* script;
    bool exited;
    int code;
    bool success;
  };
  const Case cases[] = {
      {"exit 0", true, 0, true},
      {"exit 3", true, 3, false},
      {"exit 255", true, 255, false},
      {"kill -TERM $$", false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const int status = runToEnd({"/bin/sh", "-c", c.script});
    EXPECT_EQ(WIFEXITED(status), c.exited);
    if (c.exited) {
      EXPECT_EQ(WEXITSTATUS(status), c.code);
    } else {
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
    }
    EXPECT_EQ(Spawn::succeeded(status), c.success);
  }
}

TEST(Spawn, OutputGoesToTheGivenDescriptorAndTheRestToNothing) {
  Pipe out;
  // `cat` ends at once only if standard input is empty; the error line must
  // reach neither the pipe nor this process's own standard error.
  auto pid = startInto(out, {"/bin/sh", "-c", "echo out; echo err >&2; cat; echo done"});
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(out.readAll(), "out\ndone\n");
  auto status = Spawn::waitUntil(*pid, Steady::now() + 10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(Spawn::succeeded(*status));
}

TEST(Spawn, WithoutADescriptorOutputGoesNowhere) {
  // The child's standard output is /dev/null, not this process's: its
  // device and inode say so.
  auto pid = Spawn::start({"/bin/sh", "-c", "test /dev/stdout -ef /dev/null && test /dev/stderr -ef /dev/null"});
  ASSERT_TRUE(pid.has_value());
  auto status = Spawn::waitUntil(*pid, Steady::now() + 10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(Spawn::succeeded(*status));
}

TEST(Spawn, LogTakesBothStreamsAndKeepsWhatWasThere) {
  char name[] = "/tmp/spawn-log-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(name);
  const std::string log = (dir / "child.log").string();
  Spawn::Options options;
  options.log = log;
  EXPECT_TRUE(Spawn::succeeded(runToEnd({"/bin/sh", "-c", "echo one; echo two >&2"}, options)));
  struct stat info {};
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(Spawn::succeeded(runToEnd({"/bin/sh", "-c", "echo three"}, options)));
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "one\ntwo\nthree\n");
  std::filesystem::remove_all(dir);
}

TEST(Spawn, EnvironmentIsTheGivenOneOrThisProcesssOwn) {
  ::setenv("SPAWN_TEST_INHERITED", "kept", 1);
  {
    Pipe out;
    auto pid = startInto(out, {"/bin/sh", "-c", "echo \"$SPAWN_TEST_INHERITED\""});
    ASSERT_TRUE(pid.has_value());
    EXPECT_EQ(out.readAll(), "kept\n");
    Spawn::reap(*pid);
  }
  {
    Pipe out;
    std::string only = "SPAWN_TEST_ONLY=given";
    char* environment[] = {only.data(), nullptr};
    Spawn::Options options;
    options.environment = environment;
    auto pid = startInto(out, {"/bin/sh", "-c", "echo \"$SPAWN_TEST_ONLY:$SPAWN_TEST_INHERITED\""}, options);
    ASSERT_TRUE(pid.has_value());
    EXPECT_EQ(out.readAll(), "given:\n");
    Spawn::reap(*pid);
  }
  ::unsetenv("SPAWN_TEST_INHERITED");
}

TEST(Spawn, GroupOrSessionOfItsOwn) {
  for (auto group : {Spawn::Group::own, Spawn::Group::session}) {
    SCOPED_TRACE(group == Spawn::Group::own ? "own group" : "own session");
    Spawn::Options options;
    options.group = group;
    auto pid = Spawn::start({"/bin/sleep", "30"}, options);
    ASSERT_TRUE(pid.has_value());
    EXPECT_EQ(::getpgid(*pid), *pid);
    EXPECT_NE(::getpgid(*pid), ::getpgid(0));
    if (group == Spawn::Group::session) {
      EXPECT_EQ(::getsid(*pid), *pid);
    } else {
      EXPECT_EQ(::getsid(*pid), ::getsid(0));
    }
    Spawn::killGroup(*pid);
    EXPECT_EQ(::kill(*pid, 0), -1);
  }
}

// The mask of one "Sig…:" line of /proc/<pid>/status, as read by the child.
unsigned long long signalMask(const std::string& status, const std::string& field) {
  const auto at = status.find(field + ":");
  if (at == std::string::npos) return ~0ull;
  return std::stoull(status.substr(at + field.size() + 1), nullptr, 16);
}

TEST(Spawn, SignalsStartDefaultAndUnblocked) {
  // This process ignores one signal and blocks another; the child must do
  // neither. `cat` itself changes no signal handling.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGUSR2, &ignore, &before);
  sigset_t blocked, mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &mask);

  Pipe out;
  auto pid = startInto(out, {"/bin/cat", "/proc/self/status"});
  const auto status = out.readAll();

  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(SIGUSR2, &before, nullptr);
  ASSERT_TRUE(pid.has_value());
  Spawn::reap(*pid);
  ASSERT_TRUE(status.has_value());
  // The C library keeps its own real-time signals, which no program may
  // use, ignored in every child: only the standard ones are looked at.
  constexpr unsigned long long standard = (1ull << 31) - 1;
  EXPECT_EQ(signalMask(*status, "SigIgn") & standard, 0u);
  EXPECT_EQ(signalMask(*status, "SigBlk") & standard, 0u);
}

TEST(Spawn, AProgramThatCannotStartIsAnError) {
  struct Case {
    std::vector<std::string> argv;
    bool search;
    int error;
  };
  const Case cases[] = {
      {{"/nonexistent/program"}, false, ENOENT},
      {{"no-such-program-anywhere"}, true, ENOENT},
      // Without the search a bare name is a path in the working folder.
      {{"sh"}, false, ENOENT},
      {{"/dev/null"}, false, EACCES},
      {{}, false, ENOENT},
      {{""}, true, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.empty() ? "(no program)" : c.argv.front());
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path("/");
    Spawn::Options options;
    options.search = c.search;
    auto pid = Spawn::start(c.argv, options);
    std::filesystem::current_path(cwd);
    ASSERT_FALSE(pid.has_value());
    EXPECT_EQ(pid.error(), c.error);
  }
  Spawn::Options options;
  options.search = true;
  EXPECT_TRUE(Spawn::succeeded(runToEnd({"true"}, options)));
}

TEST(Spawn, AnOverstayingRunIsKilledWithWhatItStarted) {
  // The grandchild holds the output open: only a kill of the whole group
  // ends the stream.
  Pipe out;
  auto pid = startInto(out, {"/bin/sh", "-c", "sleep 30 & sleep 30"});
  ASSERT_TRUE(pid.has_value());
  auto status = Spawn::waitUntil(*pid, Steady::now() + 50ms);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error(), ETIMEDOUT);
  EXPECT_EQ(::kill(*pid, 0), 0);  // left running
  Spawn::killGroup(*pid);
  EXPECT_EQ(out.readAll(), "");
  EXPECT_EQ(::kill(*pid, 0), -1);
}

TEST(Spawn, EndingWellByADeadline) {
  EXPECT_TRUE(Spawn::endsWellBy(*Spawn::start({"/bin/sh", "-c", "exit 0"}), Steady::now() + 10s));
  EXPECT_FALSE(Spawn::endsWellBy(*Spawn::start({"/bin/sh", "-c", "exit 3"}), Steady::now() + 10s));

  // One that overstays is gone with what it started once the answer is in.
  Pipe out;
  auto pid = startInto(out, {"/bin/sh", "-c", "sleep 30 & sleep 30"});
  ASSERT_TRUE(pid.has_value());
  EXPECT_FALSE(Spawn::endsWellBy(*pid, Steady::now() + 50ms));
  EXPECT_EQ(out.readAll(), "");
  EXPECT_EQ(::kill(*pid, 0), -1);

  // Reaped elsewhere: nothing to wait for, and no success.
  auto reaped = Spawn::start({"/bin/sh", "-c", "exit 0"});
  ASSERT_TRUE(reaped.has_value());
  Spawn::reap(*reaped);
  EXPECT_FALSE(Spawn::endsWellBy(*reaped, Steady::now() + 10s));
}

TEST(Spawn, WaitingForWhatIsNoChild) {
  auto pid = Spawn::start({"/bin/sh", "-c", "exit 0"});
  ASSERT_TRUE(pid.has_value());
  EXPECT_TRUE(Spawn::succeeded(Spawn::reap(*pid)));
  // Reaped already: nothing is left to wait for, however long the deadline.
  auto again = Spawn::waitUntil(*pid, Steady::now() + 10s);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), ECHILD);
  EXPECT_EQ(Spawn::reap(*pid), -1);
  EXPECT_EQ(Spawn::reap(::getppid()), -1);
}

}  // namespace
