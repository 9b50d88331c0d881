/*
 * Implements the harness's test clients over a Unix stream socket. LineConnection owns one
 * descriptor and a byte buffer. fill() does one poll-bounded recv into that buffer, and
 * readLine(), readToEnd() and closedByPeer() loop on it until a line feed, end of stream or the
 * deadline. Once eof_ is set, fill() reads no more. ControlClient strips the "ok" prefix from
 * replies, readRequestLog parses a JSON-lines file, and every failure throws std::runtime_error.
 */
#include "harness_client.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <utility>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "failure.hpp"

namespace harness {
namespace {

[[noreturn]] void failErrno(const std::string& what) { failWith(what + ": " + std::strerror(errno)); }

}  // namespace

LineConnection::LineConnection(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the path and its terminating NUL, so a path of sizeof(sun_path) bytes
  // is refused.
  if (socket.native().size() >= sizeof(address.sun_path)) failWith("socket path too long: " + socket.native());
  std::memcpy(address.sun_path, socket.c_str(), socket.native().size() + 1);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) failErrno("socket");
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // close() may change errno, so the connect error is saved and restored for failErrno's
    // message.
    int error = errno;
    ::close(fd_);
    fd_ = -1;
    errno = error;
    failErrno("connect " + socket.native());
  }
}

LineConnection::~LineConnection() { close(); }

LineConnection::LineConnection(LineConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)), eof_(other.eof_) {}

LineConnection& LineConnection::operator=(LineConnection&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    eof_ = other.eof_;
  }
  return *this;
}

void LineConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void LineConnection::send(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failErrno("send");
    done += static_cast<std::size_t>(n);
  }
}

bool LineConnection::fill(std::chrono::steady_clock::time_point deadline) {
  if (eof_) return false;
  while (true) {
    // Rounding up keeps 0.3 ms left from becoming a zero-timeout poll; a passed deadline polls
    // once without waiting.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left < 0) left = 0;
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) failErrno("poll");
    if (ready == 0) failWith("no reply within the wait (have: \"" + buffer_.substr(0, 200) + "\")");
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // A reset peer counts as end of stream, the same as a zero-byte read.
    if (n < 0 && errno == ECONNRESET) {
      eof_ = true;
      return false;
    }
    if (n < 0) failErrno("recv");
    if (n == 0) {
      eof_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

std::optional<std::string> LineConnection::readLine(std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  readsForLastLine_ = 0;
  while (true) {
    auto end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    if (!fill(deadline)) return std::nullopt;
    ++readsForLastLine_;
  }
}

std::string LineConnection::exchange(std::string_view line, std::chrono::milliseconds wait) {
  std::string bytes(line);
  bytes.push_back('\n');
  send(bytes);
  auto reply = readLine(wait);
  if (!reply) failWith("the connection closed before a reply to: " + std::string(line.substr(0, 200)));
  return *reply;
}

std::string LineConnection::readToEnd(std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  // A timeout throws here, so partial data is never returned.
  while (fill(deadline)) {
  }
  return std::exchange(buffer_, {});
}

bool LineConnection::closedByPeer(std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  try {
    while (fill(deadline)) {
    }
  } catch (const std::runtime_error&) {
    // A timeout or any poll or recv failure means no close was seen.
    return false;
  }
  return true;
}

std::string ControlClient::raw(std::string_view line) { return connection_.exchange(line, std::chrono::seconds(30)); }

std::string ControlClient::command(std::string_view line) {
  std::string reply = raw(line);
  // For example, "ok 3" gives "3" and "ok" gives "", while "okay" or "error x" throws.
  if (reply == "ok") return {};
  if (reply.starts_with("ok ")) return reply.substr(3);
  failWith("control command \"" + std::string(line) + "\" failed: " + reply);
}

std::vector<nlohmann::json> readRequestLog(const std::filesystem::path& log) {
  std::vector<nlohmann::json> entries;
  // A missing file leaves the stream failed, so getline stops at once and the list is empty.
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    // Bad JSON yields a discarded value instead of an exception, which is turned into a failure
    // naming the line.
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (entry.is_discarded()) failWith("unreadable log line: " + line);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace harness
