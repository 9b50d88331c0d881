#pragma once
// The spine of the menu-bar app: owns the long-lived models, wires them when
// launching has finished, runs the one-second clock and its errands, decides
// whether and when the main window opens at launch, and owns the Settings
// window. Plain C++ on the main thread: windows, time, timers, settings and
// standard error all come in through the parts it is given.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link/seams.hpp"
#include "account/secret_store.hpp"
#include "shell/account.hpp"
#include "shell/daemon_desk.hpp"
#include "shell/defaults.hpp"
#include "shell/doors.hpp"
#include "shell/menu_bar.hpp"
#include "shell/notify.hpp"
#include "shell/services.hpp"
#include "shell/windows.hpp"

class AppDelegate {
 public:
  // Runs `job` every `interval` on the main thread, for the life of the
  // process (the app: a repeating QTimer).
  using Repeater = std::function<void(seams::Seconds interval, seams::Job job)>;
  // Receives one whole line for standard error, line feed included.
  using ErrorSink = std::function<void(std::string_view line)>;
  // Makes the account store's secret store, once, when the keys are first
  // read (the app: the desktop's secret service).
  using SecretsMaker = std::function<std::unique_ptr<SecretStore>()>;
  // Makes what the account store's presence check runs on, at the same
  // moment (may be empty: keys are then read without a prompt).
  using PresenceMaker = std::function<PresenceParts()>;

  struct Parts {
    std::unique_ptr<DaemonDesk> daemon;
    std::unique_ptr<Notify> notify;
    Defaults* defaults = nullptr;       // outlives the delegate
    Services::Jobs* jobs = nullptr;     // outlives the delegate
    Windows* windows = nullptr;         // outlives the delegate
    seams::Clock clock;
    seams::Executor post;               // the main queue's next turn
    Repeater repeat;
    ErrorSink errors;
    SecretsMaker secrets;
    PresenceMaker presence;
    MenuBarMaker menuBar;               // may be empty: no menu-bar item
    bool harness = false;               // BRAMBLECOT_SOCKET is set
    std::string running;                // this app's version
  };

  // The pause between clock ticks is the daemon's beat.
  static constexpr double beat = Daemon::beat;
  // The longest wait at launch for the daemon before the window decision.
  static constexpr double launchWait = Daemon::troubleSettles;
  // The shortest time between two registrations of the daemon job.
  static constexpr double reregisterEvery = 120.0;

  static constexpr const char* loginFailed = "bramblecot (port): could not set the app to open at login: ";
  static constexpr const char* cliFailed = "bramblecot (port): could not install the command line tool: ";
  static constexpr const char* filingFailed = "bramblecot (port): filing the networks this Mac has joined: ";
  static constexpr const char* reregisterFailed = "bramblecot: registering the daemon again did not take: ";

  // Builds the models; starts nothing.
  explicit AppDelegate(Parts parts);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The launch wiring: accessory policy, the daemon's poll, the menu-bar
  // item and its hooks, the update and notification hooks, the clock.
  void didFinishLaunching();
  // One tick of the clock.
  void tick();

  // Keeps the action that opens the main window (handed over by the scene).
  void hand(std::function<void()> open);
  // Brings the main window forward, or opens it.
  void raise();
  // Shows the Settings window, making it once.
  void showSettingsWindow();
  // The app keeps running in the menu bar when its last window closes.
  bool shouldTerminateAfterLastWindowClosed() const { return false; }
  // Reopening the app raises the main window.
  bool shouldHandleReopen(bool hasVisibleWindows);
  // True when the main window is visible.
  bool windowShowing() const;

  // Window events from the desktop.
  void windowWillClose(std::string_view id);
  void windowBecameKey();

  // The quit command: dismisses the sheets, stands the daemon down, ends.
  // STAND-IN for the full quit sequence (the wait for sheets to close and
  // the log-out check), which the step for opening files, links and quitting
  // builds; a second call while quitting does nothing.
  void quit();
  // Commands whose work the opening-files step builds. STAND-IN: nothing yet.
  void openConfigFile() {}
  void checkForUpdates() {}

  DaemonDesk& daemon() { return *daemon_; }
  Doors& doors() { return doors_; }
  Notify& notify() { return *notify_; }
  Updates& updates() { return updates_; }
  Services& services() { return services_; }
  Defaults& defaults() { return defaults_; }
  // Made on first read.
  Keys& keys();
  Plane& plane();
  MenuBarItem* status() { return status_.get(); }

  bool launched() const { return launched_; }
  bool filedNetworks() const { return filedNetworks_; }
  bool quitting() const { return quitting_; }

  // Activation policy: regular while the main or the Settings window is
  // visible or miniaturised, else accessory.
  static Windows::Policy wantedPolicy(Windows::Main main, bool settingsUp);

 private:
  template <class F>
  auto weakly(F body);

  void followWindows();
  void runCliErrand();
  void fileKnownNetworks();
  void offerLoginItem();
  void reregisterStale();
  void openAtLaunch();
  void announceUpdate();
  void setupOrStatusNotices();
  void complain(std::string_view head, const std::string& words);

  std::unique_ptr<DaemonDesk> daemon_;
  Doors doors_;
  std::unique_ptr<Notify> notify_;
  Updates updates_;
  Defaults& defaults_;
  Services services_;
  // The daemon as the tunnel keeper sees it; made with the keys, which it
  // outlives.
  std::unique_ptr<DaemonTunnels> tunnels_;
  std::unique_ptr<Keys> keys_;
  std::unique_ptr<Plane> plane_;
  std::unique_ptr<MenuBarItem> status_;
  bool clock_ = false;
  bool launched_ = false;
  seams::Instant launchedAt_;
  std::function<void()> open_ = [] {};
  bool filedNetworks_ = false;
  std::optional<seams::Instant> reregisteredAt_;
  bool quitting_ = false;

  Windows& windows_;
  seams::Clock now_;
  seams::Executor post_;
  Repeater repeat_;
  ErrorSink errors_;
  SecretsMaker secrets_;
  PresenceMaker presence_;
  MenuBarMaker menuBar_;
  std::string running_;

  // Hooks, timers and tasks hold this weakly and do nothing once it is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
