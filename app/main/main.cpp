// The menu-bar app's entry: the application object, then the hand-over to
// an app already running (this launch then ends), then the scene, which
// builds the delegate.

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "account/secret_service_store.hpp"
#include "link/harness_mode.hpp"
#include "link/link.hpp"
#include "passphrase/cameras.hpp"
#include "settings-update/app_bundle.hpp"
#include "shell/menubar/status_item.hpp"
#include "shell/one_app.hpp"
#include "shell/bramblecot_app.hpp"
#include "shell/stall_probe.hpp"

int main(int argc, char** argv) {
  // A new copy's check run before it replaces this one: the program starts
  // and its libraries load, and nothing is opened, so it needs no display.
  if (argc == 2 && std::string_view(argv[1]) == AppBundle::checkRuns) return 0;
  QApplication application(argc, argv);
  BramblecotApp::identify();

  // Paths, file URLs and import links, as the desktop entry's %U passes them.
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  OneApp one(Link::path(), Link::standardError);
  switch (one.handOverOrListen(arguments)) {
    case OneApp::Launch::handedOver: return 0;
    case OneApp::Launch::notTaken: return 1;
    case OneApp::Launch::alone: break;
  }
  // In harness mode a folder of pictures can stand in for the camera, so a
  // scan can be shown on a machine without one.
  if (const char* folder = std::getenv("BRAMBLECOT_CAMERA_FOLDER"); harnessMode() && folder && *folder) {
    Cameras::use(Cameras::folder(QString::fromLocal8Bit(folder)));
  }

  // In harness mode a benchmark can have the app note how long each step
  // of its event loop holds the main thread, from launch on.
  std::unique_ptr<StallProbe> stalls;
  if (const char* log = std::getenv("BRAMBLECOT_STALL_LOG"); harnessMode() && log && *log) {
    stalls = std::make_unique<StallProbe>(QString::fromLocal8Bit(log), nullptr);
  }

  // The scene builds the delegate, which makes the menu-bar item at launch.
  BramblecotApp app([] { return std::make_unique<SecretServiceStore>(); }, StatusItem::maker());
  one.taken = [&app](const QStringList& given) { app.opened(given); };
  app.quitOnSignals();
  app.launch();
  // After the launch wiring, as a later launch's would arrive.
  if (!arguments.isEmpty()) QTimer::singleShot(0, &app, [&app, arguments] { app.opened(arguments); });
  return QApplication::exec();
}
