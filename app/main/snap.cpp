// Saves a picture of the whole screen of the current display as PNG, for
// the demo's screenshot under a virtual X server.
//
//   bramblecot-snap FILE.png

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bramblecot-snap FILE.png\n");
    return 2;
  }
  QGuiApplication application(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    std::fprintf(stderr, "bramblecot-snap: no screen to take a picture of\n");
    return 1;
  }
  const QPixmap picture = screen->grabWindow(0);
  if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "bramblecot-snap: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
