/*
 * Test doubles for the link and Wi-Fi tests. ManualQueue collects jobs from any thread into shared
 * state, and runUntil or drain runs them on the test's thread. FakeDaemon serves a Unix socket on
 * its own thread. Each request line is logged under mutex_ and answered by the current script,
 * which runs outside the lock. Waiters on the log are woken through logged_. LinkFixture sends a
 * link's callbacks through the queue and collects its complaints. FakeWiFi's Shared state can hold
 * each interfaceSsid reading at a gate until the test opens it.
 */
#include "support.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace linktest {

seams::Executor ManualQueue::executor() {
  // The lambda captures the shared state by shared_ptr, so jobs handed over after the ManualQueue
  // is destroyed still land somewhere instead of on freed memory.
  return [state = state_](seams::Job job) {
    {
      std::lock_guard lock(state->mutex);
      state->jobs.push_back(std::move(job));
      // The count rises under the same lock as the push, so handed() never reports a job that is
      // not yet queued.
      ++state->handed;
    }
    state->ready.notify_all();
  };
}

bool ManualQueue::runUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    seams::Job job;
    {
      std::unique_lock lock(state_->mutex);
      // With a predicate, wait_until returns false only when the deadline passes with the deque
      // still empty. done() is checked again only after each job runs.
      if (!state_->ready.wait_until(lock, giveUp, [&] { return !state_->jobs.empty(); })) {
        ADD_FAILURE() << "nothing came back from the link";
        return false;
      }
      job = std::move(state_->jobs.front());
      state_->jobs.pop_front();
    }
    // The job runs after the lock is released, so it may hand over further jobs through the
    // executor without deadlocking.
    job();
  }
  return true;
}

std::size_t ManualQueue::handed() const {
  std::lock_guard lock(state_->mutex);
  return state_->handed;
}

// The loop checks the deque again after each job, so jobs queued by a running job also run in this
// call and are counted in the result.
std::size_t ManualQueue::drain() {
  std::size_t ran = 0;
  for (;;) {
    seams::Job job;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->jobs.empty()) return ran;
      job = std::move(state_->jobs.front());
      state_->jobs.pop_front();
    }
    job();
    ++ran;
  }
}

TempDir::TempDir() {
  // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/lnkXXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // This uses the error_code overload, so a failed removal is ignored rather than thrown from a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

FakeDaemon::FakeDaemon(std::string path) : path_(std::move(path)) {
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than sun_path keeps the value-initialised last byte as a terminator, so
  // a long path is cut short rather than left unterminated.
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  ::unlink(path_.c_str());
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
    throw std::runtime_error("fake daemon cannot listen at " + path_ + ": " + std::strerror(errno));
  }
  // The eventfd adds up every write until serve reads it. That sum is how serve tells a stop from
  // a drop request.
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  script_ = [this](const nlohmann::json& request, int) {
    if (request.value("command", "") == "status") return Answer::line(status());
    return Answer::line(R"({"result":"ok"})");
  };
  // The thread starts last, so listener_, wake_ and script_ are all set before serve reads them.
  thread_ = std::thread([this] { serve(); });
}

FakeDaemon::~FakeDaemon() {
  // serve stops when the count it reads is at least 1<<20. dropConnections writes 1, so in
  // practice only this write reaches the threshold.
  const std::uint64_t stop = 1u << 20;
  [[maybe_unused]] auto written = ::write(wake_, &stop, sizeof stop);
  // The join comes before the closes because serve polls listener_ and wake_ until it breaks out.
  thread_.join();
  ::close(listener_);
  ::close(wake_);
  ::unlink(path_.c_str());
}

void FakeDaemon::script(Script script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

void FakeDaemon::tunnels(std::vector<nlohmann::json> tunnels) {
  std::lock_guard lock(mutex_);
  tunnels_ = std::move(tunnels);
}

std::string FakeDaemon::status() const {
  nlohmann::json reply = {
      {"result", "status"}, {"updated_at", 1},   {"daemon_version", "1.0"},           {"network", nullptr},
      {"ssid", nullptr},    {"cpu_ms", nullptr}, {"tunnels", nlohmann::json::array()}};
  std::lock_guard lock(mutex_);
  for (const auto& t : tunnels_) reply["tunnels"].push_back(t);
  return reply.dump();
}

std::vector<FakeDaemon::Logged> FakeDaemon::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<std::string> FakeDaemon::commands() const {
  std::vector<std::string> out;
  for (const auto& entry : log()) out.push_back(entry.command());
  return out;
}

bool FakeDaemon::await(const std::function<bool(const std::vector<Logged>&)>& holds, std::chrono::seconds limit) const {
  std::unique_lock lock(mutex_);
  // The predicate is checked at once, so a log that already satisfies it returns true immediately.
  // It runs with mutex_ held, so it must not call members that lock mutex_.
  return logged_.wait_for(lock, limit, [&] { return holds(log_); });
}

void FakeDaemon::clearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

int FakeDaemon::connections() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

void FakeDaemon::dropConnections() {
  {
    std::lock_guard lock(mutex_);
    drop_ = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
  // Wait until the serving thread has closed them.
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      // drop_ turning false is the serving thread's sign that it has closed every client.
      if (!drop_) return;
    }
    std::this_thread::yield();
  }
}

