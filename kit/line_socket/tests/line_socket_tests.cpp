#include "line_socket/line_socket.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using SocketFailure = LineSocket::Failure;
using Kind = SocketFailure::Kind;
using SteadyClock = std::chrono::steady_clock;

// A listening socket in a temporary directory; the test accepts and speaks
// for the far side itself.
class Peer {
 public:
  Peer() {
    char name[] = "/tmp/line-socket-XXXXXX";
    dir_ = ::mkdtemp(name);
    path_ = dir_ + "/s";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, path_.size());
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
  }
  ~Peer() {
    if (far_ >= 0) ::close(far_);
    ::close(listener_);
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }

  LineSocket connect() {
    auto near = LineSocket::connect(path_);
    EXPECT_TRUE(near.has_value());
    far_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return std::move(*near);
  }
  void say(std::string_view bytes) {
    EXPECT_EQ(::send(far_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  void hangUp() {
    ::close(far_);
    far_ = -1;
  }
  std::string hearAll() {
    std::string heard;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(far_, buffer, sizeof buffer, 0)) > 0;) heard.append(buffer, std::size_t(n));
    return heard;
  }

 private:
  std::string dir_, path_;
  int listener_ = -1;
  int far_ = -1;
};

LineSocket::Deadline past() { return SteadyClock::now() - std::chrono::seconds(1); }
// Far enough never to be reached: it turns a read that would block for
// good into a failure of the test instead of a hang.
LineSocket::Deadline guard() { return SteadyClock::now() + std::chrono::seconds(30); }

TEST(LineSocket, ConnectRefusesWhatNamesNoSocket) {
  Peer peer;
  const std::string dir = peer.path().substr(0, peer.path().rfind('/'));
  const std::string fits = dir + "/" + std::string(LineSocket::pathLimit - 1 - dir.size() - 1, 'x');
  const std::string overlong = fits + "x";
  struct Case {
    std::string path;
    SocketFailure failure;
  };
  const Case cases[] = {
      {"", {Kind::system, ENOENT}},       {dir + "/absent", {Kind::system, ENOENT}},
      {fits, {Kind::system, ENOENT}},  // the longest path taken reaches the system
      {overlong, {Kind::pathTooLong, 0}}, {peer.path(), {Kind::timedOut, 0}},  // no time left to wait for it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const bool late = c.failure.kind == Kind::timedOut;
    auto opened = LineSocket::connect(c.path, late ? past() : LineSocket::Deadline{});
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), c.failure);
  }
}

TEST(LineSocket, LinesComeWholeHoweverTheBytesArrive) {
  Peer peer;
  auto near = peer.connect();
  peer.say("one\ntw");
  peer.say("o\n\nthree");
  peer.hangUp();
  const std::pair<std::string, bool> expected[] = {{"one", true}, {"two", true}, {"", true}, {"three", false}};
  for (const auto& [text, ended] : expected) {
    auto line = near.readLine(100, guard());
    ASSERT_TRUE(line.has_value()) << text;
    EXPECT_EQ(line->text, text);
    EXPECT_EQ(line->ended, ended);
  }
  EXPECT_EQ(near.readLine(100, guard()).error(), (SocketFailure{Kind::closed, 0}));
}

TEST(LineSocket, ALineOfManyChunksComesWholeWithTheSlackAsked) {
  // Several reads' worth, then the start of the next line in the same write;
  // and a line long enough to reach the room asked for in large pages.
  for (const std::size_t length : {3 * LineSocket::chunkBytes + 123, (std::size_t{5} << 20) + 7}) {
    SCOPED_TRACE(length);
    std::string longLine(length, 'x');
    longLine[length / 2] = 'y';
    Peer peer;
    auto near = peer.connect();
    std::thread far([&] { peer.say(longLine + "\nnext\nla"); });
    for (const std::size_t slack : {std::size_t{65}, std::size_t{0}}) {
      auto line = near.readLine(longLine.size(), guard(), slack);
      ASSERT_TRUE(line.has_value());
      EXPECT_TRUE(line->ended);
      if (slack == 0) {
        EXPECT_EQ(line->text, "next");
        continue;
      }
      EXPECT_TRUE(line->text == longLine);
      EXPECT_GE(line->text.capacity(), line->text.size() + slack);
    }
    far.join();
    peer.hangUp();
    auto last = near.readLine(100, guard(), 65);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->text, "la");
    EXPECT_FALSE(last->ended);
  }
}

