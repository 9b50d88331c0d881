/*
 * Runs the menu-bar tray icon and its menu. refresh, called on each clock tick, hands what the
 * daemon shows to mark_, which decides whether to redraw; draw renders the picture at the current
 * pixel ratio and sets it on the tray icon. A timer at about 30 frames a second drives breathing
 * frames, running only while the mark breathes and the tray is available. Each desktop hook left
 * empty falls back to the platform's own, and the menu is rebuilt from version facts whenever it
 * opens or the icon is right-clicked.
 */
#include "shell/menubar/status_item.hpp"

#include "controls/symbols.hpp"
#include "controls/tinted_menu.hpp"
#include "settings-update/app_bundle.hpp"
#include "shell/app_delegate.hpp"
#include "settings-update/services.hpp"
#include "visual/access_settings.hpp"
#include "visual/animation.hpp"
#include "visual/platform.hpp"
#include "visual/theme.hpp"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <utility>

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// The self-update model's download; idle without a model.
StatusLook::Fetch fetchOf(const Updates* updates) { return updates ? updates->fetch() : StatusLook::Fetch{}; }

}  // namespace

StatusItem::Bundle StatusItem::Bundle::ofThisApp() {
  // The app's and daemon's versions come from the compile-time version macros.
  return {AppBundle::ownVersion(BRAMBLECOT_VERSION), AppBundle::ownDaemonVersion(BRAMBLECOT_DAEMON_VERSION)};
}

StatusItem::StatusItem(DaemonFace& daemon, Defaults& defaults, MenuBarHooks hooks, Bundle bundle, bool harness,
                       Desktop desktop)
    : daemon_(daemon),
      defaults_(defaults),
      hooks_(std::move(hooks)),
      bundle_(std::move(bundle)),
      harness_(harness),
      desktop_(std::move(desktop)),
      mark_(false) {
  // Empty hooks become no-ops, except quitting, which quits the application, and showing, which
  // reports false; later calls never check for empty.
  if (!hooks_.raise) hooks_.raise = [] {};
  if (!hooks_.settings) hooks_.settings = [] {};
  if (!hooks_.checkForUpdates) hooks_.checkForUpdates = [] {};
  if (!hooks_.quitting) hooks_.quitting = [] { QCoreApplication::quit(); };
  if (!hooks_.showing) hooks_.showing = [] { return false; };
  if (!desktop_.darkBar) desktop_.darkBar = [] { return PlatformAppearance::system() == ColorScheme::dark; };
  if (!desktop_.pixelRatio) desktop_.pixelRatio = [] { return PlatformDisplay::scale(); };
  if (!desktop_.copy) desktop_.copy = [](const QString& words) { PlatformPasteboard::copy(words); };
  // The default reads tray_ when called, so it gives an empty rectangle until the tray exists.
  if (!desktop_.iconGeometry) desktop_.iconGeometry = [this] { return tray_ ? tray_->geometry() : QRect(); };
  if (!desktop_.pointer) desktop_.pointer = [] { return QCursor::pos(); };
  if (!desktop_.trayUp) desktop_.trayUp = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  if (!desktop_.access) desktop_.access = &AccessSettings::shared();
  // Tray availability is asked now, then again only from refresh.
  trayUp_ = desktop_.trayUp();

  blink_ = new QTimer(this);
  blink_->setTimerType(Qt::PreciseTimer);
  // 1000 / 30 truncates to 33 ms, a little over 30 frames a second.
  blink_->setInterval(std::chrono::milliseconds(1000 / 30));
  connect(blink_, &QTimer::timeout, this, &StatusItem::breathe);
  // Reduce Motion turned on or off while the app runs: the mark stops or
  // starts breathing at once, not at the next tick.
  connect(desktop_.access, &AccessSettings::changed, this, &StatusItem::refresh);

  menu_ = std::make_unique<QMenu>();
  menu_->setStyle(&TintedMenu::style());
  // Rebuilding on aboutToShow keeps the version line current each time the menu opens.
  connect(menu_.get(), &QMenu::aboutToShow, this, &StatusItem::rebuildMenu);
  rebuildMenu();

  tray_ = std::make_unique<QSystemTrayIcon>();
  tray_->setToolTip(QStringLiteral("Bramblecot"));
  // No context menu is handed to the tray: it would pop it at the pointer,
  // over the icon. clicked() places it under the icon instead.
  connect(tray_.get(), &QSystemTrayIcon::activated, this, &StatusItem::clicked);

  // The mark starts from its first look for the bar's current shade and is drawn once before the
  // icon is shown.
  mark_.redrawn(StatusLook::first(darkMenuBar()));
  draw();
  tray_->show();
  // The mark is otherwise drawn only when what it shows changes; a switch
  // of the greyscale setting shows at once.
  greyscaleWatch_ = defaults_.watch(Services::greyscaleKey, [this] { draw(); });
}

