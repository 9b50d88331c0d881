#pragma once
// The test control plane's behaviour, apart from HTTP and TLS: sign-in by
// challenge, the account routes, downloads, the faults a test can script
// through the control channel, and the request log. The HTTPS front end
// hands every request here and writes back the reply.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config_lines.hpp"
#include "fixture.hpp"

namespace plane {

struct Request {
  std::string method;
  std::string path;  // without the query
  std::optional<std::string> authorization;
  std::string body;
  std::optional<std::string> contentType;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  // Sent after `body` again and again until the client goes or the server
  // stops: an answer that never ends. `pace` between pieces.
  std::optional<std::string> endless = std::nullopt;
  std::chrono::milliseconds pace{0};
};

struct PlaneOptions {
  std::chrono::seconds challengeLife{60};
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  // Challenges and sessions: unguessable texts.
  std::function<std::string()> fresh;
  // Receives every log entry, in order.
  std::function<void(const nlohmann::json&)> log;
};

class Plane {
 public:
  explicit Plane(Fixture fixture, PlaneOptions options = {});

  // Answers one request. A request on a hung path waits until stop() and
  // is then answered 503. Every request is logged once: when its answer is
  // settled, or on arrival when it is hung.
  Reply handle(const Request& request);

  // One control line: the reply "ok[ …]" or "error …".
  std::string control(std::string_view line);

  // Ends every hung request and makes waits return; the front end stops
  // once stopAsked() holds.
  void stop();
  bool stopAsked() const;

 private:
  enum class FaultKind { status, hang, malformed, endless, drip, oversize, nested };
  // The manifest made from the image on each request, in place of the
  // fixture's manifest file, and how it is bent.
  struct Offer {
    std::string version;
    bool upperDigest = false;            // upper case, wrapped in white space
    std::optional<std::string> lacking;  // a key left out
    std::optional<std::string> bytes;    // raw JSON text for "bytes"
  };
  enum class ImageFault { size, shorter, digest };
  struct Fault {
    FaultKind kind;
    int status = 0;  // status: the code; nested: the depth
    std::uint64_t left = 1;
  };
  using Lock = std::unique_lock<std::mutex>;

  Reply route(const Request& request);
  Reply challenge();
  Reply answer(const Request& request);
  Reply tunnels(const std::string& account);
  Reply issue(const std::string& account, const Request& request);
  Reply download(const std::optional<std::filesystem::path>& file, std::string contentType);
  // The account of the Bearer session, or none.
  std::optional<std::string> sessionAccount(const std::optional<std::string>& authorization) const;
  std::optional<Fault> takeFault(const std::string& path);
  void logged(const Request& request, std::optional<int> status);
  std::string addFault(const std::vector<std::string>& words, FaultKind kind);
  std::string offerCommand(const std::vector<std::string>& words);
  Reply offered();
  Reply image();

  Fixture fixture_;
  PlaneOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::chrono::steady_clock::time_point> challenges_;
  std::map<std::string, std::string> sessions_;  // session → account
  std::map<std::string, std::deque<Fault>> faults_;
  std::optional<std::string> answerAs_;
  std::optional<std::string> issuedId_;
  std::optional<Offer> offer_;
  std::deque<std::pair<ImageFault, std::uint64_t>> imageFaults_;
  ConfigDamage damage_ = ConfigDamage::none;
  std::size_t requests_ = 0;
  bool stopping_ = false;
};

}  // namespace plane
