#include "shell/bramblecot_app.hpp"

#include <cstdlib>

#include "account/plane_http.hpp"
#include "account/polkit_authority.hpp"
#include "controls/alert_box.hpp"
#include "settings-update/app_bundle.hpp"
#include "settings-update/update_desktop.hpp"

#include <QAction>
#include <QApplication>

#include "visual/focus_in_sight.hpp"
#include "visual/focus_ring.hpp"
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QKeySequence>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/harness_mode.hpp"
#include "link/daemon.hpp"
#include "link/link.hpp"
#include "shell/freedesktop_centre.hpp"
#include "shell/session_watch.hpp"
#include "settings-update/systemd_manager.hpp"
#include "visual/access_settings.hpp"
#include "visual/animation.hpp"
#include "visual/platform.hpp"
#include "visual/theme.hpp"

#ifndef BRAMBLECOT_VERSION
#define BRAMBLECOT_VERSION "?"
#endif

namespace {

// The desktop's palette as the application started, for `system`.
QPalette& desktopPalette() {
  static QPalette palette = QApplication::palette();
  return palette;
}

// The write end of the signal pipe; the handler only writes one byte.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!::write(signalPipe[1], &byte, 1);
  errno = saved;
}

// The session bus; in harness mode BRAMBLECOT_NOTIFICATIONS_BUS may name
// another, so an app kept on a private bus (its own keyring) still shows
// its notices on the desktop's server.
QDBusConnection notificationsBus() {
  const char* address = std::getenv("BRAMBLECOT_NOTIFICATIONS_BUS");
  if (!harnessMode() || !address || !*address) return QDBusConnection::sessionBus();
  return QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("bramblecot-notifications"));
}

// In unattended test runs BRAMBLECOT_PRESS ("Download and Install|OK") has
// the app answer its alerts itself, so a whole update can run with no one
// at the screen; each alert is then written to BRAMBLECOT_PRESS_LOG as a JSON
// line with this process's id and the app's version, which is how a run
// tells the copy that an update started from the one it replaced.
std::unique_ptr<PressingAlerts> pressingAlerts(Alerts& shown, std::string version) {
  const char* titles = std::getenv("BRAMBLECOT_PRESS");
  if (!unattendedTest() || !titles) return nullptr;
  const char* log = std::getenv("BRAMBLECOT_PRESS_LOG");
  auto note = [log = QString::fromLocal8Bit(log ? log : ""), version = QString::fromStdString(version)](
                  const Alert& alert, const std::string& pressed) {
    if (log.isEmpty()) return;
    QFile file(log);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    const QJsonObject line{{"pid", qint64(::getpid())},
                           {"version", version},
                           {"message", QString::fromStdString(alert.message)},
                           {"informative", QString::fromStdString(alert.informative)},
                           {"pressed", QString::fromStdString(pressed)}};
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
  };
  return std::make_unique<PressingAlerts>(shown, PressingAlerts::titles(titles), std::move(note));
}

}  // namespace

