/*
 * Runs the control-plane test server as a child process for one PlaneProcess object. The
 * constructor first has the server make a CA for this run with a one-shot --make-ca call, then
 * starts it either on a fixture or in hostile-head mode, waits for its "ready PORT" line and keeps
 * the port; only fixture mode gets a control client. A failure at any step stops the child and
 * removes the run directory before the exception goes on.
 */
#include "testing/plane_process.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "testing/child_process.hpp"

namespace harness {
namespace {

// Generous: sanitizer builds start slowly on a busy machine.
constexpr int readyWaitMs = 30'000;
constexpr int stopWaitMs = 10'000;

}  // namespace

std::filesystem::path planeBinary() {
  // A non-empty $BRAMBLECOT_PLANE wins over the compiled-in path.
  if (const char* env = std::getenv("BRAMBLECOT_PLANE"); env && *env) return env;
  return BRAMBLECOT_PLANE_BINARY;
}

PlaneProcess::PlaneProcess(PlaneProcessOptions options) {
  dir_ = makeRunDirectory("bramblecot-plane");
  const std::filesystem::path tls = dir_ / "tls";
  ca_ = tls / "ca.pem";
  control_ = dir_ / "control.sock";
  log_ = dir_ / "requests.log";
  try {
    const std::string binary = (options.binary.empty() ? planeBinary() : options.binary).native();
    // The TLS folder must hold the CA and certificate before the server starts, so this runs to
    // its end first; any exit status but 0 stops here.
    if (runToEnd({binary, "--make-ca", tls.native()}) != 0) failWith("the control plane could not make its CA");
    std::vector<std::string> arguments{binary, "--tls", tls.native(), "--log", log_.native()};
    if (!options.hostileHead.empty()) {
      // Hostile mode takes no fixture and no control socket.
      arguments.insert(arguments.end(), {"--hostile-head", options.hostileHead});
    } else {
      std::filesystem::path fixture = options.fixtureFile;
      if (fixture.empty()) {
        fixture = dir_ / "fixture.json";
        std::ofstream(fixture) << options.fixtureText;
      }
      arguments.insert(arguments.end(), {"--fixture", fixture.native(), "--control", control_.native()});
    }
    const StartedChild started = startUntilFirstLine(arguments, readyWaitMs, "the control plane");
    pid_ = started.pid;
    constexpr std::string_view ready = "ready ";
    if (!started.firstLine.starts_with(ready)) failWith("the control plane said: " + started.firstLine);
    // The text after "ready " is the port: "ready 44321" gives 44321; std::stoi throws on a
    // non-number, which the catch below turns into stop and cleanup.
    port_ = static_cast<std::uint16_t>(std::stoi(started.firstLine.substr(ready.size())));
    if (options.hostileHead.empty()) controlClient_ = std::make_unique<ControlClient>(control_);
  } catch (...) {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    throw;
  }
}

PlaneProcess::~PlaneProcess() {
  try {
    stop();
  } catch (...) {
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string PlaneProcess::control(std::string_view line) {
  if (!controlClient_) failWith("the control plane is not running");
  return controlClient_->command(line);
}

std::string PlaneProcess::controlRaw(std::string_view line) {
  if (!controlClient_) failWith("the control plane is not running");
  return controlClient_->raw(line);
}

std::vector<nlohmann::json> PlaneProcess::requests() const { return readRequestLog(log_); }

// Drops the control client, then ends the server; pid_ = -1 makes repeated calls do nothing.
void PlaneProcess::stop() {
  controlClient_.reset();
  if (pid_ <= 0) return;
  stopChild(pid_, stopWaitMs);
  pid_ = -1;
}

}  // namespace harness
