#include "testing/harness_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace harness {
namespace {

// Generous: sanitizer builds start slowly on a busy machine.
constexpr int readyWaitMs = 30'000;
constexpr int stopWaitMs = 10'000;

[[noreturn]] void failWith(const std::string& what) { throw std::runtime_error(what); }

std::filesystem::path harnessBinary(const HarnessOptions& options) {
  if (!options.binary.empty()) return options.binary;
  if (const char* env = std::getenv("BRAMBLECOT_HARNESS"); env && *env) return env;
  return BRAMBLECOT_HARNESS_BINARY;
}

// Waits for the child to end, at most `ms`; true when it has been reaped.
bool waitForExit(pid_t pid, int ms) {
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    while (::poll(&p, 1, ms) < 0 && errno == EINTR) {}
    ::close(pidfd);
  }
  int status = 0;
  pid_t done = ::waitpid(pid, &status, pidfd >= 0 ? WNOHANG : 0);
  return done == pid;
}

}  // namespace

HarnessProcess::HarnessProcess(std::string fixture, HarnessOptions options) : options_(std::move(options)) {
  // A socket path must fit in sockaddr_un (108 bytes): a long TMPDIR gives way to /tmp.
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (base.native().size() > 60) base = "/tmp";
  std::string pattern = (base / "bramblecot-harness-XXXXXX").native();
  if (!::mkdtemp(pattern.data())) failWith(std::string("mkdtemp: ") + std::strerror(errno));
  dir_ = pattern;
  socket_ = dir_ / "control.sock";
  control_ = dir_ / "harness-control.sock";
  log_ = dir_ / "requests.log";
  fixture_ = dir_ / "fixture.json";
  state_ = dir_ / "state";
  std::ofstream(fixture_) << fixture;
  try {
    start();
  } catch (...) {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    throw;
  }
}

HarnessProcess::~HarnessProcess() {
  try {
    stop();
  } catch (...) {
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void HarnessProcess::start() {
  std::vector<std::string> args{harnessBinary(options_).native(), "--socket", socket_.native(), "--control",
                                control_.native(), "--fixture", fixture_.native(), "--log", log_.native()};
  if (options_.frozen) args.push_back("--frozen");
  if (options_.keepState) {
    args.push_back("--state");
    args.push_back(state_.native());
  }
  args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) failWith(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    failWith("cannot start " + args[0] + ": " + std::strerror(spawned));
  }
  pid_ = pid;

  // The daemon prints "ready …" once both sockets listen.
  std::string said;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readyWaitMs);
  while (said.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{out[0], POLLIN, 0};
    int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    char chunk[256];
    ssize_t n = ready > 0 ? ::read(out[0], chunk, sizeof chunk) : -1;
    if (n <= 0) {
      ::close(out[0]);
      ::kill(pid_, SIGKILL);
      waitForExit(pid_, stopWaitMs);
      pid_ = -1;
      failWith(ready == 0 ? "the harness did not get ready in time" : "the harness ended before it was ready (see its standard error)");
    }
    said.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (!said.starts_with("ready")) failWith("the harness said: " + said);
  controlClient_ = std::make_unique<ControlClient>(control_);
}

void HarnessProcess::stop() {
  controlClient_.reset();
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (!waitForExit(pid_, stopWaitMs)) {
    ::kill(pid_, SIGKILL);
    waitForExit(pid_, stopWaitMs);
  }
  pid_ = -1;
}

void HarnessProcess::restart() {
  stop();
  start();
}

std::map<std::string, std::string> HarnessProcess::environment() const {
  return {{"BRAMBLECOT_SOCKET", socket_.native()}};
}

std::string HarnessProcess::control(std::string_view line) {
  if (!controlClient_) failWith("the harness is not running");
  return controlClient_->command(line);
}

std::string HarnessProcess::controlRaw(std::string_view line) {
  if (!controlClient_) failWith("the harness is not running");
  return controlClient_->raw(line);
}

std::vector<nlohmann::json> HarnessProcess::log() const { return readRequestLog(log_); }

std::vector<std::string> HarnessProcess::requestLines() const {
  std::vector<std::string> lines;
  for (const auto& entry : log()) lines.push_back(entry.at("line").get<std::string>());
  return lines;
}

LineConnection HarnessProcess::connect() const { return LineConnection(socket_); }

std::string HarnessProcess::request(std::string_view line) const {
  LineConnection connection(socket_);
  return connection.exchange(line);
}

std::filesystem::path fixturePath(std::string_view name) {
  return std::filesystem::path(BRAMBLECOT_HARNESS_FIXTURES) / std::string(name);
}

std::string readFixture(std::string_view name) {
  std::ifstream in(fixturePath(name));
  if (!in) failWith("no fixture named " + std::string(name));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace harness
