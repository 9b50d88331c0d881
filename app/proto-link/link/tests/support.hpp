#pragma once
// Test doubles for the link's and the model's seams: a manual executor, the
// stepped timeline's start, a scripted daemon on a temporary socket, and a
// Wi-Fi platform with settable answers.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "link/link.hpp"
#include "seams/seams.hpp"
#include "seams/timeline.hpp"
#include "link/wifi.hpp"

namespace linktest {

struct QueueState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<seams::Job> jobs;
  std::size_t handed = 0;
};

// Jobs handed over from any thread, run on the test's thread on demand.
class ManualQueue {
 public:
  seams::Executor executor();
  // Runs queued jobs, waiting for more to arrive, until `done` holds. Fails
  // the test after `limit` (a guard against a hung exchange, not a timer of
  // the code under test).
  bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10));
  // Runs what is queued now and returns how many ran.
  std::size_t drain();
  // How many jobs were handed over so far: each is a wakeup of the main
  // thread in the app.
  std::size_t handed() const;

 private:
  std::shared_ptr<QueueState> state_ = std::make_shared<QueueState>();
};

// Where the wall clock of the tests' stepped timelines starts: 1'700'000'000 s
// past the Unix epoch, counted from 2001-01-01 as the timeline takes it.
inline constexpr double wallStart = 1'700'000'000.0 - 978'307'200.0;

// A temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A scripted daemon: listens on a Unix socket, reads request lines, logs
// them, and answers as the script says.
class FakeDaemon {
 public:
  struct Answer {
    std::string bytes;   // sent as they are (include the line feed)
    bool close = false;  // then close this connection
    static Answer line(std::string json) { return {json + "\n", false}; }
    static Answer silence() { return {}; }
    static Answer hangUp() { return {"", true}; }
  };
  struct Logged {
    int connection;
    nlohmann::json request;
    std::string command() const { return request.value("command", ""); }
  };
  using Script = std::function<Answer(const nlohmann::json& request, int connection)>;

  explicit FakeDaemon(std::string path);
  ~FakeDaemon();

  // Replaces the script. The default answers status with `status()` and
  // every other request with ok.
  void script(Script script);
  // Tunnels of the default status reply, as JSON objects.
  void tunnels(std::vector<nlohmann::json> tunnels);
  std::string status() const;

  std::vector<Logged> log() const;
  std::vector<std::string> commands() const;
  // Waits until the log satisfies `holds`, checked on every request taken
  // and again once it has been answered; false after `limit` (a guard
  // against a client that never comes).
  bool await(const std::function<bool(const std::vector<Logged>&)>& holds,
             std::chrono::seconds limit = std::chrono::seconds(10)) const;
  void clearLog();
  int connections() const;
  // Closes every open connection, as a restarting daemon would.
  void dropConnections();

 private:
  void serve();

  std::string path_;
  int listener_ = -1;
  int wake_ = -1;
  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  Script script_;
  std::vector<nlohmann::json> tunnels_;
  std::vector<Logged> log_;
  int accepted_ = 0;
  bool drop_ = false;
  std::thread thread_;
};

// The receive and send time-outs, in seconds (0 for none), of this process's
// connection to the Unix socket at `path`; nullopt when none is open.
struct Timeouts {
  double receive = 0;
  double send = 0;
  bool operator==(const Timeouts&) const = default;
};
std::optional<Timeouts> clientTimeouts(const std::string& path);

// Links made by a test, their complaints collected, and a way to wait for
// one exchange.
class LinkFixture : public ::testing::Test {
 protected:
  // A link to `where`, complaining into `complaints`, its ordinary
  // exchanges bounded by `bound`.
  std::unique_ptr<Link> linkTo(const std::string& where, seams::Seconds bound = seams::Seconds(Link::answerBound));
  // Runs one exchange and waits for its outcome.
  Link::Outcome ask(Link& link, Proto::Request request);
  // Runs the link's last exchange and waits for its outcome.
  Link::Outcome askLast(Link& link, Proto::Request request, seams::Seconds within);
  void assertSsid(Link& link, std::optional<std::string> ssid);
  std::vector<std::string> said();

  ManualQueue queue;
  std::mutex complaintsMutex;
  std::vector<std::string> complaints;
};

// Whether the link brought a reply of that kind.
bool isKind(const Link::Outcome& outcome, std::string_view wire);

// A tunnel object of a status reply.
nlohmann::json tunnel(const std::string& name, bool desiredUp, bool actuallyUp, const std::string& reason = "auto",
                      std::optional<std::uint64_t> handshakeAge = std::uint64_t{3}, const std::string& label = "");

// A Wi-Fi platform whose answers the test sets, counting its calls. The
// interface's name is asked for on the reader's worker, so it is set and
// counted under a lock, and a reading can be held at the gate until the
// test opens it.
class FakeWiFi final : public WiFi::Platform {
 public:
  struct Shared {
    void setSsid(std::optional<std::string> name);
    int ssidReads() const;
    int profileReads() const;
    // Readings that start from now on wait until `open`.
    void close();
    void open();
    // Waits until a reading waits at the closed gate.
    bool awaitWaiting(std::chrono::seconds limit = std::chrono::seconds(10)) const;

    std::optional<std::vector<std::optional<std::string>>> profiles;
    std::function<void()> changed;
    // What watchPath answers: whether changes will be told.
    bool watches = true;

   private:
    friend class FakeWiFi;
    mutable std::mutex mutex;
    mutable std::condition_variable moved;
    std::optional<std::string> ssid;
    int reads = 0;
    int profileReads_ = 0;
    bool closed = false;
    int waiting = 0;
  };
  explicit FakeWiFi(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::optional<std::string> interfaceSsid() override;
  std::optional<std::vector<std::optional<std::string>>> networkProfiles() override;
  bool watchPath(std::function<void()> changed) override {
    shared_->changed = std::move(changed);
    return shared_->watches;
  }

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace linktest
