/*
 * Starts the built tool as a child process for the end-to-end tests, either on pipes or on a
 * pseudo-terminal, then collects what it writes until its streams end or a time guard runs out.
 * The constructor builds argv and the environment from a Launch, forks, and in pipe mode feeds and
 * closes standard input at once. pump polls the output descriptors and appends to outcome_.
 * waitForOutput and finish both drive pump, and finish then reaps the child, recording its exit
 * status and peak memory. The destructor kills and reaps a child that finish never collected.
 */
#include "tool_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace clitest {

namespace {

// Starts from this process's own environment. A Launch value overrides a variable and an empty
// optional removes it. The map drops entries without '=' and keeps one value per key.
std::vector<std::string> environment(const Launch& launch) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : launch.env) {
    if (value) env[key] = *value;
    else env.erase(key);
  }
  std::vector<std::string> out;
  for (const auto& [key, value] : env) out.push_back(key + "=" + value);
  return out;
}

// pointers point into storage and end with the null execve needs, so a copy of an Argv would still
// point into the original's strings.
struct Argv {
  std::vector<std::string> storage;
  std::vector<char*> pointers;
  explicit Argv(std::vector<std::string> items) : storage(std::move(items)) {
    for (auto& s : storage) pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
};

// pointers[0] is what gets executed, so with a prefix its first item runs, given by path since
// execve does no PATH search.
Argv argvOf(const Launch& launch) {
  std::vector<std::string> items = launch.prefix;
  items.push_back(toolPath());
  items.insert(items.end(), launch.args.begin(), launch.args.end());
  return Argv(std::move(items));
}

// Must run right after the failing call, before anything else can change errno.
void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

}  // namespace

std::string toolPath() { return BRAMBLECOT_TOOL; }

Outcome run(const Launch& launch) {
  Running running(launch);
  return running.finish();
}

// In the child, exit code 126 means the chdir failed and 127 means execve failed, so the parent
// can tell these apart from the tool's own codes.
Running::Running(const Launch& launch, bool terminal) : terminal_(terminal) {
  Argv argv = argvOf(launch);
  Argv envp(environment(launch));
  const char* program = argv.pointers[0];
  if (terminal) {
    int master = -1;
    termios settings{};
    cfmakeraw(&settings);
    // Raw mode, then canonical input and CR-to-NL turned back on, so Enter ends a line the way it
    // does at a real terminal.
    settings.c_lflag |= ICANON;  // line-at-a-time input, as a person types it
    settings.c_iflag |= ICRNL;
    settings.c_cc[VEOF] = 4;  // Ctrl-D ends the input
    pid_ = forkpty(&master, nullptr, &settings, nullptr);
    if (pid_ < 0) fail("forkpty");
    if (pid_ == 0) {
      if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(126);
      execve(program, argv.pointers.data(), envp.pointers.data());
      _exit(127);
    }
    // The terminal merges standard output and error, so err_ stays unset and everything lands in
    // out.
    in_ = out_ = master;
    return;
  }
  int inPipe[2], outPipe[2], errPipe[2];
  // O_CLOEXEC keeps the original pipe ends out of the executed tool. dup2 onto 0, 1 and 2 clears
  // the flag, so only those survive execve.
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC)) fail("pipe");
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    if (launch.input) {
      dup2(inPipe[0], 0);
    } else {
      // Without input, the tool reads an immediate end of file.
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
    }
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // An ignored SIGPIPE survives execve, so the child is reset to the default before running the
    // tool.
    signal(SIGPIPE, SIG_DFL);
    if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(126);
    execve(program, argv.pointers.data(), envp.pointers.data());
    _exit(127);
  }
  // The parent closes the child's ends so that reads on out_ and err_ see end of file once the
  // tool exits.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  in_ = inPipe[1];
  out_ = outPipe[0];
  err_ = errPipe[0];
  // All input is written, then closed so the tool sees end of file.
  if (launch.input) write(*launch.input);
  close(in_);
  in_ = -1;
}

Running::~Running() {
  // Runs only when finish did not reap the child.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
  // In terminal mode in_ and out_ are the same descriptor, which must not be closed twice.
  if (in_ >= 0 && in_ != out_) close(in_);
}

void Running::write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Loops because a write may take only part of the bytes, and retries after a signal
    // interruption.
    ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    done += static_cast<std::size_t>(n);
  }
}

// One round of reading; false once every stream has ended or the deadline passed.
bool Running::pump(std::chrono::steady_clock::time_point deadline) {
  pollfd fds[2];
  int count = 0;
  if (out_ >= 0) fds[count++] = {out_, POLLIN, 0};
  if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
  if (count == 0) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  int ready = poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count()));
  if (ready < 0) {
    // An interrupted poll is not an end: the caller simply polls again.
    if (errno == EINTR) return true;
    fail("poll");
  }
  for (int i = 0; i < count; ++i) {
    if (!fds[i].revents) continue;
    char buffer[4096];
    ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    bool isOut = fds[i].fd == out_;
    if (n <= 0) {  // end of stream (EIO on a terminal whose program has ended)
      close(fds[i].fd);
      (isOut ? out_ : err_) = -1;
      // On a terminal in_ was the same master descriptor, now closed.
      if (isOut && terminal_) in_ = -1;
      continue;
    }
    (isOut ? outcome_.out : outcome_.err).append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Output piles up in outcome_.out, so text split across reads is still found. Returns false if the
// streams end or the guard passes first.
bool Running::waitForOutput(const std::string& text, std::chrono::seconds guard) {
  auto deadline = std::chrono::steady_clock::now() + guard;
  while (outcome_.out.find(text) == std::string::npos)
    if (!pump(deadline)) return false;
  return true;
}

Outcome Running::finish(std::chrono::seconds guard) {
  auto deadline = std::chrono::steady_clock::now() + guard;
  while (pump(deadline)) {
  }
  if (out_ >= 0 || err_ >= 0) kill(pid_, SIGKILL);  // the guard ran out: fail rather than hang
  int status = 0;
  rusage usage{};
  // Waits even after a kill so the child is reaped and its resource usage can be read.
  wait4(pid_, &status, 0, &usage);
  pid_ = -1;
  outcome_.maxResidentKiB = usage.ru_maxrss;
  // A normal exit gives its own code; a signal gives 128 plus its number, so a SIGKILL from the
  // guard reads as 137.
  outcome_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome_;
}

}  // namespace clitest
