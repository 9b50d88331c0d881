#include "testing/child_process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace harness {
namespace {

// Waits for the child to end, at most `ms`; true when it has been reaped.
bool waitForExit(pid_t pid, int ms) {
  // A pidfd becomes readable when the process ends, so poll can wait on it with a timeout; when it
  // cannot be opened, the waitpid below blocks with no bound instead of using WNOHANG.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    // An interrupted poll is retried with the whole `ms` again, so signals can lengthen the wait.
    while (::poll(&p, 1, ms) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
  }
  int status = 0;
  // With a pidfd the poll has already done the waiting, so WNOHANG only reaps; a child still
  // running after `ms` gives false here.
  pid_t done = ::waitpid(pid, &status, pidfd >= 0 ? WNOHANG : 0);
  return done == pid;
}

}  // namespace

std::filesystem::path makeRunDirectory(std::string_view prefix) {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  // sockaddr_un holds 108 bytes; a base of at most 60 characters leaves room for the prefix, the
  // six random letters and a socket name inside.
  if (base.native().size() > 60) base = "/tmp";
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).native();
  // mkdtemp fills in the XXXXXX in place inside the string's own buffer and creates the folder
  // with mode 0700.
  if (!::mkdtemp(pattern.data())) failWith(std::string("mkdtemp: ") + std::strerror(errno));
  return pattern;
}

StartedChild startUntilFirstLine(const std::vector<std::string>& args, int waitMs, std::string_view who,
                                 const std::vector<std::string>& environment) {
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> settings;
  // Gives "NAME=" with the sign included; an entry with no '=' gives an empty name, since npos + 1
  // wraps to 0.
  const auto named = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    // An inherited variable is kept only when `environment` does not name it; the given settings
    // are appended after, so a named variable appears once, with the given value.
    if (std::ranges::none_of(environment, [&](const std::string& set) { return named(set) == named(entry); }))
      settings.emplace_back(entry);
  }
  settings.insert(settings.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (auto& entry : settings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child; the dup2 action below gives it a copy on
  // standard output, which survives exec.
  if (::pipe2(out, O_CLOEXEC) != 0) failWith(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    failWith("cannot start " + args[0] + ": " + std::strerror(spawned));
  }

  std::string said;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (said.find('\n') == std::string::npos) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{out[0], POLLIN, 0};
    // A deadline already passed counts as a poll timeout, ready == 0, which selects the "did not
    // get ready in time" message.
    int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    char chunk[256];
    // A read of zero means the child closed its output, usually by ending; a poll failing with
    // anything but EINTR also falls through to -1 and the "ended" message.
    ssize_t n = ready > 0 ? ::read(out[0], chunk, sizeof chunk) : -1;
    if (n <= 0) {
      ::close(out[0]);
      ::kill(pid, SIGKILL);
      waitForExit(pid, waitMs);
      failWith(ready == 0 ? std::string(who) + " did not get ready in time"
                          : std::string(who) + " ended before it was ready (see its standard error)");
    }
    said.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // Output after the first line feed is dropped; only the first line is returned.
  return {pid, said.substr(0, said.find('\n'))};
}

int runToEnd(const std::vector<std::string>& args) {
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Unlike startUntilFirstLine, the child inherits the test's environment and standard streams
  // unchanged.
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stopChild(pid_t pid, int waitMs) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // SIGKILL follows only when SIGTERM has not ended the child in time; the second wait reaps it.
  if (!waitForExit(pid, waitMs)) {
    ::kill(pid, SIGKILL);
    waitForExit(pid, waitMs);
  }
}

}  // namespace harness
