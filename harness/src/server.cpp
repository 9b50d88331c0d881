#include "server.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "control_line.hpp"
#include "redact.hpp"

namespace harness {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Pause between the pieces of a reply split over several writes. A piece
// also waits until the client has read every byte before it, so each piece
// arrives in a read of its own however slowly the client runs.
constexpr auto splitPause = 20ms;
constexpr std::size_t splitPieces = 3;
// How long `wait_closed` waits at most before it answers `error`.
constexpr auto waitLimit = 10s;
constexpr std::size_t readChunk = 64 * 1024;
// What a line that never ends adds each time the client has taken the last piece.
constexpr std::size_t endlessPiece = 64 * 1024;

std::string errnoText(int error) { return std::strerror(error); }

// Bytes written to a connection that its client has not read yet.
int unreadByPeer(int fd) {
  int pending = 0;
  if (::ioctl(fd, SIOCOUTQ, &pending) != 0) return 0;
  return pending;
}

std::expected<sockaddr_un, std::string> addressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty()) return std::unexpected("the socket path is empty");
  if (text.size() >= sizeof(address.sun_path)) return std::unexpected("the socket path is too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Whether the socket file at `path` is left behind by a program that is
// gone. Only a refused stream connection says so: a live socket of another
// kind answers EPROTOTYPE, one whose queue is full EAGAIN, one we may not
// reach EACCES, and none of those is ours to remove.
std::expected<void, std::string> checkStale(const std::filesystem::path& path, const sockaddr_un& address) {
  // Non-blocking, so a live daemon that is not accepting cannot hold us up.
  int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) return std::unexpected("cannot look at the socket " + path.native() + ": " + errnoText(errno));
  int result = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  int error = errno;
  ::close(probe);
  if (result == 0) return std::unexpected("another daemon already answers on " + path.native());
  if (error == ECONNREFUSED) return {};
  if (error == EPROTOTYPE)
    return std::unexpected("another program's socket of another kind is live at " + path.native());
  return std::unexpected("cannot tell whether the socket " + path.native() + " is stale: " + errnoText(error));
}

// Binds and listens on a fresh socket at `path`. A socket file left behind by
// a daemon that is gone is removed; anything else at the path is kept and
// refused.
std::expected<int, std::string> listenAt(const std::filesystem::path& path, mode_t mode) {
  auto address = addressOf(path);
  if (!address) return std::unexpected(address.error());
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return std::unexpected(path.native() + " exists and is not a socket");
    auto stale = checkStale(path, *address);
    if (!stale) return std::unexpected(stale.error());
    if (::unlink(path.c_str()) != 0)
      return std::unexpected("cannot remove the stale socket " + path.native() + ": " + errnoText(errno));
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected("socket: " + errnoText(errno));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    int error = errno;
    ::close(fd);
    return std::unexpected("cannot bind " + path.native() + ": " + errnoText(error));
  }
  if (::chmod(path.c_str(), mode) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return std::unexpected("cannot listen on " + path.native() + ": " + errnoText(error));
  }
  return fd;
}

// The reply that a content fault puts in place of the real one.
std::string fabricated(Fault fault) {
  switch (fault) {
    case Fault::garbage: return "this is not a reply\n";
    case Fault::nonUtf8: return "{\"result\":\"error\",\"message\":\"\xff\xfe\xc3\"}\n";
    case Fault::unknownResult: return "{\"result\":\"surprise\"}\n";
    default: return {};
  }
}

}  // namespace

Server::Server(ServerPaths paths, ServerHandlers handlers, RequestLog* log)
    : paths_(std::move(paths)), handlers_(std::move(handlers)), log_(log) {}

Server::~Server() {
  for (auto& [id, c] : connections_) ::close(c->fd);
  for (int fd : {listener_, controlListener_, signals_, spareFd_, epoll_}) {
    if (fd >= 0) ::close(fd);
  }
}

