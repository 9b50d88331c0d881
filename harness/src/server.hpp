#pragma once
// The harness daemon's sockets: the product's control socket, which speaks
// the JSON-lines protocol to the tool and the app, and the harness's own
// control channel for tests. One thread, one epoll loop: requests are carried
// out one at a time in arrival order, so the simulated world needs no locks,
// and a client that holds its connection open blocks nobody.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <deque>
#include <vector>

#include "faults.hpp"
#include "request_log.hpp"

namespace harness {

// Longest request line taken; a longer one is answered with `error` and its
// bytes are skipped up to its line feed.
inline constexpr std::size_t maxLineBytes = 16u * 1024u * 1024u;

struct ServerPaths {
  std::filesystem::path socket;
  std::filesystem::path control;
};

// What the sockets hand on to the simulated world.
struct ServerHandlers {
  // The reply line (without line feed) to one request line of a connection.
  std::function<std::string(std::uint64_t connection, std::string_view line)> answer;
  // A product connection has gone.
  std::function<void(std::uint64_t connection)> closed;
  // A control line the server does not take itself; gives the reply line.
  std::function<std::string(std::string_view line)> control;
  // Simulated time, for the request log.
  std::function<std::uint64_t()> now;
};

class Server {
 public:
  Server(ServerPaths paths, ServerHandlers handlers, RequestLog* log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds both sockets (the product's with mode 0660), after removing a stale
  // socket file. Refuses a path that holds something else or that a live
  // daemon answers on.
  std::expected<void, std::string> listen();

  // Serves until SIGTERM or SIGINT, or a `stop` on the control channel.
  // Removes both socket files before it returns.
  void run();

 private:
  struct Chunk {
    std::string bytes;
    std::chrono::milliseconds delayBefore{0};
    bool closeAfter = false;
  };
  struct Connection {
    int fd = -1;
    std::uint64_t id = 0;
    bool control = false;
    std::string in;
    std::size_t inStart = 0;
    std::size_t scanned = 0;  // bytes after inStart known to hold no line feed
    bool discarding = false;  // skipping the rest of an over-long line
    bool peerDone = false;    // the client has shut down its writing side
    bool hung = false;
    bool endless = false;  // its reply line goes on for as long as the client reads
    std::deque<Chunk> out;
    std::size_t outPos = 0;
    std::optional<std::chrono::steady_clock::time_point> due;
    bool wantOut = false;
    bool reading = true;
    bool processing = false;
  };
  // A control command that answers once something has happened: at most
  // `count` product connections open, or at least `count` requests taken.
  struct Waiter {
    std::uint64_t controlConnection;
    bool forRequests;
    std::size_t count;
    std::chrono::steady_clock::time_point deadline;
  };

  void accept(int listener, bool control);
  void readFrom(Connection& c);
  // Takes the lines that are complete; then closes a connection whose client
  // has finished and been answered, or waits for what it sends next.
  void takeLines(Connection& c);
  void processInput(Connection& c);
  void handleRequest(Connection& c, std::string_view line);
  // `taken`: the bytes of the line that had come when it was refused.
  void handleOversize(Connection& c, std::size_t taken);
  void handleControl(Connection& c, std::string_view line);
  void queue(Connection& c, std::string bytes, std::chrono::milliseconds delay = {}, bool closeAfter = false);
  void flush(Connection& c);
  void updateInterest(Connection& c);
  void close(std::uint64_t id);
  void closeProductConnections(bool onlyHung);
  std::size_t productConnections() const;
  void checkWaiters();
  int nextTimeoutMs() const;
  void serviceTimers();

  ServerPaths paths_;
  ServerHandlers handlers_;
  RequestLog* log_;
  int epoll_ = -1;
  int listener_ = -1;
  int controlListener_ = -1;
  int signals_ = -1;
  int spareFd_ = -1;
  bool stopping_ = false;
  std::uint64_t nextId_ = 1;
  std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
  std::map<int, std::uint64_t> byFd_;
  std::set<std::uint64_t> timed_;
  std::vector<Waiter> waiters_;
  FaultPlan faults_;
  std::size_t requestsTaken_ = 0;
};

}  // namespace harness