void FakeDaemon::serve() {
  struct Client {
    int fd;
    int number;
    std::string buffer;
  };
  std::vector<Client> clients;
  for (;;) {
    // The list is rebuilt on each pass. Entry 0 is the listener and entry 1 the eventfd, and entry
    // i from 2 on is clients[i - 2].
    std::vector<pollfd> waits = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
    for (const auto& c : clients) waits.push_back({c.fd, POLLIN, 0});
    // A failed poll, for example one interrupted by a signal, is simply retried.
    if (::poll(waits.data(), waits.size(), -1) < 0) continue;
    // A wake ends the pass with continue, so client data reported by the same poll is read on the
    // next pass.
    if (waits[1].revents) {
      std::uint64_t count = 0;
      [[maybe_unused]] auto got = ::read(wake_, &count, sizeof count);
      if (count >= (1u << 20)) break;
      std::lock_guard lock(mutex_);
      if (drop_) {
        for (auto& c : clients) ::close(c.fd);
        clients.clear();
        drop_ = false;
      }
      continue;
    }
    if (waits[0].revents & POLLIN) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        std::lock_guard lock(mutex_);
        // Connections are numbered from 1 in accept order. Logged::connection and the script
        // receive this number. A client accepted here has no waits entry until the next pass.
        clients.push_back({fd, ++accepted_, {}});
      }
    }
    std::vector<int> closing;
    for (std::size_t i = 2; i < waits.size(); ++i) {
      if (!waits[i].revents) continue;
      Client& client = clients[i - 2];
      char buffer[65536];
      const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
      // Zero means the peer closed and negative means an error. Either way the fd is closed after
      // the loop, so the clients indices still match waits.
      if (n <= 0) {
        closing.push_back(client.fd);
        continue;
      }
      client.buffer.append(buffer, static_cast<std::size_t>(n));
      std::size_t end;
      // A chunk may hold several lines or part of one. For "a\nb", the line "a" is handled and "b"
      // waits in the buffer for more bytes.
      while ((end = client.buffer.find('\n')) != std::string::npos) {
        const std::string line = client.buffer.substr(0, end);
        client.buffer.erase(0, end + 1);
        // With exceptions off, a malformed line parses to a discarded value instead of throwing.
        // It is still logged and passed to the script.
        nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
        Script script;
        {
          std::lock_guard lock(mutex_);
          log_.push_back({client.number, request});
          // The script is copied under the lock, so a concurrent script() call cannot replace it
          // while it runs.
          script = script_;
        }
        logged_.notify_all();
        // Outside the lock: a script may wait for the test.
        const Answer answer = script(request, client.number);
        std::size_t sent = 0;
        while (sent < answer.bytes.size()) {
          // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE. A
          // failed send drops the rest of that answer.
          const ssize_t w = ::send(client.fd, answer.bytes.data() + sent, answer.bytes.size() - sent, MSG_NOSIGNAL);
          if (w <= 0) break;
          sent += static_cast<std::size_t>(w);
        }
        if (answer.close) {
          closing.push_back(client.fd);
          // Any lines still buffered for a closing client are not handled.
          break;
        }
      }
    }
    for (int fd : closing) {
      ::close(fd);
      std::erase_if(clients, [fd](const Client& c) { return c.fd == fd; });
    }
    // Again once the answers are out, for waiters on what the script did.
    logged_.notify_all();
  }
  // Clients still open when the stop arrives are closed here.
  for (auto& c : clients) ::close(c.fd);
}

std::unique_ptr<Link> LinkFixture::linkTo(const std::string& where, seams::Seconds bound) {
  return std::make_unique<Link>(
      queue.executor(), where,
      [this](std::string_view line) {
        std::lock_guard lock(complaintsMutex);
        complaints.emplace_back(line);
      },
      bound);
}

