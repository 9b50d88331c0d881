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
// bytes pasted, whether the editor took them, how long Qt's own read of
// the clipboard takes on the window's thread (which the editor's paste
// leaves to a worker that stops past the editor's bound), the longest step
// after the paste (over two seconds), after an undo of it and after a
// keystroke in the middle of the text, each in milliseconds, and the
// process's CPU time over the last three.

#include "config/config_editing_view.hpp"
#include "config/config_text_view.hpp"
#include "config/editor_text.hpp"
#include "x_clipboard_owner.hpp"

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
#include <vector>

namespace {

const QString stored = QStringLiteral(
    "[Interface]\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\nAddress = 10.0.0.2/32\n\n"
    "[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\nEndpoint = vpn.example:51820\n");

double cpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The second copy: owns the clipboard with `bytes` of config lines.
int ownClipboard(int argc, char** argv, qsizetype bytes) {
  auto* data = new QMimeData;
  data->setText(QString::fromUtf8(XClipboardOwner::configText(bytes)));
  return XClipboardOwner::ownWithQt(argc, argv, data);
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

void measure(qsizetype bytes) {
  XClipboardOwner::Owner owner({"--own", std::to_string(bytes)});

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

  // Qt's read of the clipboard on this thread, for comparison: the
  // editor's paste does not wait for it.
  QElapsedTimer read;
  read.start();
  const qsizetype got = QGuiApplication::clipboard()->text().toUtf8().size();
  const double fetched = double(read.nsecsElapsed()) / 1e6;
  if (got != bytes) std::fprintf(stderr, "paste-stall: the clipboard held %lld units\n", static_cast<long long>(got));

  const double cpu0 = cpuMilliseconds();
  const double pasted = longestStep([&] { QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier); }, 2);
  ConfigTextView* view = sheet->fileEditor();
  const bool taken = view->text().size() > stored.size();
  const bool said = sheet->model().refused() == EditorText::tooLarge;
  const double undone = longestStep([&] { QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier); }, 2);
  if (taken) longestStep([&] { QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, 2);
  const double typed = longestStep(
      [&] {
        QTextCursor middle = editor->textCursor();
        middle.setPosition(editor->document()->characterCount() / 2);
        editor->setTextCursor(middle);
        QTest::keyClick(editor, Qt::Key_X);
      },
      2);
  const double cpu = cpuMilliseconds() - cpu0;
  std::printf("%-10lld %-8s %-14.1f %-12.1f %-12.1f %-12.1f %.0f\n", static_cast<long long>(bytes),
              taken  ? "taken"
              : said ? "refused"
                     : "lost",
              fetched, pasted, undone, typed, cpu);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  if (argc > 2 && std::strcmp(argv[1], "--own") == 0) return ownClipboard(argc, argv, std::atoll(argv[2]));
  std::vector<qsizetype> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {6000000, 131000, 65536, 4096};

  XClipboardOwner::Server server(BRAMBLECOT_XVFB);
  {
    QApplication app(argc, argv);
    std::printf("%-10s %-8s %-14s %-12s %-12s %-12s %s\n", "bytes", "editor", "clipboard ms", "paste ms", "undo ms",
                "key ms", "CPU ms");
    for (qsizetype bytes : sizes) measure(bytes);
  }
  return 0;
}
