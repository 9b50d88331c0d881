#pragma once
// The menu-bar item in the desktop's system tray: paints the block mark
// from the daemon's tunnels, lets it breathe while the main window shows
// and a tunnel is up, raises the window on a click and offers the short
// menu on a right click. All decisions are StatusLook's; this class paints
// and forwards. Where the desktop has no tray the app runs on without one;
// a tray that appears later picks the icon up.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/daemon_face.hpp"
#include "defaults/defaults.hpp"
#include "shell/menu_bar.hpp"
#include "shell/menubar/status_item_look.hpp"

class AccessSettings;
class QMenu;
class QPainter;
class QTimer;

class StatusItem final : public QObject, public MenuBarItem {
  Q_OBJECT
 public:
  // What the app knows of itself.
  struct Bundle {
    std::string version;                       // empty: "?"
    std::optional<std::string> daemonVersion;  // the daemon shipped with the app

    // This app's version and the daemon's it was built for (its bundle's,
    // when it runs from one).
    static Bundle ofThisApp();
  };

  // The desktop, as far as the item needs it; empty members take the
  // desktop's own.
  struct Desktop {
    // Whether the bar behind the icon is dark. Default: the desktop's
    // colour scheme.
    std::function<bool()> darkBar;
    // Device pixels per logical pixel for the icon. Default: the primary
    // screen's.
    std::function<double()> pixelRatio;
    // Puts the text on the clipboard as plain text. Default: the desktop's
    // clipboard.
    std::function<void(const QString&)> copy;
    // Where the tray shows the icon, in screen coordinates; empty where the
    // tray does not tell. Default: the tray icon's own report.
    std::function<QRect()> iconGeometry;
    // The pointer, in screen coordinates. Default: the cursor's position.
    std::function<QPoint()> pointer;
    // Whether a tray is there to show the icon, asked when the mark has
    // something to paint or a breath to start, else every ten refreshes.
    // Without one the mark is neither painted nor breathes: nobody sees it.
    // Default: whether the desktop has a system tray.
    std::function<bool()> trayUp;
    // The settings whose Reduce Motion holds the mark still. Default: the
    // app's one reader of them.
    QPointer<AccessSettings> access;
  };

  static constexpr const char* quit = StatusLook::quit;

  // `greyscaleMenuBarIcon` is read from `defaults` at each use.
  // `harness`: the app's harness mode (as the services tell it).
  StatusItem(DaemonFace& daemon, Defaults& defaults, MenuBarHooks hooks, Bundle bundle, bool harness,
             Desktop desktop = {});
  ~StatusItem() override;

  // The maker the app delegate is given: an item for the delegate's daemon,
  // settings and update model.
  static MenuBarMaker maker(Bundle bundle = Bundle::ofThisApp(), Desktop desktop = {});

  // Called every second: redraws only when what the mark shows changed,
  // and starts or stops the breathing.
  void refresh() override;

  // Whether the bar behind the icon is dark.
  bool darkMenuBar() const;
  StatusLook::VersionFacts versionFacts() const;

  // Paints `picture` (drawn for a StatusLook::side square) into `target`.
  static void paint(QPainter& painter, const StatusLook::Picture& picture, const QRectF& target);
  // The picture as an icon image at `ratio` device pixels per logical pixel.
  static QImage render(const StatusLook::Picture& picture, double ratio);

  // For tests: the image last drawn, the menu, the breathing state.
  const QImage& image() const { return image_; }
  QMenu* menu() const { return menu_.get(); }
  const StatusLook::Mark& mark() const { return mark_; }
  bool timerRunning() const;
  QSystemTrayIcon& tray() { return *tray_; }

 public slots:
  // A click on the icon: the context click opens the menu under the icon
  // (at the pointer where the tray does not say where the icon is), every
  // other click raises the main window.
  void clicked(QSystemTrayIcon::ActivationReason reason);
  // One frame of breathing.
  void breathe();
  // Fills the menu afresh; runs each time it is about to show.
  void rebuildMenu();
  // The menu entries' actions.
  void versionLine();

 private:
  void draw();
  // Runs the breathing's frame timer while the mark breathes where a tray
  // shows it.
  void followTimer();
  bool greyscale() const;
  bool stillness() const;

  DaemonFace& daemon_;
  Defaults& defaults_;
  MenuBarHooks hooks_;
  Bundle bundle_;
  bool harness_;
  Desktop desktop_;
  StatusLook::Mark mark_;
  // What the last look at the tunnels saw of them (none before the first):
  // the daemon's answer, and each tunnel's switch.
  std::optional<bool> sawState_;
  std::vector<TunnelSights::Switch> sawSwitches_;
  QImage image_;
  bool trayUp_ = true;
  static constexpr int trayAskEvery = 10;  // refreshes
  int sinceTrayAsked_ = 0;
  // Something changed while no tray showed the mark: painted when one does.
  bool unpainted_ = false;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  QTimer* blink_ = nullptr;  // child of this object
  Observers<>::Watch greyscaleWatch_;
};
