#pragma once
// Small clients for tests that drive the harness daemon: a raw line
// connection to either socket, the control channel, and the request log.
// Everything throws std::runtime_error on failure, which a test reports.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace harness {

// One connection to a Unix socket that carries lines. Bytes are written as
// given and replies read as they come, so tests can write lines by hand,
// pipeline them, or leave in the middle of one.
class LineConnection {
 public:
  static constexpr std::chrono::milliseconds defaultWait{10'000};

  explicit LineConnection(const std::filesystem::path& socket);
  ~LineConnection();
  LineConnection(LineConnection&& other) noexcept;
  LineConnection& operator=(LineConnection&& other) noexcept;
  LineConnection(const LineConnection&) = delete;
  LineConnection& operator=(const LineConnection&) = delete;

  // Writes the bytes exactly as given (no line feed is added).
  void send(std::string_view bytes);
  // Writes `line` and a line feed, then reads one reply line.
  std::string exchange(std::string_view line, std::chrono::milliseconds wait = defaultWait);
  // The next line without its line feed; none when the other side closed
  // first (bytes before the close without a line feed stay in leftover()).
  // Throws when nothing arrives within `wait`.
  std::optional<std::string> readLine(std::chrono::milliseconds wait = defaultWait);
  // Everything until the other side closes.
  std::string readToEnd(std::chrono::milliseconds wait = defaultWait);
  // True when the other side has closed (waits at most `wait` for it).
  bool closedByPeer(std::chrono::milliseconds wait = defaultWait);
  // Bytes received and not yet returned as a line.
  const std::string& leftover() const { return buffer_; }
  // How many separate reads the last readLine took to complete its line.
  std::size_t readsForLastLine() const { return readsForLastLine_; }
  void close();
  int fd() const { return fd_; }

 private:
  // Reads once; false on end of stream.
  bool fill(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::string buffer_;
  bool eof_ = false;
  std::size_t readsForLastLine_ = 0;
};

// The harness's control channel: one command line, one reply line.
class ControlClient {
 public:
  explicit ControlClient(const std::filesystem::path& control) : connection_(control) {}
  // The whole reply line: "ok …" or "error …".
  std::string raw(std::string_view line);
  // The text after "ok" (may be empty); throws with the reply on "error".
  std::string command(std::string_view line);

 private:
  LineConnection connection_;
};

// The entries of a request log, one JSON object per line; an empty list when
// the file does not exist yet.
std::vector<nlohmann::json> readRequestLog(const std::filesystem::path& log);

}  // namespace harness
