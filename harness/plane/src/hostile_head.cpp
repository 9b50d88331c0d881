/*
 * Runs a loopback TLS listener that answers each request with a status line and then header bytes
 * without end. The constructor loads the server certificate and key into an SSL_CTX and leaves it
 * null if either fails. listen binds and reports the port, and serve accepts until stop, starting
 * one thread per connection. Each connection thread reads the request head, logs it, and writes
 * headers until a write fails or stopping is set. stop only shuts sockets down, and the destructor
 * joins the threads and frees the context, so stop can run from a signal thread while serve runs
 * on another.
 */
#include "hostile_head.hpp"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "certificates.hpp"
#include "request_log.hpp"

namespace plane {
namespace {

// The most of a request's head read before its answer starts.
constexpr std::size_t hostileRequestHeadMost = 64 * 1024;

// Header lines of a kilobyte each, 64 to a piece.
std::string floodPiece() {
  // Each line is 7 + 1000 + 2 = 1009 bytes, so a piece is 64 × 1009 = 64576 bytes.
  const std::string line = "X-Pad: " + std::string(1000, 'x') + "\r\n";
  std::string piece;
  for (int i = 0; i < 64; ++i) piece += line;
  return piece;
}

}  // namespace

std::optional<HeadFault> headFaultNamed(std::string_view word) {
  if (word == "endless") return HeadFault::endless;
  if (word == "drip") return HeadFault::drip;
  return std::nullopt;
}

HostileHead::HostileHead(const std::filesystem::path& tls, HeadFault fault,
                         std::function<void(const nlohmann::json&)> log)
    : fault_(fault), log_(std::move(log)) {
  context_ = SSL_CTX_new(TLS_server_method());
  // A context that cannot load either file is freed and left null. listen then reports the
  // failure, not the constructor.
  if (context_ && (SSL_CTX_use_certificate_chain_file(context_, (tls / serverCertificateFile).c_str()) != 1 ||
                   SSL_CTX_use_PrivateKey_file(context_, (tls / serverKeyFile).c_str(), SSL_FILETYPE_PEM) != 1)) {
    SSL_CTX_free(context_);
    context_ = nullptr;
  }
}

HostileHead::~HostileHead() {
  stop();
  for (std::thread& thread : threads_) thread.join();
  if (listener_ >= 0) ::close(listener_);
  SSL_CTX_free(context_);
}

std::optional<int> HostileHead::listen(int port, std::string& why) {
  if (!context_) {
    why = "cannot use the certificate and key (make them with --make-ca)";
    return std::nullopt;
  }
  // With port 0 the kernel picks a port. getsockname reads back the one actually bound, converted
  // from network order on return.
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    why = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
    return std::nullopt;
  }
  return ntohs(address.sin_port);
}

void HostileHead::serve() {
  // stop's shutdown of the listener makes a blocked accept fail. Any errno other than EINTR or
  // ECONNABORTED then ends the loop.
  while (!stopping()) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // This check pairs with stop, which sets stopping_ and then shuts down open_ under the same
    // lock. A connection is therefore either listed before stop walks open_, or closed here.
    const std::lock_guard lock(mutex_);
    if (stopping()) {
      ::close(fd);
      return;
    }
    open_.push_back(fd);
    threads_.emplace_back([this, fd] { connection(fd); });
  }
}

void HostileHead::stop() {
  // exchange lets only the first call act. Later calls, including the destructor's, return at
  // once.
  if (stopping_.exchange(true)) return;
  // Shutting a socket down wakes whatever waits on it, accept and TLS alike.
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  const std::lock_guard lock(mutex_);
  for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
}

void HostileHead::connection(int fd) {
  SSL* ssl = SSL_new(context_);
  // Each write checks stopping first, so the endless and drip loops end after stop even while the
  // client keeps reading.
  const auto write = [&](std::string_view bytes) {
    return !stopping() && SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
  };
  if (ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
    std::string head;
    char buffer[4096];
    // Reading ends at the blank line that closes the head, at 64 KiB, on stop, or when the peer
    // closes or errs. Only a head that reached the blank line gets an answer.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < hostileRequestHeadMost && !stopping()) {
      const int got = SSL_read(ssl, buffer, sizeof buffer);
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    if (head.find("\r\n\r\n") != std::string::npos) {
      // "METHOD PATH HTTP/1.1"
      const std::string line = head.substr(0, head.find("\r\n"));
      // For "GET /v1/tunnels?x=1 HTTP/1.1", first is 3 and second is 19. That gives method GET and
      // path /v1/tunnels once the query is cut. A line with no space gives an empty path.
      const auto first = line.find(' ');
      const auto second = line.find(' ', first == std::string::npos ? line.size() : first + 1);
      const std::string method = line.substr(0, first);
      std::string path = first == std::string::npos ? "" : line.substr(first + 1, second - first - 1);
      path = path.substr(0, path.find('?'));
      // The entry has status 200, no bearer flag, and no content type or body.
      if (log_) log_(logEntry(Logged{method, path, 200, false, std::nullopt, {}}));
      if (write("HTTP/1.1 200 OK\r\n")) {
        if (fault_ == HeadFault::endless) {
          const std::string piece = floodPiece();
          while (write(piece)) {
          }
        } else {
          const std::string line = "X-Drip: x\r\n";
          // at counts 0, 1, 2, and so on, so at % 11 walks "X-Drip: x\r\n" one byte at a time and
          // then starts over, with headDripPace between bytes.
          for (std::size_t at = 0; write(std::string_view(line).substr(at % line.size(), 1)); ++at)
            std::this_thread::sleep_for(headDripPace);
        }
      }
    }
  }
  // SSL_free does nothing for null, so this runs whether or not setup succeeded.
  SSL_free(ssl);
  const std::lock_guard lock(mutex_);
  // The descriptor leaves open_ under the lock before it is closed, so stop cannot shut down a
  // descriptor number that has been reused.
  std::erase(open_, fd);
  ::close(fd);
}

}  // namespace plane
