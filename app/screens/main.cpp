// The real app's windows over the harness daemon, driven through its
// screens in light and dark at the window's real size, one PNG per screen
// and scheme:
//
//   bramblecot-screens [--check] [--scale 1|2] [--work-area H] DIR
//
// It runs on the offscreen platform with a 1280x900 screen (with --scale 2,
// one of twice the pixels, the pictures named NAME-SCHEME@2x.png; with
// --work-area, the desktop's panels leave the windows only H of its 900,
// 600 to 900, from the start), starts the harness daemon on the demo
// fixture itself, and keeps accounts in the keyring of the session bus it
// is given (harness/keys/private-keyring, as scripts/screens runs it). The system bus is a private one of its own,
// where the stand-in polkit grants every presence check, so the account's
// key is read and its codes drawn. With --check each screen is measured as
// well (screen_checks.hpp) and the run fails on any finding.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "account/secret_service_store.hpp"
#include "controls/switch_toggle.hpp"
#include "settings-update/services_gate_view.hpp"
#include "shell/bramblecot_app.hpp"
#include "testing/child_process.hpp"
#include "testing/harness_process.hpp"
#include "testing/private_bus.hpp"
#include "tour.hpp"
#include "tour_screens.hpp"
#include "visual/animation.hpp"
#include "visual/pipes.hpp"
#include "visual/screen_room.hpp"

int main(int argc, char** argv) {
  using namespace ScreenTour;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  bool checking = false;
  int scale = 1;
  std::optional<int> workArea;
  QString dir;
  bool understood = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string next = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--check") checking = true;
    else if (arg == "--scale" && (next == "1" || next == "2")) scale = std::stoi(argv[++i]);
    else if (arg == "--work-area" && !next.empty() && next.find_first_not_of("0123456789") == std::string::npos &&
             next.size() <= 4 && std::stoi(next) >= 600 && std::stoi(next) <= 900)
      workArea = std::stoi(argv[++i]);
    else if (arg.starts_with("-")) understood = false;
    else dir = QString::fromLocal8Bit(argv[i]);
  }
  if (!understood || dir.isEmpty()) {
    std::fprintf(stderr, "usage: bramblecot-screens [--check] [--scale 1|2] [--work-area 600..900] DIR\n");
    return 2;
  }
  QDir().mkpath(dir);
  // A screen as the desktop's: 1280x900, nothing of it taken.
  QTemporaryDir scratch;
  const QString screen = scratch.filePath("screen.json");
  {
    QFile file(screen);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    // The screen's size in points, as the windows measure it; at a scale
    // of 2 each point is two pixels of the pictures. (Given in pixels, the
    // screen would be twice as tall for the windows, and fit what a
    // 900-point screen does not.)
    file.write(QStringLiteral(R"({"screens":[{"name":"screen","x":0,"y":0,"width":1280,"height":900,"logicalDpi":96,)"
                              R"("logicalBaseDpi":96,"dpr":%1}]})")
                   .arg(scale)
                   .toUtf8());
  }
  ::setenv("QT_QPA_PLATFORM", qPrintable("offscreen:configfile=" + screen), 1);
  ::setenv("XDG_CONFIG_HOME", qPrintable(scratch.filePath("config")), 1);

  // The system bus is the tour's own, where the stand-in polkit answers for
  // the app's action as the user who is there would: the account's key is
  // read, the codes drawn. Both are stopped by their pids as the tour ends.
  harness::PrivateBus system;
  const harness::StartedChild polkit = harness::startUntilFirstLine(
      {BRAMBLECOT_POLKIT_PROGRAM, "--mode", "grant", "--action", "io.quillfern.bramblecot.menubar.read-key", "--log",
       (system.folder() / "polkit.log").string()},
      10'000, "bramblecot-polkit", {"DBUS_SESSION_BUS_ADDRESS=" + system.address()});
  struct Stopping {
    pid_t pid;
    ~Stopping() { harness::stopChild(pid, 5000); }
  } stopping{polkit.pid};
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", system.address().c_str(), 1);

  harness::HarnessProcess daemon(harness::readFixture("demo.json"));
  ::setenv("BRAMBLECOT_SOCKET", daemon.socketPath().c_str(), 1);
  // Only pictures at rest are looked at: the motions between them run
  // eight times as fast, painted in an eighth of the frames.
  Motion::eventLoopPace() = 8;
  QApplication application(argc, argv);
  BramblecotApp::identify();
  // The same pipes on every run, so a run's pictures and findings are
  // those of the last one, whatever a window's edge happens to meet.
  static QRandomGenerator pipes(75);
  PipeSeed::shared().drawWith([] { return pipes.generate(); });
  ScreenRoom::limitHeight(workArea);
  Tour tour(dir, checking, scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale), workArea);
  {
    BramblecotApp app([] { return std::make_unique<SecretServiceStore>(); }, {}, nullptr, BRAMBLECOT_HARNESS_PROGRAM,
                      &appTime);
    app.launch();
    app.delegate().raise();
    if (!spinUntil([&] { return app.window() && app.window()->root().page() == Root::Page::tunnels; })) {
      tour.missed("the tunnels pane (is an account kept in the keyring of this session bus?)");
      return tour.finish();
    }
    tour.inBoth([&] { screensOfThePane(tour, app, daemon); });
    screensOfLongTitles(tour, app, daemon);
    screensOfTrouble(tour, app, daemon);
    screensOfSettings(tour, app);
    screensOfFirstOpen(tour, app);
    daemon.stop();
    if (spinUntil([&] { return app.window()->root().page() == Root::Page::services; })) {
      tour.inBoth([&] { tour.shoot("services-gate", app.window(), true); });
      // Its two switches and its button by Tab, in the shortest work area.
      if (auto* gate = app.window()->findChild<ServicesGateView*>())
        tour.walkFocus("services-gate", app.window(), gate->remindersSwitch(), 2, 600);
      else tour.missed("the services gate's page");
    } else {
      tour.missed("the services gate");
    }
  }
  return tour.finish();
}
