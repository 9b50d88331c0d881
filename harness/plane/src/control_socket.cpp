/*
 * Serves a line-based control channel over a Unix stream socket. start binds with a 0177 umask so
 * the name is owner-only from its creation, then starts an acceptor thread. That thread polls the
 * listener and a wake pipe, and gives each accepted connection a serve thread of its own. Each
 * serve thread splits input at LF, drops one trailing CR, writes answer_'s reply plus LF, then
 * calls answered_. stop, which the destructor also calls, sets stopped_ under mutex_, shuts every
 * connection down, wakes the acceptor through the pipe, joins all threads, closes the descriptors
 * and removes the socket path.
 */
#include "control_socket.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace plane {
namespace {

// A command longer than this is no command of ours.
constexpr std::size_t longestLine = 4096;

// Loops because send may take only part of the buffer. EINTR retries; any other failure or a zero
// return gives false. MSG_NOSIGNAL keeps a peer that has gone from raising SIGPIPE.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

ControlSocket::~ControlSocket() { stop(); }

std::expected<void, std::string> ControlSocket::start(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path also needs room for the terminating NUL, so a path exactly as long as sun_path is
  // refused. address was zero-filled, so the memcpy below leaves that NUL in place.
  if (path.native().size() >= sizeof address.sun_path) return std::unexpected(path.native() + ": the path is too long");
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  // The pipe's read end is what lets stop wake the acceptor out of its blocking poll.
  if (::pipe2(wake_, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  // Owner only (0600) from the moment the name exists.
  const mode_t previous = ::umask(0177);
  const int bound = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // errno is taken before umask is restored, so a bind failure is reported with bind's own error.
  const int error = errno;
  ::umask(previous);
  if (bound != 0) return std::unexpected(path.native() + ": " + std::strerror(error));
  // path_ is set only after bind has created the name, so stop removes only a file this object
  // made.
  path_ = path;
  if (::listen(listener_, 8) != 0) return std::unexpected(path.native() + ": " + std::strerror(errno));
  acceptor_ = std::thread([this] { acceptLoop(); });
  return {};
}

void ControlSocket::acceptLoop() {
  for (;;) {
    pollfd waits[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the wake pipe, which only stop writes, ends the loop before a pending
    // connection is accepted.
    if (waits[1].revents != 0) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept, for example one whose peer left first, is skipped and polling resumes.
    if (fd < 0) continue;
    // stopped_ is checked under the same mutex that stop takes. A connection is therefore either
    // recorded before stop swaps servers_ away, so it gets shut down and joined, or it is closed
    // here.
    std::lock_guard lock(mutex_);
    if (stopped_) {
      ::close(fd);
      return;
    }
    connections_.push_back(fd);
    servers_.emplace_back([this, fd] { serve(fd); });
  }
}

void ControlSocket::serve(int fd) {
  std::string buffer;
  char chunk[512];
  for (;;) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    buffer.append(chunk, static_cast<std::size_t>(n));
    // Each complete line gets its reply before the next line is taken, so replies keep the order
    // of the commands. A partial line stays in buffer for the next recv. Example: the chunks "sta"
    // then "tus\r\nreq" yield one line, "status", and leave "req".
    for (auto end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A failed write ends the connection, and answered_ does not run for that line.
      if (!writeAll(fd, answer_(line) + "\n")) return;
      if (answered_) answered_();
    }
    // The check runs only after every complete line has been removed, so it bounds one unfinished
    // line, not a whole chunk.
    if (buffer.size() > longestLine) {
      writeAll(fd, "error the line is too long\n");
      return;
    }
  }
}

void ControlSocket::stop() {
  std::vector<std::thread> servers;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    // Readers blocked in recv see the end of their stream.
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    // Threads are joined outside the lock, because the acceptor takes mutex_ for each accepted
    // connection.
    servers.swap(servers_);
  }
  // One byte is enough, since the acceptor returns on any event on the pipe. The write's result is
  // not used.
  if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& server : servers) server.join();
  // Threads accepted after the swap (none: the acceptor saw stopped_).
  for (int fd : connections_) ::close(fd);
  connections_.clear();
  if (listener_ >= 0) ::close(listener_);
  for (int fd : wake_) {
    if (fd >= 0) ::close(fd);
  }
  // A later stop, such as the destructor's, returns at its stopped_ check. The -1 values mark
  // these descriptors as closed.
  listener_ = wake_[0] = wake_[1] = -1;
  if (!path_.empty()) {
    std::error_code ignored;
    // Removal errors go into ignored, so a missing file does not throw.
    std::filesystem::remove(path_, ignored);
  }
}

}  // namespace plane