std::expected<void, std::string> Server::listen() {
  // A flood of connections must not run out of descriptors early.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  auto product = listenAt(paths_.socket, 0660);
  if (!product) return std::unexpected(product.error());
  listener_ = *product;
  auto control = listenAt(paths_.control, 0600);
  if (!control) {
    ::unlink(paths_.socket.c_str());
    return std::unexpected(control.error());
  }
  controlListener_ = *control;

  // A parent that ignores these would otherwise keep them from the signalfd.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  signals_ = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
  spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) return std::unexpected("epoll: " + errnoText(errno));
  for (int fd : {listener_, controlListener_, signals_}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }
  return {};
}

void Server::run() {
  std::vector<epoll_event> events(256);
  while (!stopping_) {
    int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), nextTimeoutMs());
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < n && !stopping_; ++i) {
      int fd = events[i].data.fd;
      if (fd == signals_) {
        signalfd_siginfo info{};
        while (::read(signals_, &info, sizeof info) == sizeof info) {
        }
        stopping_ = true;
        break;
      }
      if (fd == listener_ || fd == controlListener_) {
        accept(fd, fd == controlListener_);
        continue;
      }
      auto found = byFd_.find(fd);
      if (found == byFd_.end()) continue;
      std::uint64_t id = found->second;
      auto& c = *connections_.at(id);
      if (events[i].events & EPOLLOUT) flush(c);
      if (!connections_.contains(id)) continue;
      if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) readFrom(c);
      // The client is gone for good: what it sent has been taken, nothing can reach it.
      if ((events[i].events & (EPOLLHUP | EPOLLERR)) && connections_.contains(id)) close(id);
    }
    serviceTimers();
    checkWaiters();
  }
  std::vector<std::uint64_t> ids;
  for (auto& [id, c] : connections_) ids.push_back(id);
  for (auto id : ids) close(id);
  ::unlink(paths_.socket.c_str());
  ::unlink(paths_.control.c_str());
}

void Server::accept(int listener, bool control) {
  while (true) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if ((errno == EMFILE || errno == ENFILE) && spareFd_ >= 0) {
        // Out of descriptors: take the connection with the spare one and shut
        // it at once, so the listener does not stay readable for ever.
        ::close(spareFd_);
        int refused = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (refused >= 0) ::close(refused);
        spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // accept reports EMFILE before it looks at the queue: stop once it is empty.
        if (refused < 0) return;
        continue;
      }
      return;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->id = nextId_++;
    c->control = control;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
      ::close(fd);
      continue;
    }
    byFd_[fd] = c->id;
    connections_[c->id] = std::move(c);
  }
}

void Server::readFrom(Connection& c) {
  std::uint64_t id = c.id;
  char buffer[readChunk];
  while (c.reading) {
    ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      close(id);
      return;
    }
    if (n == 0) {
      c.peerDone = true;
      c.reading = false;
      break;
    }
    if (c.hung) continue;  // a hung connection takes nothing more
    c.in.append(buffer, static_cast<std::size_t>(n));
    // Take lines as they complete, so an over-long line never sits whole in memory.
    processInput(c);
    if (!connections_.contains(id)) return;
    if (!c.out.empty()) break;
  }
  if (!connections_.contains(id)) return;
  takeLines(c);
}

void Server::takeLines(Connection& c) {
  std::uint64_t id = c.id;
  processInput(c);
  if (!connections_.contains(id)) return;
  if (c.peerDone && c.out.empty() && !c.hung) {
    close(id);
    return;
  }
  updateInterest(c);
}

