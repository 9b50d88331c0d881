#include "shell/qt_windows.hpp"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>

#include "controls/alert_box.hpp"
#include "settings-update/settings_pane.hpp"
#include "shell/app_delegate.hpp"
#include "shell/main_window.hpp"
#include "visual/access_settings.hpp"
#include "visual/animation.hpp"
#include "visual/pipes.hpp"

QtWindows::QtWindows(QObject* parent) : QObject(parent) {}

void QtWindows::watch(AppDelegate* delegate) {
  if (!delegate_ && delegate) qApp->installEventFilter(this);
  delegate_ = delegate;
}

bool QtWindows::eventFilter(QObject* watched, QEvent* event) {
  if (delegate_ && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow()) {
      if (event->type() == QEvent::Close) {
        delegate_->windowWillClose(widget->objectName().toStdString());
      } else if (event->type() == QEvent::WindowActivate) {
        delegate_->windowBecameKey();
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

void QtWindows::activate() {
  // There is no application-wide activation here; the window made key
  // next takes the focus.
}

Windows::Main QtWindows::main() {
  QWidget* window = Shell::mainWindow();
  if (!window) return Main::none;
  if (window->isMinimized()) return Main::miniaturised;
  if (window->isVisible()) return Main::visible;
  return Main::hidden;
}

void QtWindows::frontMain() {
  if (QWidget* window = Shell::mainWindow()) {
    window->raise();
    window->activateWindow();
  }
  AlertBox::raiseShown();
}

bool QtWindows::settingsUp() { return settings_ && (settings_->isVisible() || settings_->isMinimized()); }

void QtWindows::makeSettings() {
  if (settings_) return;
  SettingsPane* pane = nullptr;
  if (delegate_) {
    SettingsModel::Seams seams;
    seams.harness = delegate_->services().harness();
    pane = new SettingsPane(delegate_->keys(), delegate_->daemon(), delegate_->defaults(), seams);
  }
  settings_ = new SettingsWindow(pane, commands_);
  if (pane)
    pane->resized = [window = settings_] {
      if (window) window->resized();
    };
}

void QtWindows::frontSettings() {
  if (!settings_) return;
  settings_->show();
  settings_->raise();
  settings_->activateWindow();
  AlertBox::raiseShown();
}

void QtWindows::closeSettings() {
  if (settings_) settings_->close();
}

bool QtWindows::reduceMotion() { return AccessSettings::shared().current().reduceMotion; }

void QtWindows::newPipes() { PipeSeed::shared().again(); }

namespace {

// The sheets up now: window-modal dialogs on show, as windows of their own
// or inside the window they belong to.
QList<QDialog*> sheets() {
  QList<QDialog*> out;
  const auto up = [&out](QDialog* dialog) {
    if (dialog && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal) out.push_back(dialog);
  };
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    up(qobject_cast<QDialog*>(widget));
    for (QDialog* inside : widget->findChildren<QDialog*>())
      if (!inside->isWindow()) up(inside);
  }
  return out;
}

}  // namespace

bool QtWindows::sheetUp() { return !sheets().isEmpty(); }

void QtWindows::endSheets() {
  for (QDialog* sheet : sheets()) sheet->reject();
}

// quit() would ask every window to close first, and an alert without an
// escape button refuses, so an open alert would keep the app alive through
// Quit and SIGTERM alike; exit() ends every running loop, the alert's too,
// which then answers as closed without a button.
void QtWindows::terminate() { QCoreApplication::exit(0); }
