// The menu-bar app's entry: the application object, then the scene, which
// builds the delegate; nothing else runs before them.

#include <QApplication>

#include <memory>

#include "account/secret_service_store.hpp"
#include "shell/menubar/status_item.hpp"
#include "shell/scene.hpp"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  BramblecotApp::identify();

  // The scene builds the delegate, which makes the menu-bar item at launch.
  BramblecotApp app([] { return std::make_unique<SecretServiceStore>(); }, StatusItem::maker());
  app.quitOnSignals();
  app.launch();
  return QApplication::exec();
}