void Server::processInput(Connection& c) {
  // Replies sent at once call back in here through flush; the outer call
  // keeps taking lines, so pipelined requests do not nest.
  if (c.processing) return;
  c.processing = true;
  std::uint64_t id = c.id;
  while (connections_.contains(id) && c.out.empty() && !c.hung) {
    std::string_view pending(c.in);
    pending.remove_prefix(c.inStart);
    // Bytes already searched hold no line feed; a long line is searched once.
    auto end = pending.find('\n', c.scanned);
    if (end == std::string_view::npos) c.scanned = pending.size();
    if (c.discarding) {
      c.scanned = 0;
      if (end == std::string_view::npos) {
        c.in.clear();
        c.inStart = 0;
        break;
      }
      c.inStart += end + 1;
      c.discarding = false;
      continue;
    }
    if (end == std::string_view::npos) {
      if (pending.size() <= maxLineBytes) break;
      // Too long already: answer now and skip the rest of it as it comes.
      std::size_t taken = pending.size();
      c.in.clear();
      c.inStart = 0;
      c.scanned = 0;
      c.discarding = true;
      handleOversize(c, taken);
      continue;
    }
    c.scanned = 0;
    if (end > maxLineBytes) {
      c.inStart += end + 1;
      handleOversize(c, end);
      continue;
    }
    std::string line(pending.substr(0, end));
    c.inStart += end + 1;
    if (c.control) {
      handleControl(c, line);
    } else {
      handleRequest(c, line);
    }
  }
  if (!connections_.contains(id)) return;
  c.processing = false;
  if (c.inStart > 0 && c.inStart * 2 >= c.in.size()) {
    c.in.erase(0, c.inStart);
    c.inStart = 0;
  }
}

void Server::handleOversize(Connection& c, std::size_t taken) {
  if (!c.control) ++requestsTaken_;
  if (log_ && !c.control) {
    log_->record({.connection = c.id,
                  .at = handlers_.now(),
                  .line = {},
                  .fault = std::nullopt,
                  .oversize = true,
                  .oversizeBytes = taken});
  }
  if (c.control) {
    queue(c, "error line too long\n");
    return;
  }
  queue(c, "{\"result\":\"error\",\"message\":\"the request line is longer than " + std::to_string(maxLineBytes) +
               " bytes\"}\n");
}

void Server::handleRequest(Connection& c, std::string_view line) {
  ++requestsTaken_;
  std::string refusal;
  std::optional<Fault> fault = faults_.take(requestCommand(line), &refusal);
  if (log_) {
    std::optional<std::string> faultName;
    if (fault) faultName = std::string(faultWord(*fault));
    log_->record({.connection = c.id, .at = handlers_.now(), .line = line, .fault = faultName, .oversize = false});
  }
  if (fault) {
    switch (*fault) {
      case Fault::close: close(c.id); return;
      case Fault::hang: c.hung = true; return;
      case Fault::endless:
        // The start of a reply that reads well, then no end: only a cap on
        // the line stops the client.
        c.endless = true;
        queue(c, "{\"result\":\"error\",\"message\":\"");
        return;
      case Fault::garbage:
      case Fault::nonUtf8:
      case Fault::unknownResult: queue(c, fabricated(*fault)); return;
      case Fault::refuse: queue(c, nlohmann::json{{"result", "error"}, {"message", refusal}}.dump() + "\n"); return;
      default: break;
    }
  }
  std::string reply = handlers_.answer(c.id, line);
  if (!fault) {
    reply.push_back('\n');
    queue(c, std::move(reply));
    return;
  }
  switch (*fault) {
    case Fault::twoReplies: queue(c, reply + "\n{\"result\":\"ok\"}\n"); break;
    case Fault::split: {
      reply.push_back('\n');
      std::size_t piece = std::max<std::size_t>(1, (reply.size() + splitPieces - 1) / splitPieces);
      std::uint64_t id = c.id;
      for (std::size_t at = 0; at < reply.size(); at += piece) {
        queue(c, reply.substr(at, piece), at == 0 ? std::chrono::milliseconds{0} : splitPause);
        // A write that fails closes the connection: nothing more goes to it.
        if (!connections_.contains(id)) return;
      }
      break;
    }
    case Fault::noNewline: queue(c, std::move(reply), {}, true); break;
    default: break;
  }
}

