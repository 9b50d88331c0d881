// How long the config editing sheet holds the event loop when a large text
// is pasted into its editor from the X clipboard, and what it costs after:
// an undo of the paste, and a keystroke into the text that stays.
//
// The program starts an X server of its own (Xvfb) and, per size, a second
// copy of itself that owns the clipboard there with that many bytes of
// config lines, so the paste crosses the X clipboard as a user's would. A
// probe timer ticks every millisecond on the sheet's thread; the longest
// gap between two ticks from the paste on is the longest step the event
// loop took, paste, layout, painting and all.
//
//   bramblecot-paste-stall [BYTES...]
//
// BYTES defaults to 6000000 131000 65536 4096. Each line of the output:
// bytes pasted, whether the editor took them, how long reading the
// clipboard alone takes (what any paste of it waits for), the longest step
// after the paste (over two seconds), after an undo of it and after a
// keystroke in the middle of the text, each in milliseconds, and the
// process's CPU time over the last three.

#include "config/config_editing_view.hpp"
#include "config/config_text_view.hpp"
#include "config/editor_text.hpp"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMimeData>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const QString stored = QStringLiteral(
    "[Interface]\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\nAddress = 10.0.0.2/32\n\n"
    "[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\nEndpoint = vpn.example:51820\n");

// `bytes` of config lines: peers with their allowed networks.
QString configLines(qsizetype bytes) {
  QString out;
  for (int i = 0; out.size() < bytes; ++i) {
    if (i % 50 == 0) out += QStringLiteral("[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n");
    out += QStringLiteral("AllowedIPs = 10.%1.%2.0/24, fd00::%3/128\n").arg(i % 256).arg(i / 256 % 256).arg(i);
  }
  out.truncate(bytes);
  return out;
}

double cpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Starts `args` with its standard output on a pipe; returns its pid once it
// wrote its first line, which goes to `line` (-1 if it could not start).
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

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// The second copy: owns the clipboard with `bytes` of config lines.
int ownClipboard(int argc, char** argv, qsizetype bytes) {
  QApplication app(argc, argv);
  auto* data = new QMimeData;
  data->setText(configLines(bytes));
  QGuiApplication::clipboard()->setMimeData(data);
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

// Runs `act` as one step of the event loop, then the loop for `seconds`;
// gives the longest gap between two ticks of a 1 ms probe over that time.
double longestStep(const std::function<void()>& act, double seconds) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, longest = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  QEventLoop loop;
  QTimer::singleShot(0, [&] {
    last = clock.nsecsElapsed();
    probe.start();
    act();
  });
  QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  return double(longest) / 1e6;
}

void measure(qsizetype bytes, const std::string& self) {
  std::string line;
  const pid_t owner = startUntilLine({self, "--own", std::to_string(bytes)}, &line);
  if (owner <= 0 || line != "ready") {
    stop(owner);
    std::fprintf(stderr, "paste-stall: the clipboard's owner did not start\n");
    std::exit(1);
  }

  ConfigEditing::Store store;
  store.config = [](bool remote, std::function<void(ConfigEditing::Store::Text)> done) {
    done(remote ? std::string() : stored.toStdString());
  };
  store.writeConfig = [](std::string, bool, std::function<void(ConfigEditing::Store::Written)> done) {
    done(std::nullopt);
  };
  Proto::TunnelState tunnel;
  tunnel.name = "wg0";
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* sheet = new ConfigEditingView(std::move(store), tunnel, {}, ConfigEditing::Row{});
  layout->addWidget(sheet);
  window.resize(520, 560);
  window.show();
  sheet->model().appear();
  QApplication::setActiveWindow(&window);
  if (!QTest::qWaitForWindowExposed(&window) || !sheet->fileEditor()) {
    std::fprintf(stderr, "paste-stall: the sheet did not show its editor\n");
    std::exit(1);
  }
  QTextEdit* editor = sheet->fileEditor()->editor();
  editor->setFocus(Qt::OtherFocusReason);
  QTextCursor caret = editor->textCursor();
  caret.setPosition(12);  // after "[Interface]\n"
  editor->setTextCursor(caret);
  longestStep([] {}, 0.5);

  // The clipboard alone: what any paste of it waits for before an editor
  // sees a byte.
  QElapsedTimer read;
  read.start();
  const qsizetype got = QGuiApplication::clipboard()->text().size();
  const double fetched = double(read.nsecsElapsed()) / 1e6;
  if (got != bytes) std::fprintf(stderr, "paste-stall: the clipboard held %lld units\n", static_cast<long long>(got));

  const double cpu0 = cpuMilliseconds();
  const double pasted = longestStep([&] { QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier); }, 2);
  ConfigTextView* view = sheet->fileEditor();
  const bool taken = view->text().size() > stored.size();
  const bool said = sheet->model().refused() == EditorText::tooLarge;
  const double undone = longestStep([&] { QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier); }, 2);
  if (taken) longestStep([&] { QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, 2);
  const double typed = longestStep([&] {
    QTextCursor middle = editor->textCursor();
    middle.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(middle);
    QTest::keyClick(editor, Qt::Key_X);
  }, 2);
  const double cpu = cpuMilliseconds() - cpu0;
  std::printf("%-10lld %-8s %-14.1f %-12.1f %-12.1f %-12.1f %.0f\n", static_cast<long long>(bytes),
              taken ? "taken" : said ? "refused" : "lost", fetched, pasted, undone, typed, cpu);
  std::fflush(stdout);
  stop(owner);
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  if (argc > 2 && std::strcmp(argv[1], "--own") == 0) return ownClipboard(argc, argv, std::atoll(argv[2]));
  std::vector<qsizetype> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {6000000, 131000, 65536, 4096};

  int ready[2];
  if (::pipe(ready) != 0) return 1;
  const pid_t server = ::fork();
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
    std::fprintf(stderr, "paste-stall: could not start Xvfb\n");
    return 1;
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  char path[4096] = {};
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  const std::string self = length > 0 ? std::string(path, std::size_t(length)) : std::string(argv[0]);
  {
    QApplication app(argc, argv);
    std::printf("%-10s %-8s %-14s %-12s %-12s %-12s %s\n", "bytes", "editor", "clipboard ms", "paste ms", "undo ms",
                "key ms", "CPU ms");
    for (qsizetype bytes : sizes) measure(bytes, self);
  }
  stop(server);
  return 0;
}
