#include "link/link.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <unistd.h>

#include "link/wire.hpp"
#include "proto/status_drift.hpp"
#include "proto/status_read.hpp"

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string systemText(int number) { return std::strerror(number); }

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

Link::Link(seams::Executor executor, std::string socketPath, ErrorSink sink, seams::Seconds bound)
    : socketPath_(std::move(socketPath)), executor_(std::move(executor)), sink_(std::move(sink)), bound_(bound) {}

Link::~Link() {
  loop_.underLock([this](WorkerLoop::Queue& queue) {
    queue.stop();
    // A daemon that never answers would otherwise hold the join until the
    // exchange's bound.
    if (socket_) socket_->shutdown();
  });
  loop_.join();
  closeConnection();
}

void Link::submit(std::function<void()> job) {
  loop_.underLock([&](WorkerLoop::Queue& queue) {
    if (!lastTaken_) queue.push(std::move(job));
  });
}

Link::Bound Link::ordinary() const {
  return {SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(bound_), false};
}

bool Link::abandoned() {
  return loop_.underLock([this](WorkerLoop::Queue& queue) { return queue.stopping() || cut_; });
}

void Link::hand(std::function<void()> completion) {
  // An exchange the link cut short itself reports to no one.
  if (!completion || abandoned()) return;
  executor_(std::move(completion));
}

void Link::handSettling(std::function<void()> completion) {
  if (!completion || abandoned()) {
    --*unsettled_;
    return;
  }
  executor_([unsettled = unsettled_, completion = std::move(completion)] {
    completion();
    --*unsettled;
  });
}

