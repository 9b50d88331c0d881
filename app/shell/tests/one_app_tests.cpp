// Where the one app's hand-over socket lives, and which socket files a
// launch removes: only one left by a program that is gone, and, as it ends,
// its own.

#include "shell/one_app.hpp"
#include "visual/testing/test_application.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

TEST(OneAppFolder, OnlyAnAbsoluteRuntimeFolderIsTakenAndARelativeOneIsSaidOnce) {
  struct Case {
    QString given;
    QString folder;
    bool said;
  };
  const QString fallback = QStringLiteral("/tmp/runtime-ann");
  const Case cases[] = {
      {QStringLiteral("/run/user/1000"), QStringLiteral("/run/user/1000"), false},
      {QString(), fallback, false},
      {QStringLiteral("run"), fallback, true},
      {QStringLiteral("./run"), fallback, true},
      {QStringLiteral("~/run"), fallback, true},
      {QStringLiteral(" /run/user/1000"), fallback, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.toStdString());
    const OneApp::RuntimeFolder got = OneApp::runtimeFolder(c.given, QStringLiteral("ann"));
    EXPECT_EQ(got.folder, c.folder);
    EXPECT_EQ(got.said, c.said ? "bramblecot (port): XDG_RUNTIME_DIR (" + c.given.toStdString() +
                                     ") is not an absolute path, so it counts as unset and /tmp/runtime-ann is used "
                                     "instead\n"
                               : std::string());
  }
  // Outside text is shown terminal-safe.
  EXPECT_EQ(OneApp::runtimeFolder(QStringLiteral("r\x1b[2J"), QStringLiteral("ann")).said,
            "bramblecot (port): XDG_RUNTIME_DIR (r\\u{1b}[2J) is not an absolute path, so it counts as unset and "
            "/tmp/runtime-ann is used instead\n");
}

// A private runtime folder of the test's own as XDG_RUNTIME_DIR, and the
// lines the one app writes to standard error.
class OneAppSocket : public testing::Test {
 protected:
  static void SetUpTestSuite() { looptest::testApp(); }

  OneAppSocket() {
    char name[] = "/tmp/one-app-XXXXXX";
    if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp");
    folder = name;
    if (const char* was = std::getenv("XDG_RUNTIME_DIR")) saved = was;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  ~OneAppSocket() override {
    if (saved) ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(folder);
  }

  std::unique_ptr<OneApp> app() {
    return std::make_unique<OneApp>("/run/test/control.sock",
                                    [this](std::string_view line) { said.emplace_back(line); });
  }
  static sockaddr_un addressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path - 1);
    return address;
  }
  // A socket of `type` bound at `path`; -1 when it cannot be.
  static int bound(const QString& path, int type) {
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
    return fd;
  }
  // Whether a stream connection to `path` is taken.
  static bool answers(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    const bool taken = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return taken;
  }
  static std::optional<ino_t> inode(const QString& path) {
    struct stat status {};
    if (::lstat(path.toLocal8Bit().constData(), &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
    return status.st_ino;
  }

  std::filesystem::path folder;
  std::optional<std::string> saved;
  std::vector<std::string> said;
};

// A socket that another program holds at the path stays: a datagram one, or
// a listener too busy to take the launch in time. The launch runs alone and
// says it takes no hand-overs.
TEST_F(OneAppSocket, ASocketAnotherProgramHoldsIsLeftInPlace) {
  const QString path = app()->path();
  struct Case {
    const char* name;
    int type;
    bool busy;
  };
  const Case cases[] = {{"datagram", SOCK_DGRAM, false}, {"a listener with a full queue", SOCK_STREAM, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    said.clear();
    const int other = bound(path, c.type);
    ASSERT_GE(other, 0) << std::strerror(errno);
    std::vector<int> waiting;
    if (c.busy) {
      ASSERT_EQ(::listen(other, 0), 0);
      const sockaddr_un address = addressOf(path);
      for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        (void)::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        waiting.push_back(fd);
      }
    }
    const auto before = inode(path);
    ASSERT_TRUE(before);
    {
      auto one = app();
      EXPECT_EQ(one->handOverOrListen({}), OneApp::Launch::alone);
    }
    EXPECT_EQ(inode(path), before) << "the other program's socket was removed";
    EXPECT_EQ(said, std::vector<std::string>{"bramblecot (port): cannot take hand-overs from later launches at " +
                                             path.toStdString() + ": " + std::strerror(EADDRINUSE) + "\n"});
    for (int fd : waiting) ::close(fd);
    ::close(other);
    ::unlink(path.toLocal8Bit().constData());
  }
}

// A socket left by a program that is gone is replaced; as the app ends it
// removes its own socket, but not one put in its place since.
TEST_F(OneAppSocket, OnlyALeftOverSocketAndItsOwnAreRemoved) {
  auto one = app();
  const QString path = one->path();
  const int gone = bound(path, SOCK_STREAM);
  ASSERT_GE(gone, 0);
  ::close(gone);  // its file stays behind
  ASSERT_TRUE(inode(path));
  ASSERT_FALSE(answers(path));
  EXPECT_EQ(one->handOverOrListen({}), OneApp::Launch::alone);
  EXPECT_EQ(said, std::vector<std::string>{});
  EXPECT_TRUE(answers(path)) << "the app does not listen where the left-over socket was";
  one.reset();
  EXPECT_FALSE(std::filesystem::exists(path.toStdString())) << "the app left its own socket behind";

  one = app();
  EXPECT_EQ(one->handOverOrListen({}), OneApp::Launch::alone);
  // Another program takes the path while the app runs.
  ::unlink(path.toLocal8Bit().constData());
  const int other = bound(path, SOCK_DGRAM);
  ASSERT_GE(other, 0);
  one.reset();
  EXPECT_TRUE(inode(path)) << "the app removed a socket it did not make";
  ::close(other);
}

}  // namespace
