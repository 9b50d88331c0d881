// Multi-line text pasted from the X clipboard into each of the app's
// editors. The offscreen platform has no X clipboard, so this program
// starts an X server of its own (Xvfb, found at build time) and a second
// copy of itself that owns the clipboard there, and stops both by pid.

#include "account/privacy_editing.hpp"
#include "config/code_box.hpp"
#include "config/config_text_view.hpp"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the other client offers: plain text of three lines, and rich forms
// that say something else, which no editor may take.
const QString offered = QStringLiteral("one.example\ntwo.example\nthree.example\n");

// Starts `argv` with its standard output on a pipe, and returns its pid once
// it wrote its first line (or -1).
pid_t startUntilLine(std::vector<std::string> args, std::string* line) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') *line += c;
  ::close(out[0]);
  return pid;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

pid_t server = -1;
pid_t owner = -1;
std::string self;

struct Editor {
  const char* name;
  // Makes the editor in `window`; returns the widget to paste into and
  // reads back its text.
  std::function<std::pair<QWidget*, std::function<QString()>>(QWidget& window)> make;
};

TEST(PasteFromX, MultiLineTextLandsPlainInEveryEditor) {
  ASSERT_FALSE(QGuiApplication::clipboard()->ownsClipboard()) << "the paste must come from another client";
  const Editor editors[] = {
      {"the draft card's code box",
       [](QWidget& window) -> std::pair<QWidget*, std::function<QString()>> {
         auto* box = new CodeBox([](const QString&) {});
         window.layout()->addWidget(box);
         return {box, [box] { return box->toPlainText(); }};
       }},
      {"the config editor",
       [](QWidget& window) -> std::pair<QWidget*, std::function<QString()>> {
         ConfigTextView::Inputs in;
         in.setText = [](const QString&) {};
         in.tint = QColor(0x2563EB);
         auto* view = new ConfigTextView(in);
         window.layout()->addWidget(view);
         return {view->editor(), [view] { return view->text(); }};
       }},
      {"a DNS privacy domain box",
       [](QWidget& window) -> std::pair<QWidget*, std::function<QString()>> {
         auto* editing = new PrivacyEditing(
             PrivacyKind::offered(), PrivacyState::fresh(),
             [](const PrivacyState&) -> std::optional<std::string> { return std::nullopt; }, std::nullopt,
             PrivacyEditor::Hush{[] { return true; }, [] {}});
         window.layout()->addWidget(editing);
         DomainBox* box = editing->box(PrivacyEditor::List::allow);
         return {box, [box] { return box->toPlainText(); }};
       }},
  };
  for (const auto& editor : editors) {
    SCOPED_TRACE(editor.name);
    QWidget window;
    new QVBoxLayout(&window);
    auto [field, text] = editor.make(window);
    window.resize(480, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text().toStdString(), offered.toStdString());
  }
}

// The second copy: owns the clipboard with the offered text until stopped.
int ownClipboard(int argc, char** argv) {
  QApplication app(argc, argv);
  auto* data = new QMimeData;
  data->setText(offered);
  data->setHtml(QStringLiteral("<b>rich</b>"));
  data->setData(QStringLiteral("text/markdown"), QByteArray("**markdown**"));
  QGuiApplication::clipboard()->setMimeData(data);
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  if (argc > 1 && std::strcmp(argv[1], "--own-clipboard") == 0) return ownClipboard(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  int ready[2];
  if (::pipe(ready) != 0) return 1;
  server = ::fork();
  if (server == 0) {
    ::close(ready[0]);
    const std::string fd = std::to_string(ready[1]);
    ::execl(BRAMBLECOT_XVFB, "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  std::string number;
  for (char c; ::read(ready[0], &c, 1) == 1 && c != '\n';) number += c;
  ::close(ready[0]);
  if (number.empty()) {
    stop(server);
    std::fprintf(stderr, "could not start Xvfb\n");
    return 1;
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  std::string line;
  owner = startUntilLine({"/proc/self/exe", "--own-clipboard"}, &line);
  if (owner <= 0 || line != "ready") {
    stop(owner);
    stop(server);
    std::fprintf(stderr, "the clipboard's owner did not start\n");
    return 1;
  }
  int result;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  stop(owner);
  stop(server);
  return result;
}
