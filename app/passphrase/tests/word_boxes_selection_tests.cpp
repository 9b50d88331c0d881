// The middle-click paste from the primary selection. The offscreen
// platform has no selection, so this program starts an X server of its
// own (Xvfb, found at build time), runs on it, and stops it by its pid.

#include "boxes_host.hpp"

#include <QClipboard>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t server = -1;

// Starts Xvfb on a display it picks itself and returns that display's
// number, read from the descriptor it writes it to once it is ready.
int startServer() {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  server = fork();
  if (server == 0) {
    close(ready[0]);
    const std::string fd = std::to_string(ready[1]);
    execl(BRAMBLECOT_XVFB, "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string number;
  char c;
  while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  return number.empty() ? -1 : std::atoi(number.c_str());
}

void stopServer() {
  if (server <= 0) return;
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  server = -1;
}

TEST(WordBoxesSelection, AMiddleClickSpreadsTheSelection) {
  ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
  BoxesHost host;
  host.focus(3);
  QGuiApplication::clipboard()->setText("zoo  zone   zero", QClipboard::Selection);
  QTest::mouseClick(host.box(3), Qt::MiddleButton);
  host.settle();
  std::vector<std::string> words(12);
  words[3] = "zoo";
  words[4] = "zone";
  words[5] = "zero";
  EXPECT_EQ(host.words, words);
  EXPECT_EQ(host.focused, 6);
  EXPECT_EQ(host.changes, 1);

  QGuiApplication::clipboard()->setText(" \n ", QClipboard::Selection);
  QTest::mouseClick(host.box(8), Qt::MiddleButton);
  host.settle();
  EXPECT_EQ(host.words, words) << "white space alone pastes nothing";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int display = startServer();
  if (display < 0) {
    stopServer();
    std::fprintf(stderr, "could not start Xvfb\n");
    return 1;
  }
  setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int result;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  stopServer();
  return result;
}