Link::Outcome LinkFixture::ask(Link& link, Proto::Request request) {
  std::optional<Link::Outcome> outcome;
  link.ask(std::move(request), [&](Link::Outcome o) { outcome = std::move(o); });
  queue.runUntil([&] { return outcome.has_value(); });
  // If runUntil timed out, it has already failed the test. The caller then gets an error outcome
  // instead of an empty optional.
  return outcome.value_or(std::unexpected(DaemonTrouble::silent("no outcome")));
}

Link::Outcome LinkFixture::askLast(Link& link, Proto::Request request, seams::Seconds within) {
  std::optional<Link::Outcome> outcome;
  link.askLast(std::move(request), within, [&](Link::Outcome o) { outcome = std::move(o); });
  queue.runUntil([&] { return outcome.has_value(); });
  return outcome.value_or(std::unexpected(DaemonTrouble::silent("no outcome")));
}

void LinkFixture::assertSsid(Link& link, std::optional<std::string> ssid) {
  bool done = false;
  // The callback sets done from a queued job that runUntil runs on this thread.
  link.assertSsid(std::move(ssid), [&] { done = true; });
  queue.runUntil([&] { return done; });
}

std::vector<std::string> LinkFixture::said() {
  std::lock_guard lock(complaintsMutex);
  return complaints;
}

bool isKind(const Link::Outcome& outcome, std::string_view wire) {
  // Any error outcome gives false; only replies are compared by wire name.
  return outcome.has_value() && outcome->wireName() == wire;
}

std::optional<Timeouts> clientTimeouts(const std::string& path) {
  // For example, tv_sec 2 and tv_usec 500000 give 2.5 seconds.
  const auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
  std::error_code ignored;
  // This walks this process's open descriptors. On an error the iterator starts at end and nullopt
  // is returned. Entries whose names are not numbers are skipped.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (...) {
      continue;
    }
    // The client end is the one whose peer has the path; an end accepted by
    // a listener has an unnamed peer.
    sockaddr_un peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX) continue;
    // A length no larger than the offset means the peer has no path bytes. The first descriptor
    // whose peer path matches is the one measured.
    if (length <= offsetof(sockaddr_un, sun_path) || std::string(peer.sun_path) != path) continue;
    timeval receive{}, send{};
    socklen_t size = sizeof receive;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receive, &size);
    size = sizeof send;
    ::getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send, &size);
    return Timeouts{seconds(receive), seconds(send)};
  }
  return std::nullopt;
}

nlohmann::json tunnel(const std::string& name, bool desiredUp, bool actuallyUp, const std::string& reason,
                      std::optional<std::uint64_t> handshakeAge, const std::string& label) {
  nlohmann::json t = {{"name", name},
                      {"desired_up", desiredUp},
                      {"actually_up", actuallyUp},
                      {"reason", reason},
                      {"rx_bytes", 0},
                      {"tx_bytes", 0},
                      {"label", label},
                      {"last_handshake_age_secs", nullptr}};
  if (handshakeAge) t["last_handshake_age_secs"] = *handshakeAge;
  return t;
}

void FakeWiFi::Shared::setSsid(std::optional<std::string> name) {
  std::lock_guard lock(mutex);
  ssid = std::move(name);
}

int FakeWiFi::Shared::ssidReads() const {
  std::lock_guard lock(mutex);
  return reads;
}

int FakeWiFi::Shared::profileReads() const {
  std::lock_guard lock(mutex);
  return profileReads_;
}

std::optional<std::vector<std::optional<std::string>>> FakeWiFi::networkProfiles() {
  std::lock_guard lock(shared_->mutex);
  // The count rises on every call, including those that answer nullopt.
  ++shared_->profileReads_;
  return shared_->profiles;
}

void FakeWiFi::Shared::close() {
  std::lock_guard lock(mutex);
  closed = true;
}

void FakeWiFi::Shared::open() {
  {
    std::lock_guard lock(mutex);
    closed = false;
  }
  // Only open notifies. A reading that starts after close() sees closed and waits, so close needs
  // no wakeup.
  moved.notify_all();
}

bool FakeWiFi::Shared::awaitWaiting(std::chrono::seconds limit) const {
  std::unique_lock lock(mutex);
  return moved.wait_for(lock, limit, [this] { return waiting > 0; });
}

std::optional<std::string> FakeWiFi::interfaceSsid() {
  std::unique_lock lock(shared_->mutex);
  ++shared_->reads;
  // waiting rises and is announced before the wait, so awaitWaiting can see a reading parked at
  // the gate.
  ++shared_->waiting;
  shared_->moved.notify_all();
  shared_->moved.wait(lock, [this] { return !shared_->closed; });
  --shared_->waiting;
  // The name returned is the one set when the gate opened, not when the reading began.
  return shared_->ssid;
}

}  // namespace linktest