void Server::handleControl(Connection& c, std::string_view line) {
  auto words = wordsOf(line);
  auto reply = [&](std::string text) { queue(c, std::move(text) + "\n"); };
  if (words.empty()) return reply("error empty control line");
  const std::string& verb = words[0];
  if (verb == "ping") return reply("ok");
  if (verb == "stop") {
    // queue() has already written what the socket takes; the rest is lost with the daemon.
    reply("ok");
    stopping_ = true;
    return;
  }
  if (verb == "connections") return reply("ok " + std::to_string(productConnections()));
  if (verb == "drop") {
    closeProductConnections(false);
    return reply("ok");
  }
  if (verb == "release") {
    closeProductConnections(true);
    return reply("ok");
  }
  if (verb == "requests") return reply("ok " + std::to_string(requestsTaken_));
  if (verb == "wait_closed" || verb == "wait_requests") {
    bool forRequests = verb == "wait_requests";
    std::string usage = forRequests ? "error usage: wait_requests COUNT" : "error usage: wait_closed [COUNT]";
    std::size_t count = 0;
    if (words.size() > 2 || (forRequests && words.size() != 2)) return reply(usage);
    if (words.size() == 2) {
      const auto given = countOf(words[1], std::numeric_limits<std::size_t>::max());
      if (!given) return reply(usage);
      count = static_cast<std::size_t>(*given);
    }
    waiters_.push_back({c.id, forRequests, count, SteadyClock::now() + waitLimit});
    checkWaiters();
    return;
  }
  if (verb == "fault" && words.size() >= 2 && words[1] == "refuse") {
    // fault refuse COUNT COMMAND TEXT…: the text runs to the end of the line.
    static const std::string usage = "error usage: fault refuse COUNT COMMAND TEXT";
    if (words.size() < 5) return reply(usage);
    // As for every fault: a plain count of at least one.
    const auto given = countOf(words[2], std::numeric_limits<std::uint32_t>::max());
    if (!given || *given == 0) return reply(usage);
    const auto count = static_cast<std::uint32_t>(*given);
    std::size_t at = 0;
    for (int word = 0; word < 4; ++word) {
      at = line.find_first_not_of(" \t", at);
      at = line.find_first_of(" \t", at);
    }
    at = line.find_first_not_of(" \t", at);
    std::string_view text = line.substr(at);
    text = text.substr(0, text.find_last_not_of(" \t\r") + 1);
    faults_.arm(Fault::refuse, count, words[3], std::string(text));
    return reply("ok");
  }
  if (verb == "fault") {
    if (words.size() < 2 || words.size() > 4) return reply("error usage: fault MODE [COUNT] [COMMAND]");
    auto fault = faultFromWord(words[1]);
    if (!fault) return reply("error unknown fault: " + words[1]);
    std::uint32_t count = 1;
    std::string command;
    if (words.size() >= 3) {
      // A fault fires at least once: a count of none is a mistake in the test.
      const auto given = countOf(words[2], std::numeric_limits<std::uint32_t>::max());
      if (!given || *given == 0) return reply("error usage: fault MODE [COUNT] [COMMAND]");
      count = static_cast<std::uint32_t>(*given);
    }
    if (words.size() == 4) command = words[3];
    faults_.arm(*fault, count, command);
    return reply("ok");
  }
  if (verb == "clear_faults") {
    faults_.clear();
    return reply("ok");
  }
  reply(handlers_.control(line));
}

void Server::queue(Connection& c, std::string bytes, std::chrono::milliseconds delay, bool closeAfter) {
  c.out.push_back({std::move(bytes), delay, closeAfter});
  flush(c);
}

