#pragma once
// A hostile stand-in for the control plane: over the same TLS identity, it
// answers every request with "HTTP/1.1 200 OK" and then header lines that
// never end, so a client that gathers a header without bound fills its
// memory. cpp-httplib writes a whole header before any body, so this
// speaks TLS on its own (OpenSSL) rather than through it.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct ssl_ctx_st SSL_CTX;

namespace plane {

enum class HeadFault {
  endless,  // as fast as the client reads
  drip,     // one byte each `headDripPace`: never silent long enough to time out
};
// "endless" or "drip"; none for another word.
std::optional<HeadFault> headFaultNamed(std::string_view word);

inline constexpr std::chrono::milliseconds headDripPace{100};

class HostileHead {
 public:
  // `tls`: the folder that --make-ca wrote. `log` gets each request's entry
  // (as the plane logs it, with status 200) once its head has come.
  HostileHead(const std::filesystem::path& tls, HeadFault fault, std::function<void(const nlohmann::json&)> log);
  ~HostileHead();
  HostileHead(const HostileHead&) = delete;
  HostileHead& operator=(const HostileHead&) = delete;

  // Listens on 127.0.0.1 (port 0: any free one); the port, or why not.
  std::optional<int> listen(int port, std::string& why);
  // Serves until stop(), each connection on a thread of its own.
  void serve();
  // From any thread: ends the listener and every connection.
  void stop();

 private:
  void connection(int fd);
  bool stopping() const { return stopping_.load(); }

  HeadFault fault_;
  std::function<void(const nlohmann::json&)> log_;
  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<int> open_;  // connections still served
  std::vector<std::thread> threads_;
};

}  // namespace plane
