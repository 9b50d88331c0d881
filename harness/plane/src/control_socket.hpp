#pragma once
// The control channel of the test control plane: a Unix socket (owner only)
// that takes one command line and gives one reply line, for any number of
// connections at once, so a test may wait on one while driving another.

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace plane {

class ControlSocket {
 public:
  using Answer = std::function<std::string(std::string_view line)>;

  // `answered` runs after each reply has been written (so a "stop" is
  // acknowledged before the server goes).
  ControlSocket(Answer answer, std::function<void()> answered)
      : answer_(std::move(answer)), answered_(std::move(answered)) {}
  ~ControlSocket();
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;

  // Binds and listens at `path`, then serves on a thread of its own.
  std::expected<void, std::string> start(const std::filesystem::path& path);
  // Ends every connection and waits for their threads.
  void stop();

 private:
  void acceptLoop();
  void serve(int fd);

  Answer answer_;
  std::function<void()> answered_;
  std::filesystem::path path_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> servers_;
  bool stopped_ = false;
};

}  // namespace plane
