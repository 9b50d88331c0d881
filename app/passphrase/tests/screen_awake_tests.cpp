// The viewfinder keeps the screen awake through the stand-in screen saver
// (bramblecot-screensaver) on the private session bus that CTest starts
// with dbus-run-session. Each test starts the stand-in itself and stops it
// by its pid.

#include "passphrase/cameras.hpp"
#include "passphrase/lens.hpp"
#include "passphrase/screen_awake.hpp"
#include "visual/testing/event_loop_waits.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>


namespace {

// One application for the whole program, made before the first test.
class Application final : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "screen_awake_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};
[[maybe_unused]] ::testing::Environment* const application = ::testing::AddGlobalTestEnvironment(new Application);

// Runs the event loop until `done` holds. The limit guards against a bus
// that never answers; it is no timer of the code under test.
using looptest::spinUntil;

class StandIn {
 public:
  explicit StandIn(const QString& log) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    const QByteArray path = log.toLocal8Bit();
    pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      execl(BRAMBLECOT_SCREENSAVER_PROGRAM, BRAMBLECOT_SCREENSAVER_PROGRAM, "--log", path.constData(), nullptr);
      _exit(127);
    }
    close(out[1]);
    char said[6] = {};
    ready = read(out[0], said, 5) == 5 && std::string(said) == "ready";
    close(out[0]);
  }
  ~StandIn() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  bool ready = false;

 private:
  pid_t pid = -1;
};

QStringList lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

class NoFrames final : public FrameSource {
 public:
  void start(CodeReader&, Shown, Failed) override {}
  void stop() override {}
};

class OneCamera final : public CameraSystem {
 public:
  std::optional<QString> device() const override { return QStringLiteral("/dev/video0"); }
  bool refuses(const QString&) const override { return false; }
  std::unique_ptr<FrameSource> frames() override { return std::make_unique<NoFrames>(); }
};

class ScreenAwakeTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  QString log = folder.filePath("calls.log");
};

TEST_F(ScreenAwakeTest, ShowingTheViewfinderInhibitsAndHidingItUninhibits) {
  StandIn saver(log);
  ASSERT_TRUE(saver.ready);
  OneCamera cameras;
  Lens view([](std::string_view) { return true; }, [](std::string_view) {}, {}, {}, nullptr, &cameras);
  view.show();
  ASSERT_TRUE(spinUntil([&] { return lines(log).size() == 1; }));
  const QStringList inhibit = lines(log)[0].split('\t');
  ASSERT_EQ(inhibit.size(), 4);
  EXPECT_EQ(inhibit[0], "Inhibit");
  EXPECT_EQ(inhibit[2], "Reading a code off another screen");
  ASSERT_TRUE(spinUntil([&] { return view.screenAwake().answered(); }));
  view.hide();
  EXPECT_FALSE(view.screenAwake().holding());
  ASSERT_TRUE(spinUntil([&] { return lines(log).size() == 2; }));
  EXPECT_EQ(lines(log)[1], "UnInhibit\t" + inhibit[3]);
}

TEST_F(ScreenAwakeTest, AHoldLetGoBeforeItsAnswerIsUndoneWhenTheAnswerComes) {
  StandIn saver(log);
  ASSERT_TRUE(saver.ready);
  {
    ScreenAwake awake;
    awake.hold();
    awake.release();
    awake.hold();  // a second hold of its own
  }  // and gone while the second is unanswered
  ASSERT_TRUE(spinUntil([&] { return lines(log).size() == 4; }));
  const QStringList calls = lines(log);
  QStringList cookies;
  for (const QString& line : calls) {
    const QStringList fields = line.split('\t');
    if (fields[0] == "Inhibit") cookies << fields[3];
  }
  ASSERT_EQ(cookies.size(), 2);
  EXPECT_TRUE(calls.contains("UnInhibit\t" + cookies[0]));
  EXPECT_TRUE(calls.contains("UnInhibit\t" + cookies[1]));
}

}  // namespace
