/*
 * Starts helper programs with `posix_spawn`, setting up their standard streams, signal state and
 * process group, and then waits for them to end. `start` turns the options into file actions and
 * spawn attributes. `waitUntil` sleeps on a process descriptor when one is available, then
 * collects the status with `waitpid`. `reap` waits with no limit. `killGroup` and `endsWellBy`
 * build on these, killing the whole group of a child that overstays.
 */
#include "spawn/spawn.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Spawn {

using Steady = std::chrono::steady_clock;

int millisecondsUntil(Steady::time_point deadline) {
  // Rounding up makes 0.3 ms left give 1, not 0. The clamp limits the result to 0 through 60000,
  // so 90 s left gives 60000.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60'000));
}

std::expected<pid_t, int> start(const std::vector<std::string>& argv, const Options& options) {
  // An empty argv or empty program name fails before any spawn, with ENOENT.
  if (argv.empty() || argv.front().empty()) return std::unexpected(ENOENT);
  // `posix_spawn` takes non-const `char*`, so the strings are copied into storage that can be
  // pointed at that way.
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!options.log.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Standard error is duplicated from the log's descriptor, so both streams append through one
    // open file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  } else {
    if (options.output >= 0) {
      posix_spawn_file_actions_adddup2(&actions, options.output, STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Whatever the calling thread blocked or ignored, the child starts with nothing blocked and
  // every signal at its default.
  posix_spawnattr_setsigdefault(&attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.group == Group::session) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    // A process group of 0 makes the child's own pid its group id, which is the group that
    // `killGroup` later signals.
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);

  char* const* envp = options.environment ? options.environment : environ;
  pid_t pid = -1;
  const int failed = options.search ? ::posix_spawnp(&pid, argp[0], &actions, &attributes, argp.data(), envp)
                                    : ::posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The spawn calls return an error number directly instead of setting `errno`.
  if (failed != 0) return std::unexpected(failed);
  return pid;
}

std::expected<int, int> waitUntil(pid_t pid, Steady::time_point deadline) {
  int status = 0;
  // A process descriptor wakes the wait the moment the child ends.
  const int watch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (watch >= 0) {
    for (;;) {
      pollfd wait{watch, POLLIN, 0};
      const int ready = ::poll(&wait, 1, millisecondsUntil(deadline));
      if (ready < 0 && errno == EINTR) continue;
      // Because each poll is capped at 60 s, a poll that times out before the deadline goes round
      // again.
      if (ready != 0 || millisecondsUntil(deadline) == 0) break;
    }
    ::close(watch);
  }
  // Without process descriptors, or once the descriptor has spoken or the
  // time is up: look, every 10 ms until the deadline.
  for (;;) {
    // `WNOHANG` returns 0 while the child is still running.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0) {
      if (errno == EINTR) continue;
      // For example, ECHILD when the pid is not a child of this process or was already reaped.
      return std::unexpected(errno);
    }
    const int left = millisecondsUntil(deadline);
    if (left == 0) return std::unexpected(ETIMEDOUT);
    ::poll(nullptr, 0, std::min(10, left));
  }
}

int reap(pid_t pid) {
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid) return status;
    // Any failure other than an interrupted wait, such as ECHILD, gives -1.
    if (errno != EINTR) return -1;
  }
}

void killGroup(pid_t pid) {
  ::kill(-pid, SIGKILL);
  reap(pid);
}

bool succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

bool endsWellBy(pid_t pid, Steady::time_point deadline) {
  const auto status = waitUntil(pid, deadline);
  if (!status) {
    // Only a timeout kills the group; after ECHILD the pid may no longer be ours to signal.
    if (status.error() == ETIMEDOUT) killGroup(pid);
    return false;
  }
  return succeeded(*status);
}

}  // namespace Spawn
