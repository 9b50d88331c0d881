#pragma once
// Starts the control-plane test server for one test and stops it again.
//
//   harness::PlaneProcess plane({.fixtureText = R"({"accounts": {…}})"});
//   client.setOrigin(plane.origin());        // "https://127.0.0.1:PORT"
//   client.trust(plane.caPath());            // the CA made for this run only
//   plane.control("status /api/tunnels 500");
//   EXPECT_EQ(plane.requests().back()["path"], "/api/tunnels");
//
// The server runs in a fresh temporary directory (removed afterwards) that
// holds its CA and certificate, made for this run, its control socket and
// its request log. Failures throw std::runtime_error.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include "client/harness_client.hpp"

namespace harness {

struct PlaneProcessOptions {
  // A fixture file to serve (relative download paths are taken from its
  // folder); when empty, fixtureText is written to the temporary directory.
  std::filesystem::path fixtureFile{};
  std::string fixtureText = "{}";
  // The server program; empty: $BRAMBLECOT_PLANE, else the one built with this tree.
  std::filesystem::path binary{};
  // "endless" or "drip": in place of the plane, a server that answers every
  // request with a header that never ends (--hostile-head); it has no
  // fixture and no control channel, but logs each request.
  std::string hostileHead{};
};

class PlaneProcess {
 public:
  explicit PlaneProcess(PlaneProcessOptions options = {});
  ~PlaneProcess();
  PlaneProcess(const PlaneProcess&) = delete;
  PlaneProcess& operator=(const PlaneProcess&) = delete;

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::uint16_t port() const { return port_; }
  const std::filesystem::path& caPath() const { return ca_; }
  const std::filesystem::path& directory() const { return dir_; }
  const std::filesystem::path& controlPath() const { return control_; }

  // One control command; gives the text after "ok", throws on "error".
  std::string control(std::string_view line);
  // One control command; gives the whole reply line.
  std::string controlRaw(std::string_view line);

  // The request log, one entry per request in order: method, path, status,
  // bearer (whether a Bearer token came) and body (secrets redacted).
  std::vector<nlohmann::json> requests() const;

  // Stops the server (SIGTERM, then SIGKILL if it does not end). Idempotent.
  void stop();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path ca_;
  std::filesystem::path control_;
  std::filesystem::path log_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::unique_ptr<ControlClient> controlClient_;
};

// The control-plane server program this tree builds (or $BRAMBLECOT_PLANE).
std::filesystem::path planeBinary();

}  // namespace harness