void Link::ask(Proto::Request request, std::function<void(Outcome)> done, Look look) {
  ++*unsettled_;
  submit([this, request = std::move(request), done = std::move(done), look = std::move(look),
          bound = ordinary()]() mutable {
    Outcome outcome = exchange(request, bound);
    if (outcome && look) look(*outcome, repeated_);
    if (!done) return handSettling({});
    handSettling([done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
  });
}

void Link::askLast(Proto::Request request, seams::Seconds within, std::function<void(Outcome)> done) {
  const Bound bound{SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(within), true};
  loop_.underLock([&](WorkerLoop::Queue& queue) {
    if (queue.stopping() || lastTaken_) return;
    lastTaken_ = true;
    queue.clear();
    queue.push([this, request = std::move(request), done = std::move(done), bound]() mutable {
      loop_.underLock([this](WorkerLoop::Queue&) { cut_ = false; });
      Outcome outcome = exchange(request, bound);
      if (done) hand([done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
    });
    // The exchange in progress may be one the daemon will never answer;
    // waiting for it would spend the whole bound before this one starts.
    if (busy_) {
      cut_ = true;
      if (socket_) socket_->shutdown();
    }
  });
}

void Link::assertSsid(std::optional<std::string> ssid, std::function<void()> done) {
  ++*unsettled_;
  submit([this, ssid = std::move(ssid), done = std::move(done), bound = ordinary()]() mutable {
    if (ssid != ssid_) {
      ssid_ = ssid;
      (void)exchange(wire::setSsid(std::move(ssid)), bound);
    }
    handSettling(std::move(done));
  });
}

void Link::recycle(std::vector<Proto::TunnelState> spent) {
  // Under the lock only the lists change hands; whatever list was there is
  // freed after.
  loop_.underLock([&](WorkerLoop::Queue&) { std::swap(spent_, spent); });
}

void Link::closeConnection() {
  loop_.underLock([this](WorkerLoop::Queue&) {
    socket_.reset();
    owed_ = 0;
  });
}

namespace {
DaemonTrouble outOfTime(bool last) {
  // The quit's bound is a socket deadline and fails with the system's words;
  // an ordinary exchange says what the user can make of it.
  return last ? DaemonTrouble::silent(systemText(EAGAIN)) : DaemonTrouble::silent(Link::notAnswering);
}
}  // namespace

Link::Outcome Link::exchange(const Proto::Request& request, const Bound& bound) {
  // Only an exchange still under way is cut short for askLast; one that has
  // ended hands its outcome over as usual.
  const auto setBusy = [this](bool busy) { loop_.underLock([&](WorkerLoop::Queue&) { busy_ = busy; }); };
  setBusy(true);
  Outcome outcome = carryOut(request, bound);
  setBusy(false);
  // After a status that failed the model holds no report, so the next line
  // is read whole whatever it shares with the last one.
  if (!outcome && std::holds_alternative<Proto::Requests::Status>(static_cast<const Proto::Request::variant&>(request)))
    loop_.underLock([this](WorkerLoop::Queue&) { lastStatus_.reset(); });
  return outcome;
}

Link::Outcome Link::carryOut(const Proto::Request& request, const Bound& bound) {
  if (SteadyClock::now() >= bound.until) {
    // It waited its whole bound in the queue: the connection is not to blame.
    DaemonTrouble trouble = outOfTime(bound.last);
    if (!abandoned()) complain(trouble);
    return std::unexpected(std::move(trouble));
  }
  bool retried = false;
  for (;;) {
    const bool wasOpen = socket_.has_value();
    if (!wasOpen) {
      if (auto opened = connect(bound); !opened) return std::unexpected(opened.error());
    }
    Outcome reply = send(request, bound);
    if (reply) {
      complained_ = false;
      said_.reset();
      return reply;
    }
    closeConnection();
    // A connection the link cut itself is not opened again, nor complained of.
    if (abandoned()) return reply;
    if (wasOpen && !retried && SteadyClock::now() < bound.until) {
      // The connection was opened by an earlier exchange: the daemon may
      // have restarted since, so one fresh connection gets one more try.
      retried = true;
      continue;
    }
    complain(reply.error());
    return reply;
  }
}

DaemonTrouble Link::trouble(const LineSocket::Failure& failure, const Bound& bound) const {
  using Kind = LineSocket::Failure::Kind;
  switch (failure.kind) {
    case Kind::pathTooLong: return DaemonTrouble::silent(socketPath_ + " is too long for a socket path");
    case Kind::timedOut: return outOfTime(bound.last);
    case Kind::wroteNothing: return DaemonTrouble::silent(systemText(EIO));
    case Kind::closed: return DaemonTrouble::silent("the daemon closed the connection");
    case Kind::tooLong:
      return DaemonTrouble::silent("the daemon's answer could not be read: the reply line is longer than " +
                                   std::to_string(maxReplyBytes) + " bytes");
    case Kind::system:
    case Kind::noSocket: break;
  }
  return DaemonTrouble::silent(systemText(failure.number));
}

std::expected<void, DaemonTrouble> Link::connect(const Bound& bound) {
  auto opened = LineSocket::connect(socketPath_, bound.until);
  if (!opened) {
    using Kind = LineSocket::Failure::Kind;
    const LineSocket::Failure& failure = opened.error();
    const int number = failure.number;
    // Without a socket, or with a path no socket address holds, nothing was
    // tried: no complaint.
    if (failure.kind == Kind::noSocket || failure.kind == Kind::pathTooLong)
      return std::unexpected(trouble(failure, bound));
    DaemonTrouble refusal = failure.kind != Kind::system                 ? trouble(failure, bound)
                            : number == EPERM || number == EACCES        ? DaemonTrouble::notPermitted()
                            : number == ENOENT || number == ECONNREFUSED ? DaemonTrouble::notRunning()
                                                                         : trouble(failure, bound);
    if (!abandoned()) complain(refusal);
    return std::unexpected(std::move(refusal));
  }

  // Checked under the lock taken to cut the connection, so a connection
  // opened while the link is being destroyed or cut short is either seen
  // and cut there, or never used.
  const bool kept = loop_.underLock([&](WorkerLoop::Queue& queue) {
    if (queue.stopping() || cut_) return false;
    socket_ = std::move(*opened);
    return true;
  });
  if (!kept) return std::unexpected(DaemonTrouble::silent(systemText(ECANCELED)));
  owed_ = 0;
  complained_ = false;

  // The daemon forgets the Wi-Fi name with the old connection, and must
  // learn again that the app is present. Answers are not examined; the
  // request that follows decides whether the connection is good.
  std::vector<Proto::Request> preamble;
  if (ssid_) preamble.push_back(wire::setSsid(ssid_));
  preamble.push_back(wire::standDown(false));
  for (const auto& line : preamble) {
    if (bound.last) {
      // Waiting for each reply could spend the whole bound before the
      // request itself is written; the request's read takes them up.
      if (writeLine(line, bound)) ++owed_;
      continue;
    }
    if (auto answered = send(line, bound); !answered && answered.error() == outOfTime(false)) {
      // A reply may still come, and would be taken for the next request's.
      closeConnection();
      if (!abandoned()) complain(answered.error());
      return std::unexpected(answered.error());
    }
  }
  return {};
}

std::expected<void, DaemonTrouble> Link::writeLine(const Proto::Request& request, const Bound& bound) {
  // The poll's line is the same every second: encoded once.
  static const auto statusLine = wire::encode(Proto::Requests::Status{});
  const bool poll = std::holds_alternative<Proto::Requests::Status>(
      static_cast<const Proto::Request::variant&>(request));
  auto encoded = poll ? statusLine : wire::encode(request);
  if (!encoded) return std::unexpected(DaemonTrouble::silent("could not encode " + encoded.error()));
  if (auto written = socket_->writeLine(std::move(*encoded), bound.until); !written)
    return std::unexpected(trouble(written.error(), bound));
  return {};
}

std::expected<std::string, DaemonTrouble> Link::readLine(const Bound& bound) {
  // With room past the line for the reader's padding, so a status is read
  // where it lies.
  auto line = socket_->readLine(maxReplyBytes, bound.until, Proto::readPadding);
  if (!line) return std::unexpected(trouble(line.error(), bound));
  // A line the daemon never ended is as good as none.
  if (!line->ended) return std::unexpected(trouble({LineSocket::Failure::Kind::closed, 0}, bound));
  return std::move(line->text);
}

Link::Outcome Link::send(const Proto::Request& request, const Bound& bound) {
  if (!socket_) return std::unexpected(DaemonTrouble::notRunning());
  if (auto written = writeLine(request, bound); !written) return std::unexpected(written.error());
  // Replies to preamble lines written without waiting come first, in order.
  for (; owed_ > 0; --owed_) {
    if (auto skipped = readLine(bound); !skipped) return std::unexpected(skipped.error());
  }
  repeated_ = false;
  auto reply = readLine(bound);
  if (!reply) return std::unexpected(reply.error());
  const bool asked = std::holds_alternative<Proto::Requests::Status>(
      static_cast<const Proto::Request::variant&>(request));
  if (asked) {
    if (auto kept = keep(*reply)) return std::move(*kept);
  }
  std::vector<Proto::TunnelState> reuse;
  if (asked) reuse = loop_.underLock([this](WorkerLoop::Queue&) { return std::exchange(spent_, {}); });
  auto decoded = wire::decode(*reply, tunnelsNear_, std::move(reuse));
  const auto* status = decoded ? std::get_if<Proto::Responses::Status>(
                                     &static_cast<const Proto::Response::variant&>(*decoded))
                               : nullptr;
  // A status line is kept to compare the next with, and the one kept
  // before goes back; the next reply, as long as this one, goes there.
  if (status) {
    lastUpdatedAt_ = status->state.updatedAt;
    swapLast(*reply);
  }
  socket_->recycle(std::move(*reply));
  if (!decoded)
    return std::unexpected(DaemonTrouble::silent("the daemon's answer could not be read: " + decoded.error()));
  // And the next status most likely lists as many tunnels.
  if (status) tunnelsNear_ = status->state.tunnels.size();
  return std::move(*decoded);
}

std::optional<Proto::Response> Link::keep(std::string& line) {
  if (!lastStatus_) return std::nullopt;
  // A daemon whose report has not changed sends the same line again, and
  // one whose report moved only in its live figures sends the same line
  // but for their digits: while nothing shows those, that report is the
  // one the model holds too. Told so, it need not be read at all.
  std::optional<std::uint64_t> at;
  if (*lastStatus_ == line) at = lastUpdatedAt_;
  else if (!figures_.load(std::memory_order_relaxed)) at = Proto::figuresMovedOnly(*lastStatus_, line);
  if (!at) return std::nullopt;
  lastUpdatedAt_ = *at;
  swapLast(line);
  socket_->recycle(std::move(line));
  repeated_ = true;
  // Only the report's time: the rest is the model's already.
  Proto::Responses::Status status;
  status.state.updatedAt = *at;
  return Proto::Response(std::move(status));
}

void Link::swapLast(std::string& line) {
  loop_.underLock([&](WorkerLoop::Queue&) {
    if (!lastStatus_) lastStatus_.emplace();
    std::swap(line, *lastStatus_);
  });
}

void Link::wantFigures(bool wanted) { figures_.store(wanted, std::memory_order_relaxed); }

std::optional<Proto::State> Link::latestStatus() {
  std::string line = loop_.underLock([this](WorkerLoop::Queue&) { return lastStatus_.value_or(std::string()); });
  if (line.empty()) return std::nullopt;
  auto decoded = wire::decode(line, 0, {});
  auto* status = decoded ? std::get_if<Proto::Responses::Status>(&static_cast<Proto::Response::variant&>(*decoded))
                         : nullptr;
  if (!status) return std::nullopt;
  return std::move(status->state);
}

void Link::complain(const DaemonTrouble& trouble) {
  if (complained_) return;
  complained_ = true;
  std::string words = trouble.isNotRunning()     ? "nothing is listening at " + socketPath_
                      : trouble.isNotPermitted() ? socketPath_ + " refused this account"
                                                 : trouble.words();
  if (words == said_) return;
  sink_("bramblecot (port): " + words + "\n");
  said_ = std::move(words);
}
