#pragma once
// A scripted daemon for the few replies the harness never gives on purpose
// (a reply of the wrong kind): listens on a socket in a temporary directory,
// takes one connection, answers each request line with the next scripted
// line and records what it was sent. After the last scripted reply (or at
// the first request when there is none) it closes the connection.
//
// The link's tests have a fake daemon of their own (linktest::FakeDaemon),
// which reads each request as JSON and answers it by a script across
// reconnections. This one stays apart because the tool's tests check bytes:
// replies written exactly as given (broken or not JSON at all), request
// lines recorded as sent, and one connection only, which is the tool's
// promise; and because sharing the other would link the app's link library
// into the tool's tests.

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clitest {

class FakeDaemon {
 public:
  explicit FakeDaemon(std::vector<std::string> replies);
  ~FakeDaemon();
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;

  std::string socketPath() const { return (dir_ / "control.sock").string(); }
  // The request lines received so far, without their line feeds.
  std::vector<std::string> requests();
  // Waits until the one connection is over (after the last scripted reply,
  // or when the client leaves); then requests() holds every line.
  void waitUntilDone();

 private:
  void serve();

  std::filesystem::path dir_;
  int listener_ = -1;
  std::vector<std::string> replies_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A fresh temporary directory, removed by the caller.
std::filesystem::path temporaryDirectory();

}  // namespace clitest
