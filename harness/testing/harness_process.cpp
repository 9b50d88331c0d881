/*
 * Runs the harness daemon as a child process for the life of one HarnessProcess object. The
 * constructor lays out fixed file names in a fresh run directory, writes the fixture there and
 * calls start, which builds the command line from the options, waits for the daemon's "ready" line
 * and only then opens the ControlClient on the control socket. stop drops that client before
 * ending the pid, so restart reuses the same paths and files; the destructor stops and removes the
 * directory. The request-log readers and product-socket connections need only the paths, not the
 * control client.
 */
#include "testing/harness_process.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "testing/child_process.hpp"

namespace harness {
namespace {

// Generous: sanitizer builds start slowly on a busy machine.
constexpr int stopWaitMs = 10'000;

std::filesystem::path harnessBinary(const HarnessOptions& options) {
  // Order of choice: the options' binary, then a non-empty $BRAMBLECOT_HARNESS, then the path
  // compiled into the tree.
  if (!options.binary.empty()) return options.binary;
  if (const char* env = std::getenv("BRAMBLECOT_HARNESS"); env && *env) return env;
  return BRAMBLECOT_HARNESS_BINARY;
}

}  // namespace

HarnessProcess::HarnessProcess(std::string fixture, HarnessOptions options) : options_(std::move(options)) {
  dir_ = makeRunDirectory("bramblecot-harness");
  socket_ = dir_ / "control.sock";
  control_ = dir_ / "harness-control.sock";
  log_ = dir_ / "requests.log";
  fixture_ = dir_ / "fixture.json";
  state_ = dir_ / "state";
  std::ofstream(fixture_) << fixture;
  // A constructor that throws never runs the destructor, so the child and the directory are
  // cleaned up here before the exception goes on.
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
  // An exception must not leave the destructor; a failed stop is dropped so that the directory is
  // still removed.
  try {
    stop();
  } catch (...) {
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void HarnessProcess::start() {
  std::vector<std::string> args{harnessBinary(options_).native(),
                                "--socket",
                                socket_.native(),
                                "--control",
                                control_.native(),
                                "--fixture",
                                fixture_.native(),
                                "--log",
                                log_.native()};
  if (options_.frozen) args.push_back("--frozen");
  // Without --state the daemon is given nowhere to keep its changes, so restart() begins again
  // from fixture.json.
  if (options_.keepState) {
    args.push_back("--state");
    args.push_back(state_.native());
  }
  // extraArgs come after the arguments built from the other options.
  args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
  // The daemon prints "ready …" once both sockets listen.
  const StartedChild started = startUntilFirstLine(args, options_.readyWaitMs, "the harness");
  // pid_ is set before the first line is checked, so a child that said something other than
  // "ready" is still ended by stop() in the constructor's catch.
  pid_ = started.pid;
  const std::string& said = started.firstLine;
  if (!said.starts_with("ready")) failWith("the harness said: " + said);
  // Opened only after the ready line, when the control socket already listens.
  controlClient_ = std::make_unique<ControlClient>(control_);
}

void HarnessProcess::stop() {
  // The control connection is closed before the child is signalled.
  controlClient_.reset();
  if (pid_ <= 0) return;
  stopChild(pid_, stopWaitMs);
  // Resetting pid_ makes further stop() calls return at once and running() false.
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
