/*
 * Implements the scripted single-connection daemon. The constructor binds and listens on a Unix
 * socket inside a fresh temporary directory, then starts serve() on its own thread. serve()
 * accepts one client, splits what it reads into lines, records each line under the mutex and
 * writes back the next scripted reply. The destructor shuts the listener down so that a serve()
 * still waiting in accept gives up, then joins the thread and removes the directory.
 */
#include "fake_daemon.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace clitest {

std::filesystem::path temporaryDirectory() {
  // mkdtemp rewrites the trailing XXXXXX in place, so after the call the pattern holds the path of
  // the directory it created.
  std::string pattern = (std::filesystem::temp_directory_path() / "bramblecot-cli-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

FakeDaemon::FakeDaemon(std::vector<std::string> replies) : dir_(temporaryDirectory()), replies_(std::move(replies)) {
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = socketPath();
  // The copy stops one byte short of sun_path, so the zero-initialised last byte always ends the
  // path.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0)
    throw std::runtime_error("fake daemon cannot listen");
  // The thread starts only after listen succeeds, so a client may connect as soon as the
  // constructor returns; the connection waits in the backlog until accept runs.
  thread_ = std::thread([this] { serve(); });
}

FakeDaemon::~FakeDaemon() {
  // Shutting the listener down wakes a serve() that is still blocked in accept, which returns on
  // the failure; without this, the join below could wait forever when no client ever came.
  shutdown(listener_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  close(listener_);
  std::filesystem::remove_all(dir_);
}

void FakeDaemon::waitUntilDone() {
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> FakeDaemon::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeDaemon::serve() {
  // Only one connection is ever accepted; a second client is never answered.
  int fd = accept(listener_, nullptr, nullptr);
  if (fd < 0) return;
  std::string pending;
  std::size_t next = 0;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // Both end of stream and a read error end the session.
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t feed;
    while ((feed = pending.find('\n')) != std::string::npos) {
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(pending.substr(0, feed));
      }
      // The line and its feed are removed, so requests are stored without feeds. Several lines
      // that arrive in one read are answered one after another.
      pending.erase(0, feed + 1);
      // With an empty script, this closes the connection at the first request, after recording it.
      if (next == replies_.size()) {
        close(fd);
        return;
      }
      std::string reply = replies_[next++];
      // A client that stops reading part way (at a line cap) must not kill
      // the test with SIGPIPE.
      if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) break;
      // The connection closes right after the last reply instead of waiting for more requests.
      if (next == replies_.size()) {
        close(fd);
        return;
      }
    }
  }
  close(fd);
}

}  // namespace clitest
