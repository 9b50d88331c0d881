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
#include <vector>

#include "account/plane.hpp"
#include "account/secret_store.hpp"
#include "defaults/defaults.hpp"
#include "link/daemon_face.hpp"
#include "seams/seams.hpp"
#include "seams/timeline.hpp"
#include "settings-update/install.hpp"
#include "settings-update/services.hpp"
#include "settings-update/updates.hpp"
#include "shell/menu_bar.hpp"
#include "shell/notify.hpp"
#include "shell/opening.hpp"
#include "shell/update_alerts.hpp"
#include "shell/windows.hpp"
#include "tunnels/doors.hpp"
#include "observers/lifetime.hpp"
#include "observers/observers.hpp"

class AppDelegate {
 public:
  // Receives one whole line for standard error, line feed included.
  using ErrorSink = std::function<void(std::string_view line)>;
  // Makes the account store's secret store, once, when the keys are first
  // read (the app: the desktop's secret service).
  using SecretsMaker = std::function<std::unique_ptr<SecretStore>()>;
  // Makes what the account store's presence check runs on, at the same
  // moment (may be empty: keys are then read without a prompt).
  using PresenceMaker = std::function<PresenceParts()>;
  // Runs the open dialog modally: the paths chosen, none on cancel.
  using FileChooser = std::function<std::vector<std::string>()>;

  struct Parts {
    DaemonFace* daemon = nullptr;  // outlives the delegate
    std::unique_ptr<Notify> notify;
    Defaults* defaults = nullptr;    // outlives the delegate
    Services::Jobs* jobs = nullptr;  // outlives the delegate
    Windows* windows = nullptr;      // outlives the delegate
    seams::Executor post;            // the main queue's next turn
    ErrorSink errors;
    SecretsMaker secrets;
    PresenceMaker presence;
    MenuBarMaker menuBar;  // may be empty: no menu-bar item
    // The clocks and timers: the one-second beat, the quit's waits for
    // sheets, and the control plane model's waits. Outlives the delegate.
    seams::Timeline* timeline = nullptr;
    // Whether the desktop session is ending (log-out, restart, shut-down):
    // the app then ends without standing the daemon down. Empty: never.
    std::function<bool()> sessionEnding;
    Alerts* alerts = nullptr;  // outlives the delegate
    Offers* offers = nullptr;  // none: the account store's keeper
    FileChooser chooseFiles;
    bool harness = false;  // BRAMBLECOT_SOCKET is set
    std::string running;   // this app's version
    // Shared with `updates`' installer (see Updates::installing). None:
    // Linux's own.
    std::shared_ptr<const Install> install;
    std::unique_ptr<Updates> updates;  // the self-update model; never empty
    // The control plane: where it is, the way there (none: purchased
    // tunnels are neither fetched nor synced; outlives the delegate) and
    // where its failure lines go.
    std::string planeOrigin = std::string(builtInPlaneOrigin);
    PlaneTransport* planeTransport = nullptr;
    PlaneClient::Log planeLog;
  };

  // The pause between clock ticks is the daemon's beat.
  static constexpr double beat = DaemonFace::beat;
  // The longest wait at launch for the daemon before the window decision.
  static constexpr double launchWait = DaemonFace::troubleSettles;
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

  // The quit command: both sheet doors closed, then a wait on the main
  // thread for the sheets to go (40 passes of at most 25 ms, a pass that
  // finds none taking no time), sheets still up ended, and termination on
  // the next turn. A second call while quitting only closes the doors.
  void quit();
  // Termination: at once while the session is ending, else after the
  // daemon has been told to stand down (answered, refused or timed out).
  void terminate();
  // The "Open…" command: the open dialog, then `take` of what was chosen.
  void openConfigFile();
  // The interactive update check and its alert.
  void checkForUpdates();
  // Takes files and links handed to the app, in order: files go to the
  // keeper's offer (a refusal is one line on standard error), import links
  // under the main scheme become the offered link, anything else is
  // dropped. When anything was taken, the main window is raised once and
  // asked to show the import sheet.
  void take(const std::vector<std::string>& arguments);
  // The update model's two hooks.
  void installReady(const Updates::Prepared& prepared);
  void installRefused(const std::string& words);

  static constexpr int sheetPasses = 40;
  static constexpr double sheetPause = 0.025;
  static constexpr const char* chooseMessage = "Choose a WireGuard config to add as a tunnel.";
  static constexpr const char* offerRefused = "bramblecot (port): ";

  DaemonFace& daemon() { return daemon_; }
  Doors& doors() { return doors_; }
  Notify& notify() { return *notify_; }
  Updates& updates() { return *updates_; }
  Services& services() { return services_; }
  Defaults& defaults() { return defaults_; }
  // Made on first read.
  Keys& keys();
  Plane& plane();
  MenuBarItem* status() { return status_.get(); }

  bool launched() const { return launched_; }
  // Whether the one-second beat runs (from the launch on).
  bool beating() const { return beat_ != nullptr; }
  // Told at each tick of the beat, after its errands: the views that show
  // a time counted from a date read the clock again, whether or not the
  // daemon's report changed.
  Observers<>& seconds() { return seconds_; }
  bool filedNetworks() const { return filedNetworks_; }
  bool quitting() const { return quitting_; }

  // Activation policy: regular while the main or the Settings window is
  // visible or miniaturised, else accessory.
  static Windows::Policy wantedPolicy(Windows::Main main, bool settingsUp);

  // Writes `head` and `words` to the error sink as one line.
  void complain(std::string_view head, const std::string& words);

 private:
  void followWindows();
  void runCliErrand();
  void fileKnownNetworks();
  // Copies of the tunnels that await their config: few, and mostly none.
  std::vector<Proto::TunnelState> awaitingConfig() const;
  void offerLoginItem();
  void reregisterStale();
  void openAtLaunch();
  void announceUpdate();
  void setupOrStatusNotices();
  void waitForSheets(int pass);
  Offers& offers();
  // Runs `alert` (nothing when no alerts were given): the button index.
  int ask(const Alert& alert);

  DaemonFace& daemon_;
  Doors doors_;
  std::unique_ptr<Notify> notify_;
  std::unique_ptr<Updates> updates_;
  // The one the update model prepares with: blocked, discard and hand
  // over here are about the copy it prepared.
  std::shared_ptr<const Install> install_;
  Defaults& defaults_;
  Services services_;
  std::unique_ptr<Keys> keys_;
  std::unique_ptr<Plane> plane_;
  std::unique_ptr<MenuBarItem> status_;
  // The one-second beat, once launched.
  std::unique_ptr<seams::Ticket> beat_;
  Observers<> seconds_;
  bool launched_ = false;
  seams::Instant launchedAt_;
  std::function<void()> open_ = [] {};
  bool filedNetworks_ = false;
  bool lookingForNetworks_ = false;
  // The last look found no Wi-Fi network known.
  bool noNetworksKnown_ = false;
  std::optional<seams::Instant> reregisteredAt_;
  bool quitting_ = false;

  Windows& windows_;
  seams::Timeline& timeline_;
  seams::Executor post_;
  ErrorSink errors_;
  SecretsMaker secrets_;
  PresenceMaker presence_;
  MenuBarMaker menuBar_;
  std::function<bool()> sessionEnding_;
  Alerts* alerts_;
  Offers* offers_;
  std::unique_ptr<Offers> keysOffers_;
  FileChooser chooseFiles_;
  std::string running_;
  // What `Plane` is made with at the first tick.
  PlaneParts planeParts_;

  // Hooks, timers and tasks hold this weakly and do nothing once it is gone.
  Lifetime alive_;
};
