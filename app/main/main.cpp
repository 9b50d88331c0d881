// The menu-bar app's entry: the application object, then the scene, which
// builds the delegate; nothing else runs before them.

#include <QApplication>

#include "shell/scene.hpp"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setOrganizationName("quillfern");
  QApplication::setOrganizationDomain("io.quillfern");
  QApplication::setApplicationName("Bramblecot");
  QApplication::setApplicationDisplayName("Bramblecot");
  // Closing the last window leaves the app running in the menu bar.
  QApplication::setQuitOnLastWindowClosed(false);

  // The menu-bar item's maker is the scene's one argument.
  BramblecotApp app;
  app.quitOnSignals();
  app.launch();
  return QApplication::exec();
}
