#pragma once
// The tool's end of the daemon's control socket: one connection per run, no
// preamble, no retry, no time-out. Requests and replies strictly alternate.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "line_socket/line_socket.hpp"
#include "proto/envelope.hpp"

namespace cli {

// The path used when BRAMBLECOT_SOCKET is not set.
inline constexpr std::string_view defaultSocketPath = "/var/run/bramblecot/control.sock";

// The longest reply line taken, line feed not counted: a daemon that never
// ends its line fails the exchange here instead of filling the machine's
// memory. The same cap as the daemon's on request lines.
inline constexpr std::size_t maxReplyLineBytes = 16 * 1024 * 1024;

// An error number from the system, or a fixed message from the client's own
// checks (number 0).
struct SystemError {
  int number = 0;
  std::string fixed;

  static SystemError fromErrno(int number) { return SystemError{number, {}}; }
  static SystemError message(std::string text) { return SystemError{0, std::move(text)}; }

  bool notFound() const;          // ENOENT
  bool permissionDenied() const;  // EPERM or EACCES
  // "Connection refused (os error 111)", or the fixed message itself.
  std::string text() const;
};

// Why the client failed. Cases in their fixed order.
struct ClientError {
  enum class Case { connect, io, closed, json };

  Case kind = Case::io;
  std::string path;   // connect: the socket path exactly as used
  SystemError error;  // connect, io
  std::string json;   // json: the reader's or writer's description

  static ClientError connect(std::string path, SystemError error) {
    return ClientError{Case::connect, std::move(path), std::move(error), {}};
  }
  static ClientError io(SystemError error) { return ClientError{Case::io, {}, std::move(error), {}}; }
  static ClientError closed() { return ClientError{Case::closed, {}, {}, {}}; }
  static ClientError jsonFault(std::string text) { return ClientError{Case::json, {}, {}, std::move(text)}; }

  // The user's words for the failure, without a line feed.
  std::string display() const;
};

// The socket path: BRAMBLECOT_SOCKET when set (even empty), else the default.
std::string socketPath();

class Client {
 public:
  // One read takes at most this many bytes.
  static constexpr std::size_t bufferBytes = LineSocket::chunkBytes;

  // Opens the connection at socketPath().
  static std::expected<Client, ClientError> connect();
  // Opens the connection at `path`: connect or io failures only.
  static std::expected<Client, ClientError> connectTo(std::string_view path);


  // Writes the request as one line and reads one reply. An `error` reply is
  // a Response like any other.
  std::expected<Proto::Response, ClientError> send(const Proto::Request& request);

  // The two halves of send: the request written and its reply line read
  // (checked to be UTF-8, not yet decoded), and a reply line decoded.
  std::expected<std::string, ClientError> exchange(const Proto::Request& request);
  static std::expected<Proto::Response, ClientError> decode(std::string_view line);

  // Line-level halves of send: writes `line` plus a line feed; reads one
  // line (its line feed kept when there is one; closed when the stream ends
  // before any byte; json when the line runs past maxReplyLineBytes).
  std::expected<void, ClientError> writeLine(std::string line);
  std::expected<std::string, ClientError> readLine();

  // Blocks until the daemon closes the connection (anything it sends
  // meanwhile is discarded); gives closed then, or io on a read failure.
  ClientError waitForClose();

 private:
  explicit Client(LineSocket socket) : socket_(std::move(socket)) {}

  LineSocket socket_;
};

}  // namespace cli
