#include "line_socket/line_socket.hpp"
#include "pages/large_pages.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Failure = LineSocket::Failure;
using Kind = Failure::Kind;
using SteadyClock = std::chrono::steady_clock;

Failure systemFailure(int number) { return Failure{Kind::system, number}; }

bool timedOut(int number) { return number == EAGAIN || number == EWOULDBLOCK || number == EINPROGRESS; }

Failure fromErrno(int number) { return timedOut(number) ? Failure{Kind::timedOut, 0} : systemFailure(number); }

// Gives the next blocking call on `fd` what is left until `until` as its
// time-out; false when nothing is left. Without a deadline calls block.
bool arm(int fd, int option, const LineSocket::Deadline& until) {
  if (!until) return true;
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(*until - SteadyClock::now());
  if (left.count() <= 0) return false;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(left.count() / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
  return true;
}

// A very long line (a status reply of thousands of tunnels) costs more in
// page faults than in anything else. Once a line has run past this many
// bytes, the rest of its room is asked for in large pages. The usual lines
// stay shorter and never have a large page zeroed for a few bytes.
constexpr std::size_t largePagesPast = std::size_t{256} << 10;

}  // namespace

std::expected<LineSocket, Failure> LineSocket::connect(std::string_view path, Deadline until) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(Failure{Kind::noSocket, errno});
  LineSocket opened(fd);
  if (path.size() >= pathLimit) return std::unexpected(Failure{Kind::pathTooLong, 0});
  if (path.empty()) return std::unexpected(systemFailure(ENOENT));
  // The send time-out also bounds a connect to a peer whose backlog is full.
  if (!arm(fd, SO_SNDTIMEO, until)) return std::unexpected(Failure{Kind::timedOut, 0});
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  // The address names exactly the path and its terminator.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  // An interrupted connect goes on in the background; trying again would
  // fail with EALREADY, so there is one attempt.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) return std::unexpected(fromErrno(errno));
  return opened;
}

LineSocket::LineSocket(LineSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), held_(std::move(other.held_)) {}

LineSocket& LineSocket::operator=(LineSocket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    held_ = std::move(other.held_);
  }
  return *this;
}

LineSocket::~LineSocket() {
  if (fd_ >= 0) ::close(fd_);
}

void LineSocket::shutdown() const {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

std::expected<void, Failure> LineSocket::writeLine(std::string line, Deadline until) {
  line.push_back('\n');
  std::size_t sent = 0;
  while (sent < line.size()) {
    if (!arm(fd_, SO_SNDTIMEO, until)) return std::unexpected(Failure{Kind::timedOut, 0});
    const ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fromErrno(errno));
    }
    if (n == 0) return std::unexpected(Failure{Kind::wroteNothing, 0});
    sent += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<std::size_t, Failure> LineSocket::receive(char* into, std::size_t size, const Deadline& until) {
  for (;;) {
    if (!arm(fd_, SO_RCVTIMEO, until)) return std::unexpected(Failure{Kind::timedOut, 0});
    const ssize_t n = ::recv(fd_, into, size, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(fromErrno(errno));
  }
}

std::expected<LineSocket::Line, Failure> LineSocket::readLine(std::size_t cap, Deadline until, std::size_t slack) {
  std::size_t searched = 0;
  std::size_t end;
  bool advised = false;
  while ((end = held_.find('\n', searched)) == std::string::npos) {
    if (held_.size() > cap) return std::unexpected(Failure{Kind::tooLong, 0});
    searched = held_.size();
    // Read straight into the held bytes' spare room, and hand the line out as
    // it stands. A line longer than a chunk gets room for the longest line
    // taken at once: that is address space, backed only as bytes arrive, so
    // a long line is copied once at most instead of at every doubling, and
    // its pages are touched once.
    if (held_.capacity() - held_.size() < chunkBytes + slack) {
      held_.reserve((held_.size() < chunkBytes ? held_.size() : std::max(held_.size(), cap)) + chunkBytes + slack);
    }
    if (!advised && held_.size() > largePagesPast) {
      pages::adviseLarge(held_.data() + held_.size(), held_.capacity() - held_.size());
      advised = true;
    }
    std::expected<std::size_t, Failure> n{0};
    held_.resize_and_overwrite(searched + chunkBytes, [&](char* bytes, std::size_t) {
      n = receive(bytes + searched, chunkBytes, until);
      return searched + (n ? *n : 0);
    });
    if (!n) return std::unexpected(n.error());
    if (*n == 0) {
      if (held_.empty()) return std::unexpected(Failure{Kind::closed, 0});
      return Line{std::exchange(held_, {}), false};
    }
  }
  if (end > cap) return std::unexpected(Failure{Kind::tooLong, 0});
  // Bytes past the line (seldom any) stay for the next call.
  std::string rest = held_.substr(end + 1);
  held_.resize(end);
  Line line{std::exchange(held_, std::move(rest)), true};
  if (line.text.capacity() < end + slack) line.text.reserve(end + slack);
  return line;
}

void LineSocket::recycle(std::string spent) {
  if (spent.capacity() <= held_.capacity()) return;
  spent.assign(held_);
  held_ = std::move(spent);
}

Failure LineSocket::awaitClose() {
  held_.clear();
  char chunk[chunkBytes];
  for (;;) {
    auto n = receive(chunk, chunkBytes, {});
    if (!n) return n.error();
    if (*n == 0) return Failure{Kind::closed, 0};
  }
}
