#pragma once
// Starts the harness daemon for one test and stops it again.
//
//   harness::HarnessProcess daemon(harness::readFixture("two-tunnels.json"));
//   setenv("BRAMBLECOT_SOCKET", daemon.socketPath().c_str(), 1);   // or pass it to a child
//   ... run the program under test ...
//   daemon.control("network aa:bb:cc:dd:ee:ff");                   // steer the simulation
//   EXPECT_EQ(daemon.requestLines().back(), R"({"command":"status"})");
//
// The daemon runs in a fresh temporary directory (removed afterwards) with
// its socket, control channel, request log and state there. Simulated time
// is frozen unless the options say otherwise: it moves only on
// control("advance N"). Failures throw std::runtime_error.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include "client/harness_client.hpp"

namespace harness {

struct HarnessOptions {
  // Simulated time moves only when a test advances it.
  bool frozen = true;
  // Keep the state in the temporary directory, so restart() carries changes over.
  bool keepState = true;
  // Further command-line arguments for the daemon.
  std::vector<std::string> extraArgs{};
  // The daemon program; empty: $BRAMBLECOT_HARNESS, else the one built with this tree.
  std::filesystem::path binary{};
  // How long the daemon may take to read its fixture and listen: a fixture
  // of many megabytes takes a sanitizer build far longer on a loaded machine.
  int readyWaitMs = 30'000;
};

class HarnessProcess {
 public:
  // Starts the daemon on the given fixture text (JSON; "{}" is a daemon
  // without tunnels) and waits until it accepts connections.
  explicit HarnessProcess(std::string fixture = "{}", HarnessOptions options = {});
  // Stops the daemon and removes its directory.
  ~HarnessProcess();
  HarnessProcess(const HarnessProcess&) = delete;
  HarnessProcess& operator=(const HarnessProcess&) = delete;

  // The product's control socket: give it to clients as BRAMBLECOT_SOCKET.
  const std::filesystem::path& socketPath() const { return socket_; }
  const std::filesystem::path& controlPath() const { return control_; }
  const std::filesystem::path& logPath() const { return log_; }
  const std::filesystem::path& directory() const { return dir_; }
  // {"BRAMBLECOT_SOCKET", socketPath()} for a child process's environment.
  std::map<std::string, std::string> environment() const;

  // One control command; gives the text after "ok", throws on "error".
  std::string control(std::string_view line);
  // One control command; gives the whole reply line.
  std::string controlRaw(std::string_view line);

  // The request log: every entry, and the `line` of every entry (the request
  // line as received, secrets replaced by "<redacted>"; a line that is not a
  // JSON object as "<N bytes>").
  std::vector<nlohmann::json> log() const;
  std::vector<std::string> requestLines() const;

  // A fresh connection to the product socket, and one exchange on its own connection.
  LineConnection connect() const;
  std::string request(std::string_view line) const;

  // Stops the daemon and starts it again on the same paths; with keepState
  // the state carries over, else it starts from the fixture again.
  void restart();
  // Stops the daemon (SIGTERM, then SIGKILL if it does not end). Idempotent.
  void stop();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  void start();

  HarnessOptions options_;
  std::filesystem::path dir_;
  std::filesystem::path socket_;
  std::filesystem::path control_;
  std::filesystem::path log_;
  std::filesystem::path fixture_;
  std::filesystem::path state_;
  pid_t pid_ = -1;
  std::unique_ptr<ControlClient> controlClient_;
};

// A fixture shipped in harness/fixtures/, by file name, and its text.
std::filesystem::path fixturePath(std::string_view name);
std::string readFixture(std::string_view name);

}  // namespace harness
