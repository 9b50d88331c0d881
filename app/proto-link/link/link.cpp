#include "link/link.hpp"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "link/wire.hpp"

namespace {

std::string systemText(int number) { return std::strerror(number); }

timeval toTimeval(seams::Seconds seconds) {
  const double value = seconds.count() < 0 || !std::isfinite(seconds.count()) ? 0.0 : seconds.count();
  const double whole = std::floor(value);
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(whole);
  tv.tv_usec = static_cast<suseconds_t>((value - whole) * 1000000.0);
  return tv;
}

void setTimeouts(int fd, seams::Seconds seconds) {
  const timeval tv = toTimeval(seconds);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

const std::string& DaemonTrouble::words() const {
  static const std::string none;
  if (const auto* s = std::get_if<Silent>(&kind)) return s->words;
  return none;
}

const std::string& Link::path() {
  static const std::string value = [] {
    const char* moved = std::getenv("BRAMBLECOT_SOCKET");
    return std::string(moved ? moved : "/var/run/bramblecot/control.sock");
  }();
  return value;
}

void Link::standardError(std::string_view line) {
  // One write, so lines of concurrent writers never interleave.
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

Link::Link(seams::Executor executor, std::string socketPath, ErrorSink sink)
    : socketPath_(std::move(socketPath)), executor_(std::move(executor)), sink_(std::move(sink)) {
  worker_ = std::thread([this] { run(); });
}

Link::~Link() {
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
    jobs_.clear();
  }
  queueReady_.notify_all();
  {
    // A daemon that never answers would otherwise hold the join forever.
    std::lock_guard lock(fdMutex_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }
  worker_.join();
  closeConnection();
}

void Link::submit(std::function<void()> job) {
  {
    std::lock_guard lock(queueMutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  queueReady_.notify_one();
}

void Link::run() {
  // Signals go to other threads, so no read or write here is ever cut short
  // by one; a daemon that goes away gives EPIPE (MSG_NOSIGNAL), not SIGPIPE.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(queueMutex_);
      queueReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

bool Link::stopping() {
  std::lock_guard lock(queueMutex_);
  return stopping_;
}

void Link::hand(std::function<void()> completion) {
  // The exchange cut short by the destructor reports to no one.
  if (!completion || stopping()) return;
  executor_(std::move(completion));
}

void Link::ask(Proto::Request request, std::function<void(Outcome)> done,
               std::optional<seams::Seconds> within) {
  submit([this, request = std::move(request), done = std::move(done), within]() mutable {
    Outcome outcome = exchange(request, within);
    if (done) hand([done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
  });
}

void Link::assertSsid(std::optional<std::string> ssid, std::function<void()> done) {
  submit([this, ssid = std::move(ssid), done = std::move(done)]() mutable {
    if (ssid != ssid_) {
      ssid_ = ssid;
      (void)exchange(wire::setSsid(std::move(ssid)), std::nullopt);
    }
    hand(std::move(done));
  });
}

void Link::deadline(seams::Seconds seconds, std::function<void()> done) {
  submit([this, seconds, done = std::move(done)]() mutable {
    if (fd_ >= 0) setTimeouts(fd_, seconds);
    hand(std::move(done));
  });
}

void Link::closeConnection() {
  std::lock_guard lock(fdMutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  held_.clear();
}

Link::Outcome Link::exchange(const Proto::Request& request, std::optional<seams::Seconds> within) {
  bool retried = false;
  for (;;) {
    const bool wasOpen = fd_ >= 0;
    if (!wasOpen) {
      if (auto opened = connect(within); !opened) return std::unexpected(opened.error());
    } else if (within) {
      setTimeouts(fd_, *within);
    }
    Outcome reply = send(request);
    if (reply) {
      complained_ = false;
      return reply;
    }
    closeConnection();
    // A connection cut by the destructor is not opened again.
    if (wasOpen && !retried && !stopping()) {
      // The connection was opened by an earlier exchange: the daemon may
      // have restarted since, so one fresh connection gets one more try.
      retried = true;
      continue;
    }
    complain(reply.error());
    return reply;
  }
}

std::expected<void, DaemonTrouble> Link::connect(std::optional<seams::Seconds> within) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(DaemonTrouble::silent(systemText(errno)));

  if (socketPath_.size() > maxPathBytes) {
    ::close(fd);
    return std::unexpected(DaemonTrouble::silent(socketPath_ + " is too long for a socket path"));
  }
  // A deadline must also bound the connect itself and the preamble.
  if (within) setTimeouts(fd, *within);

  int failure = 0;
  if (socketPath_.empty()) {
    // An empty path names no file. Linux would read an all-zero address as
    // the abstract namespace, which any local process can claim, so it is
    // refused here the way a filesystem refuses an empty name.
    failure = ENOENT;
  } else {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath_.data(), socketPath_.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketPath_.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) failure = errno;
  }
  if (failure != 0) {
    ::close(fd);
    DaemonTrouble trouble = failure == EPERM || failure == EACCES         ? DaemonTrouble::notPermitted()
                            : failure == ENOENT || failure == ECONNREFUSED ? DaemonTrouble::notRunning()
                                                                           : DaemonTrouble::silent(systemText(failure));
    complain(trouble);
    return std::unexpected(std::move(trouble));
  }

  {
    // Checked under the lock the destructor takes to cut the connection, so
    // a connection opened while the link is being destroyed is either seen
    // and cut there, or never used.
    std::lock_guard lock(fdMutex_);
    if (stopping()) {
      ::close(fd);
      return std::unexpected(DaemonTrouble::silent(systemText(ECANCELED)));
    }
    fd_ = fd;
  }
  held_.clear();
  complained_ = false;

  // The daemon forgets the Wi-Fi name with the old connection, and must
  // learn again that the app is present. Answers are not examined; the
  // request that follows decides whether the connection is good.
  if (ssid_) (void)send(wire::setSsid(ssid_));
  (void)send(wire::standDown(false));
  return {};
}

Link::Outcome Link::send(const Proto::Request& request) {
  if (fd_ < 0) return std::unexpected(DaemonTrouble::notRunning());

  auto encoded = wire::encode(request);
  if (!encoded) return std::unexpected(DaemonTrouble::silent("could not encode " + encoded.error()));
  std::string line = std::move(*encoded);
  line.push_back('\n');

  std::size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return std::unexpected(DaemonTrouble::silent(systemText(n == 0 ? EIO : errno)));
    sent += static_cast<std::size_t>(n);
  }

  std::size_t searched = 0;
  std::size_t end;
  while ((end = held_.find('\n', searched)) == std::string::npos) {
    searched = held_.size();
    if (held_.size() > maxReplyBytes) break;
    char buffer[readChunk];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n == 0) return std::unexpected(DaemonTrouble::silent("the daemon closed the connection"));
    if (n < 0) return std::unexpected(DaemonTrouble::silent(systemText(errno)));
    held_.append(buffer, static_cast<std::size_t>(n));
  }
  if (end == std::string::npos || end > maxReplyBytes) {
    return std::unexpected(DaemonTrouble::silent("the daemon's answer could not be read: the reply line is longer than " +
                                                 std::to_string(maxReplyBytes) + " bytes"));
  }

  const std::string reply = held_.substr(0, end);
  held_.erase(0, end + 1);

  auto decoded = wire::decode(reply);
  if (!decoded) return std::unexpected(DaemonTrouble::silent("the daemon's answer could not be read: " + decoded.error()));
  return std::move(*decoded);
}

void Link::complain(const DaemonTrouble& trouble) {
  if (complained_) return;
  complained_ = true;
  std::string words = trouble.isNotRunning()     ? "nothing is listening at " + socketPath_
                      : trouble.isNotPermitted() ? socketPath_ + " refused this account"
                                                 : trouble.words();
  sink_("bramblecot (port): " + words + "\n");
}