StatusItem::~StatusItem() {
  // The tray icon refers to the menu; let it go first.
  tray_.reset();
}

MenuBarMaker StatusItem::maker(Bundle bundle, Desktop desktop) {
  // The bundle and desktop are held by the maker and copied into each item it makes; the daemon,
  // defaults and harness flag come from the delegate when it is called.
  return [bundle = std::move(bundle), desktop = std::move(desktop)](AppDelegate& delegate, MenuBarHooks hooks) {
    return std::unique_ptr<MenuBarItem>(new StatusItem(delegate.daemon(), delegate.defaults(), std::move(hooks), bundle,
                                                       delegate.services().harness(), desktop));
  };
}

bool StatusItem::darkMenuBar() const { return desktop_.darkBar(); }

// A missing greyscale setting counts as off.
bool StatusItem::greyscale() const { return defaults_.boolean(Services::greyscaleKey).value_or(false); }

bool StatusItem::stillness() const { return desktop_.access->current().reduceMotion; }

bool StatusItem::timerRunning() const { return blink_->isActive(); }

void StatusItem::refresh() {
  // The mark shows nothing of a tunnel but its switch: while no switch
  // changed, the tunnels are not looked at again.
  const auto& state = daemon_.state();
  const auto& switches = daemon_.sights().switches;
  std::optional<StatusLook::Seen> seen;
  // A new Seen is built only when the state's presence or the switches changed; otherwise mark_ is
  // given nullopt.
  if (sawState_ != state.has_value() || switches != sawSwitches_) {
    seen = state ? StatusLook::seen(state, daemon_.tunnels()) : StatusLook::Seen{};
    sawState_ = state.has_value();
    sawSwitches_ = switches;
  }
  const auto steps = mark_.refresh(std::move(seen), hooks_.showing(), stillness(), darkMenuBar());
  // Asking costs a round trip to the display server: asked when there is
  // something to paint or a breath to start, else every few seconds.
  bool cameUp = false;
  if (steps.draw || (mark_.breathing() && !blink_->isActive()) || ++sinceTrayAsked_ >= trayAskEvery) {
    sinceTrayAsked_ = 0;
    const bool up = desktop_.trayUp();
    // cameUp covers a tray that appears after a draw was skipped for want of one, so the owed
    // picture is painted on this tick.
    cameUp = up && !trayUp_;
    trayUp_ = up;
  }
  // The timer follows after trayUp_ is updated, so a tray that went away stops breathing on this
  // tick.
  followTimer();
  if (steps.draw || (cameUp && unpainted_)) draw();
}

void StatusItem::followTimer() {
  const bool wanted = mark_.breathing() && trayUp_;
  if (wanted && !blink_->isActive()) blink_->start();
  if (!wanted && blink_->isActive()) blink_->stop();
}

void StatusItem::breathe() {
  // Each timer tick advances the mark's frame, repainting only when frameTick reports a change.
  if (mark_.frameTick()) draw();
}

void StatusItem::draw() {
  if (!trayUp_) {
    // The draw is owed: unpainted_ makes refresh draw once the tray comes up.
    unpainted_ = true;
    return;
  }
  unpainted_ = false;
  const auto picture = StatusLook::picture(mark_.drawn(), harness_, greyscale(), mark_.blink());
  image_ = render(picture, desktop_.pixelRatio());
  tray_->setIcon(QIcon(QPixmap::fromImage(image_)));
}

void StatusItem::paint(QPainter& painter, const StatusLook::Picture& picture, const QRectF& target) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(target.topLeft());
  // Picture coordinates are in StatusLook::side units; a 144-wide target with side 18 scales by 8.
  painter.scale(target.width() / StatusLook::side, target.height() / StatusLook::side);
  painter.setPen(Qt::NoPen);
  for (const auto& tile : picture.tiles) {
    QColor colour = tile.colour.color();
    colour.setAlphaF(float(tile.alpha));
    painter.setBrush(colour);
    painter.drawRoundedRect(tile.rect, picture.radius, picture.radius);
  }
  painter.restore();
}