BramblecotApp::BramblecotApp(AppDelegate::SecretsMaker secrets, MenuBarMaker menuBar, QObject* parent,
                             std::string harness, seams::Timeline* timeline)
    : QObject(parent), session_(new SessionWatch(this)), timing_(timeline ? *timeline : Motion::eventLoop()) {
  (void)desktopPalette();
  // Every button the keyboard reaches shows it, in the worn theme's accent.
  new FocusRing([] { return PlatformAppearance::current(); }, this);
  // Wherever the keyboard takes the focus, the view follows it.
  new FocusInSight(this);
  const seams::Executor executor = QtSeams::executor();
  // In harness mode the harness daemon beside this program is the job;
  // else systemd keeps it, with the unit the running bundle carries.
  std::unique_ptr<ServiceManager> manager;
  if (harnessMode()) {
    manager = std::make_unique<HarnessManager>(harness.empty() ? HarnessManager::besideSelf() : std::move(harness),
                                               std::getenv("BRAMBLECOT_SOCKET"), executor);
  } else {
    manager = std::make_unique<SystemdManager>(QDBusConnection::systemBus(),
                                               AppBundle::running().value_or(std::string()));
  }
  jobs_ = std::make_unique<DesktopJobs>(std::string(), std::string(), std::move(manager));

  AppDelegate::Parts parts;
  daemon_ = Daemon::make(executor, timing_);
  parts.daemon = daemon_.get();
  // Without a session bus there is no notification server to reach.
  std::unique_ptr<Centre> centre;
  if (QDBusConnection bus = notificationsBus(); bus.isConnected()) centre = std::make_unique<FreedesktopCentre>(bus);
  parts.notify = std::make_unique<CentreNotify>(std::move(centre), defaults_, Link::standardError);
  parts.defaults = &defaults_;
  parts.jobs = jobs_.get();
  parts.windows = &windows_;
  parts.post = executor;
  parts.errors = Link::standardError;
  parts.secrets = std::move(secrets);
  parts.timeline = &timing_;
  parts.presence = [at = &timing_] {
    PresenceParts presence;
    presence.timeline = at;
    presence.authority = std::make_shared<PolkitAuthority>(QString(), &Motion::eventLoop());
    // The window that had the focus before the authority's dialog took it.
    auto before = std::make_shared<QPointer<QWidget>>();
    presence.active = [before] {
      *before = QApplication::activeWindow();
      return QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
    presence.activate = [before] {
      if (QWidget* window = before->data()) {
        window->raise();
        window->activateWindow();  // a request only, under Wayland
      }
      AlertBox::raiseShown();
    };
    return presence;
  };
  parts.menuBar = std::move(menuBar);
  parts.harness = harnessMode();
  parts.running = AppBundle::ownVersion(BRAMBLECOT_VERSION);
  // Sign-ins and updates go to one place.
  const PlaneEndpoint endpoint = PlaneEndpoint::chosen(
      parts.harness, [this](std::string_view key) { return defaults_.text(key); }, Link::standardError);
  plane_ = std::make_unique<PlaneHttp>(endpoint);
  parts.planeOrigin = endpoint.origin;
  parts.planeTransport = plane_.get();
  parts.planeLog = planeLogLine;
  parts.sessionEnding = [session = session_] { return session->ending(); };
  pressing_ = pressingAlerts(alerts_, parts.running);
  parts.alerts = pressing_ ? static_cast<Alerts*>(pressing_.get()) : &alerts_;
  parts.chooseFiles = QtDialogs::chooseConfigs;
  parts.install = std::make_shared<const Install>();
  parts.updates = desktopUpdates(endpoint, Updates::installing(parts.install), executor);
  delegate_ = std::make_unique<AppDelegate>(std::move(parts));

  for (const auto& entry : Root::commands) {
    auto* action = new QAction(QString::fromUtf8(entry.title.data(), qsizetype(entry.title.size())), this);
    action->setShortcut(QKeySequence(QString::fromUtf8(entry.shortcut.data(), qsizetype(entry.shortcut.size()))));
    action->setShortcutContext(Qt::WindowShortcut);
    const Root::Command which = entry.command;
    connect(action, &QAction::triggered, this, [this, which] { command(which); });
    commands_.append(action);
  }
  windows_.setCommands(commands_);
  windows_.watch(delegate_.get());

  delegate_->hand([this] { open(); });
  // Whoever writes the choice (a picker, the cycle, another window), the
  // app wears it at once.
  themeWatch_ = defaults_.watch(ThemeChoices::key, [this] { themeChanged(); });
  // The desktop's preferred scheme, as it is first read and whenever the
  // user changes it, shows where the app follows the desktop.
  connect(&AccessSettings::shared(), &AccessSettings::schemeChanged, this, [this] {
    if (wearing_.followsDesktop()) wear(ThemeChoice::system);
  });
}

BramblecotApp::~BramblecotApp() {
  windows_.watch(nullptr);
  qApp->removeEventFilter(&windows_);
  delete window_.data();
  delete windows_.settings();
}

void BramblecotApp::identify() {
  QApplication::setOrganizationName("quillfern");
  QApplication::setOrganizationDomain("io.quillfern");
  QApplication::setApplicationName("Bramblecot");
  // No display name: a platform that has one appends it to every window
  // title ("Bramblecot Settings — Bramblecot"), and the windows carry the
  // titles they are given, exactly.
  // Closing the last window leaves the app running in the menu bar.
  QApplication::setQuitOnLastWindowClosed(false);
}

void BramblecotApp::launch() {
  // The desktop's settings are read before anything shows, so the first
  // window and the tray mark already follow them. A portal slower than
  // that holds the launch no longer: its answer is followed when it comes.
  const auto begin = [this] {
    if (std::exchange(launching_, true)) return;
    QTimer::singleShot(0, this, [this] {
      delegate_->didFinishLaunching();
      // In unattended test runs, the update command as if chosen from the
      // menu, for runs of a whole update with no one at the screen.
      const char* check = std::getenv("BRAMBLECOT_CHECK_AT_LAUNCH");
      if (unattendedTest() && check && *check) delegate_->checkForUpdates();
    });
  };
  settingsWait_ = timing_.after(settingsWithin, begin);
  AccessSettings::shared().whenSettled(this, begin);
}

void BramblecotApp::command(Root::Command command) {
  switch (command) {
    case Root::Command::addTunnel: delegate_->doors().setImporting(true); break;
    case Root::Command::open: delegate_->openConfigFile(); break;
    case Root::Command::quit: delegate_->quit(); break;
    case Root::Command::settings: delegate_->showSettingsWindow(); break;
  }
}

void BramblecotApp::open() {
  if (window_.isNull()) window_ = new MainWindow(*delegate_, commands_);
  // Each time the window comes up it wears the stored theme, as a window
  // made afresh would: a choice stored while it was closed shows now.
  const bool appears = !window_->isVisible();
  window_->showNormal();
  window_->raise();
  window_->activateWindow();
  AlertBox::raiseShown();
  if (appears) {
    if (auto choice = wearing_.appear(ThemeChoices::read(defaults_.text(ThemeChoices::key)))) wear(*choice);
  }
}

void BramblecotApp::wear(ThemeChoice choice) {
  switch (choice) {
    case ThemeChoice::system: {
      const auto over = PlatformAppearance::systemOver(desktopPalette(), AccessSettings::shared().scheme());
      QApplication::setPalette(over ? Theme::palette(*over, desktopPalette()) : desktopPalette());
      break;
    }
    case ThemeChoice::light: QApplication::setPalette(Theme::palette(ColorScheme::light, desktopPalette())); break;
    case ThemeChoice::dark: QApplication::setPalette(Theme::palette(ColorScheme::dark, desktopPalette())); break;
  }
}

void BramblecotApp::themeChanged() {
  if (auto choice = wearing_.changed(ThemeChoices::read(defaults_.text(ThemeChoices::key)))) wear(*choice);
}

void BramblecotApp::quitOnSignals() {
  if (signals_) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return;
  signals_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(signals_, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    session_->ask([this] { delegate_->quit(); });
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

void BramblecotApp::opened(const QStringList& arguments) {
  if (arguments.isEmpty()) {
    (void)delegate_->shouldHandleReopen(delegate_->windowShowing());
    return;
  }
  std::vector<std::string> taken;
  for (const QString& argument : arguments) taken.push_back(argument.toStdString());
  delegate_->take(taken);
}
