#pragma once
// The top of the menu-bar app: builds the delegate and its parts, hands it
// the action that opens the main window, carries the four commands, wears
// the chosen theme, and turns SIGTERM and SIGINT into the quit command.

#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>

#include <memory>
#include <string>

#include "link/daemon.hpp"
#include "shell/app_delegate.hpp"
#include "shell/main_window.hpp"
#include "shell/qt_dialogs.hpp"
#include "shell/qt_seams.hpp"
#include "shell/qt_windows.hpp"
#include "shell/root_rule.hpp"

class QAction;
class QSocketNotifier;
class SessionWatch;

class PlaneHttp;

class BramblecotApp final : public QObject {
  Q_OBJECT
 public:
  // Needs the QApplication. `secrets` makes the account store's secret
  // store; `menuBar` makes the menu-bar item (none when empty). In harness
  // mode `harness` is the daemon that registering starts (empty: the one
  // beside this program). `timeline` is the models' time (none: the event
  // loop's), for a program that drives it, such as the screens tour; it
  // outlives the app.
  explicit BramblecotApp(AppDelegate::SecretsMaker secrets, MenuBarMaker menuBar = {}, QObject* parent = nullptr,
                         std::string harness = {}, seams::Timeline* timeline = nullptr);
  ~BramblecotApp() override;

  // Names the application for its settings and the desktop, and keeps it
  // running when its last window closes. Call once, right after the
  // QApplication is made.
  static void identify();

  // How long the launch waits for the desktop's settings, in seconds.
  static constexpr double settingsWithin = 1;

  // Runs the delegate's launch wiring once the event loop runs and the
  // desktop's settings have been read, or `settingsWithin` has passed.
  void launch();

  AppDelegate& delegate() { return *delegate_; }
  // The main window, once opened.
  MainWindow* window() { return window_; }

  // Applies a theme to the whole application: the design tokens' light or
  // dark colours, or for `system` the desktop's own palette, in the scheme
  // the desktop prefers where it states one that the palette does not wear.
  static void wear(ThemeChoice choice);
  // Runs after every write of the "theme" setting.
  void themeChanged();

  // Quits on SIGTERM and SIGINT, through the event loop, once logind has
  // said whether the session is closing.
  void quitOnSignals();

  // Files and links handed to the app (its own arguments or a later
  // launch's); none: the later launch had no arguments, so the main
  // window comes forward.
  void opened(const QStringList& arguments);

 private:
  void open();
  void command(Root::Command command);

  SettingsDefaults defaults_;
  std::unique_ptr<DesktopJobs> jobs_;
  QtWindows windows_;
  QtAlerts alerts_;
  // In unattended test runs, alerts answered by the app itself (see pressingAlerts).
  std::unique_ptr<PressingAlerts> pressing_;
  SessionWatch* session_ = nullptr;
  // The daemon model; outlives the delegate.
  std::unique_ptr<Daemon> daemon_;
  // Account traffic to the control plane; outlives the delegate.
  std::unique_ptr<PlaneHttp> plane_;
  std::unique_ptr<AppDelegate> delegate_;
  QList<QAction*> commands_;
  QPointer<MainWindow> window_;
  seams::Timeline& timing_;
  std::unique_ptr<seams::Ticket> settingsWait_;
  bool launching_ = false;
  Root::Wearing wearing_;
  Observers<>::Watch themeWatch_;
  QSocketNotifier* signals_ = nullptr;
};