QImage StatusItem::render(const StatusLook::Picture& picture, double ratio) {
  // A zero, negative or NaN ratio falls back to 1. The image carries the ratio so it shows at side
  // logical pixels: side 18 at ratio 2 gives 36×36 device pixels, and never fewer than one.
  if (!(ratio > 0)) ratio = 1;
  const int pixels = std::max(1, int(std::lround(StatusLook::side * ratio)));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(ratio);
  QPainter painter(&image);
  paint(painter, picture, QRectF(0, 0, StatusLook::side, StatusLook::side));
  painter.end();
  return image;
}

void StatusItem::clicked(QSystemTrayIcon::ActivationReason reason) {
  // Any activation but the context one raises the main window; the context one rebuilds the menu
  // and pops it under the icon.
  if (reason != QSystemTrayIcon::Context) {
    hooks_.raise();
    return;
  }
  rebuildMenu();
  const QRect icon = desktop_.iconGeometry();
  const QPoint pointer = desktop_.pointer();
  // The screen comes from the icon's centre, or the pointer when the icon's geometry is empty,
  // then the primary screen; with no screen the bounds are empty.
  QScreen* screen = QGuiApplication::screenAt(icon.isEmpty() ? pointer : icon.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect bounds = screen ? screen->geometry() : QRect();
  menu_->popup(StatusLook::menuAt(icon, pointer, menu_->sizeHint(), bounds));
}

StatusLook::VersionFacts StatusItem::versionFacts() const {
  StatusLook::VersionIn in;
  in.version = bundle_.version;
  if (hooks_.updates) in.newer = hooks_.updates->newerThan(in.version.empty() ? "?" : in.version);
  in.wanted = bundle_.daemonVersion;
  // The daemon's version is known only once the daemon has reported state; manifestKnown needs
  // both an update model and a latest value.
  if (const auto& state = daemon_.state()) in.daemonVersion = state->daemonVersion;
  in.fetch = fetchOf(hooks_.updates);
  in.manifestKnown = hooks_.updates && hooks_.updates->latest().has_value();
  return StatusLook::versionFacts(in);
}

void StatusItem::rebuildMenu() {
  menu_->clear();
  const auto facts = versionFacts();
  // The menu wears the app's theme, whatever the bar behind the icon.
  const QPalette palette = menu_->palette();
  const bool dark = palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
  for (const auto& entry : StatusLook::menu(facts)) {
    using K = StatusLook::Entry::Kind;
    if (entry.kind == K::separator) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(text(entry.title));
    if (!entry.shortcut.empty()) {
      // The shortcut is Ctrl plus the entry's key in upper case, so "q" becomes Ctrl+Q.
      action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + text(entry.shortcut).toUpper()));
      action->setShortcutVisibleInContextMenu(true);
    }
    switch (entry.kind) {
      case K::checkForUpdates: connect(action, &QAction::triggered, this, [this] { hooks_.checkForUpdates(); }); break;
      case K::settings: connect(action, &QAction::triggered, this, [this] { hooks_.settings(); }); break;
      case K::quit: connect(action, &QAction::triggered, this, [this] { hooks_.quitting(); }); break;
      case K::version: {
        connect(action, &QAction::triggered, this, &StatusItem::versionLine);
        // The line's words and its symbol take the line's colour.
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        QColor colour;
        switch (StatusLook::tone(facts.mark)) {
          case StatusLook::Tone::go: colour = Theme::go(scheme); break;
          case StatusLook::Tone::warn: colour = Theme::warn(scheme); break;
          case StatusLook::Tone::accent: colour = palette.color(QPalette::Highlight); break;
          case StatusLook::Tone::label: colour = palette.color(QPalette::WindowText); break;
        }
        TintedMenu::tint(*action, colour);
        // A symbol is set only when the mark names one Symbols has, at 18 pixels in the line's
        // colour.
        if (facts.mark && Symbols::has(text(*facts.mark)))
          action->setIcon(Symbols::icon(text(*facts.mark), 18, colour));
        break;
      }
      case K::separator: break;
    }
  }
}

void StatusItem::versionLine() {
  const auto facts = versionFacts();
  // With a downloadable update and a model the line downloads it and opens it when done; otherwise
  // the line's title is copied.
  if (facts.downloadable && hooks_.updates) {
    hooks_.updates->download(Updates::Then::open);
    return;
  }
  desktop_.copy(text(facts.title));
}
