// The menu-bar app's entry: the application object, then the hand-over to
// an app already running (this launch then ends), then the scene, which
// builds the delegate.

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <memory>

#include "account/secret_service_store.hpp"
#include "link/link.hpp"
#include "shell/menubar/status_item.hpp"
#include "shell/one_app.hpp"
#include "shell/scene.hpp"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  BramblecotApp::identify();

  // Paths, file URLs and import links, as the desktop entry's %U passes them.
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  OneApp one(Link::path(), Link::standardError);
  if (one.handOverOrListen(arguments)) return 0;

  // The scene builds the delegate, which makes the menu-bar item at launch.
  BramblecotApp app([] { return std::make_unique<SecretServiceStore>(); }, StatusItem::maker());
  one.taken = [&app](const QStringList& given) { app.opened(given); };
  app.quitOnSignals();
  app.launch();
  // After the launch wiring, as a later launch's would arrive.
  if (!arguments.isEmpty()) QTimer::singleShot(0, &app, [&app, arguments] { app.opened(arguments); });
  return QApplication::exec();
}