void Server::flush(Connection& c) {
  std::uint64_t id = c.id;
  while (!c.out.empty()) {
    Chunk& chunk = c.out.front();
    if (c.outPos == 0 && chunk.delayBefore.count() > 0) {
      auto now = SteadyClock::now();
      if (!c.due) {
        c.due = now + chunk.delayBefore;
        timed_.insert(id);
      }
      if (now >= *c.due && unreadByPeer(c.fd) > 0) c.due = now + splitPause;
      if (now < *c.due) {
        updateInterest(c);
        return;
      }
      c.due.reset();
      timed_.erase(id);
    }
    ssize_t n = ::send(c.fd, chunk.bytes.data() + c.outPos, chunk.bytes.size() - c.outPos, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        c.wantOut = true;
        updateInterest(c);
        return;
      }
      close(id);
      return;
    }
    c.outPos += static_cast<std::size_t>(n);
    if (c.outPos < chunk.bytes.size()) continue;
    bool closeAfter = chunk.closeAfter;
    c.out.pop_front();
    c.outPos = 0;
    if (closeAfter) {
      close(id);
      return;
    }
  }
  if (c.endless) {
    // One piece per wake-up: a client that reads as fast as this writes
    // still leaves the loop free for everyone else.
    c.out.push_back({std::string(endlessPiece, 'x'), {}, false});
    c.wantOut = true;
    updateInterest(c);
    return;
  }
  c.wantOut = false;
  // Called from inside processInput: that loop goes on with the next line.
  if (c.processing) return;
  // Lines that arrived while a reply was on its way are taken now, in order.
  takeLines(c);
}

void Server::updateInterest(Connection& c) {
  epoll_event event{};
  event.data.fd = c.fd;
  // Flow control: while a reply waits to go out, the next lines wait in the kernel.
  if (c.reading && c.out.empty() && !c.hung) event.events |= EPOLLIN;
  if (c.hung && c.reading) event.events |= EPOLLIN;  // still notice the client leaving
  if (c.wantOut) event.events |= EPOLLOUT;
  ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &event);
}

void Server::close(std::uint64_t id) {
  auto found = connections_.find(id);
  if (found == connections_.end()) return;
  auto c = std::move(found->second);
  connections_.erase(found);
  byFd_.erase(c->fd);
  timed_.erase(id);
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c->fd, nullptr);
  ::close(c->fd);
  if (!c->control && handlers_.closed) handlers_.closed(id);
  std::erase_if(waiters_, [&](const Waiter& w) { return w.controlConnection == id; });
}

void Server::closeProductConnections(bool onlyHung) {
  std::vector<std::uint64_t> ids;
  for (auto& [id, c] : connections_) {
    if (!c->control && (!onlyHung || c->hung)) ids.push_back(id);
  }
  for (auto id : ids) close(id);
}

std::size_t Server::productConnections() const {
  return static_cast<std::size_t>(std::count_if(connections_.begin(), connections_.end(),
                                                [](const auto& entry) { return !entry.second->control; }));
}

void Server::checkWaiters() {
  if (waiters_.empty()) return;
  auto now = SteadyClock::now();
  std::size_t open = productConnections();
  auto pending = std::move(waiters_);
  waiters_.clear();
  for (const auto& w : pending) {
    auto found = connections_.find(w.controlConnection);
    if (found == connections_.end()) continue;
    bool met = w.forRequests ? requestsTaken_ >= w.count : open <= w.count;
    std::string have = w.forRequests ? std::to_string(requestsTaken_) + " requests taken"
                                     : std::to_string(open) + " connections open";
    if (met) {
      queue(*found->second, "ok " + (w.forRequests ? std::to_string(requestsTaken_) : std::to_string(open)) + "\n");
    } else if (now >= w.deadline) {
      queue(*found->second, "error still " + have + "\n");
    } else {
      waiters_.push_back(w);
    }
  }
}

int Server::nextTimeoutMs() const {
  std::optional<SteadyClock::time_point> next;
  for (auto id : timed_) {
    auto found = connections_.find(id);
    if (found == connections_.end() || !found->second->due) continue;
    if (!next || *found->second->due < *next) next = *found->second->due;
  }
  for (const auto& w : waiters_) {
    if (!next || w.deadline < *next) next = w.deadline;
  }
  if (!next) return -1;
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - SteadyClock::now()).count();
  return static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
}

void Server::serviceTimers() {
  auto now = SteadyClock::now();
  std::vector<std::uint64_t> ready;
  for (auto id : timed_) {
    auto found = connections_.find(id);
    if (found != connections_.end() && found->second->due && *found->second->due <= now) ready.push_back(id);
  }
  for (auto id : ready) {
    auto found = connections_.find(id);
    if (found != connections_.end()) flush(*found->second);
  }
}

}  // namespace harness