// A line handed back goes on to hold the next one, and what had already
// come after it is kept: the next line lands in memory already touched.
TEST(LineSocket, ALineHandedBackHoldsTheNextWithWhatFollowedIt) {
  const std::string longLine(3 * LineSocket::chunkBytes + 5, 'x');
  Peer peer;
  auto near = peer.connect();
  std::thread far([&] { peer.say(longLine + "\nne"); });
  auto first = near.readLine(longLine.size(), guard(), 64);
  far.join();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->text == longLine);
  const char* memory = first->text.data();
  near.recycle(std::move(first->text));
  peer.say("xt\n");
  auto next = near.readLine(longLine.size(), guard(), 64);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->text, "next");
  EXPECT_EQ(next->text.data(), memory);
}

TEST(LineSocket, ALineRunningPastTheCapFailsWithoutWaitingForItsEnd) {
  struct Case {
    std::string bytes;
    bool fits;
  };
  const Case cases[] = {
      {"abcd\n", true},
      {"abcde\n", false},
      {"abcdefgh", false},  // never ended, and the far side keeps the stream open
      {std::string(LineSocket::chunkBytes * 2, 'x'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    Peer peer;
    auto near = peer.connect();
    peer.say(c.bytes);
    auto line = near.readLine(4, guard());
    if (c.fits) {
      ASSERT_TRUE(line.has_value());
      EXPECT_EQ(line->text, "abcd");
    } else {
      EXPECT_EQ(line.error(), (SocketFailure{Kind::tooLong, 0}));
    }
  }
}

TEST(LineSocket, NoTimeLeftFailsAtOnce) {
  Peer peer;
  auto near = peer.connect();
  EXPECT_EQ(near.readLine(100, past()).error(), (SocketFailure{Kind::timedOut, 0}));
  EXPECT_EQ(near.writeLine("x", past()).error(), (SocketFailure{Kind::timedOut, 0}));
}

TEST(LineSocket, ALongLineIsWrittenWhole) {
  Peer peer;
  auto near = peer.connect();
  const std::string line(1 << 20, 'y');  // far past the socket's buffer
  std::thread writer([&] {
    EXPECT_TRUE(near.writeLine(line, guard()).has_value());
    near.shutdown();
  });
  const std::string heard = peer.hearAll();
  writer.join();
  EXPECT_EQ(heard, line + "\n");
}

TEST(LineSocket, WritingToAPeerThatHasGoneFailsWithoutASignal) {
  std::signal(SIGPIPE, SIG_DFL);
  Peer peer;
  auto near = peer.connect();
  peer.hangUp();
  std::expected<void, SocketFailure> written;
  // The first write may still land in the buffer; a later one meets the
  // closed end.
  for (int i = 0; i < 4 && written; ++i) written = near.writeLine("hello");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), (SocketFailure{Kind::system, EPIPE}));
}

// Whether the thread `tid` of this process is blocked in a system call.
bool blockedInCall(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  in >> number;
  return in && number >= 0;
}

std::atomic<bool> interrupted = false;

TEST(LineSocket, AnInterruptedReadGoesOn) {
  // A handler without SA_RESTART, so the blocked read returns EINTR.
  struct sigaction action {};
  action.sa_handler = [](int) { interrupted = true; };
  sigemptyset(&action.sa_mask);
  struct sigaction before {};
  ::sigaction(SIGUSR1, &action, &before);

  Peer peer;
  auto near = peer.connect();
  std::atomic<pid_t> tid = 0;
  std::atomic<bool> done = false;
  std::expected<LineSocket::Line, SocketFailure> line;
  std::thread reader([&] {
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    line = near.readLine(100);
    done = true;
  });
  const auto until = [](const auto& holds) {
    const auto limit = SteadyClock::now() + std::chrono::seconds(10);
    while (!holds()) {
      if (SteadyClock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  interrupted = false;
  ASSERT_TRUE(until([&] { return tid != 0 && blockedInCall(tid); }));
  ::pthread_kill(reader.native_handle(), SIGUSR1);
  // After the handler ran, the read either gave up or is blocked once more.
  ASSERT_TRUE(until([&] { return interrupted && (done || blockedInCall(tid)); }));
  peer.say("after\n");
  reader.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  ASSERT_TRUE(line.has_value()) << int(line.error().kind) << " " << line.error().number;
  EXPECT_EQ(line->text, "after");
}

TEST(LineSocket, ShutdownCutsABlockedReadShort) {
  Peer peer;
  auto near = peer.connect();
  std::expected<LineSocket::Line, SocketFailure> line;
  std::thread reader([&] { line = near.readLine(100); });
  near.shutdown();
  reader.join();
  EXPECT_EQ(line.error(), (SocketFailure{Kind::closed, 0}));
}

TEST(LineSocket, AwaitCloseDropsWhatComesUntilTheEnd) {
  Peer peer;
  auto near = peer.connect();
  peer.say("first\nsecond, unended");
  ASSERT_TRUE(near.readLine(100).has_value());
  peer.say("more\n");
  peer.hangUp();
  EXPECT_EQ(near.awaitClose(), (SocketFailure{Kind::closed, 0}));
}

}  // namespace
