#pragma once
// The delegate's windows seam over Qt's top-level widgets, and the watch
// that reports window events (closing, becoming key) to the delegate.

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

#include "shell/settings_window.hpp"
#include "shell/windows.hpp"

class AppDelegate;
class QAction;

class QtWindows final : public QObject, public Windows {
  Q_OBJECT
 public:
  explicit QtWindows(QObject* parent = nullptr);

  // Window events go to `delegate` from now on.
  void watch(AppDelegate* delegate);
  // The commands the Settings window carries.
  void setCommands(QList<QAction*> commands) { commands_ = std::move(commands); }

  void activate() override;
  Main main() override;
  void frontMain() override;
  bool settingsMade() override { return !settings_.isNull(); }
  bool settingsUp() override;
  void makeSettings() override;
  void frontSettings() override;
  void closeSettings() override;
  Policy policy() override { return policy_; }
  // Nothing to do on this desktop; the decision is kept (see windows.hpp).
  void setPolicy(Policy policy) override { policy_ = policy; }
  bool reduceMotion() override;
  void newPipes() override;
  bool sheetUp() override;
  void endSheets() override;
  void terminate() override;

  SettingsWindow* settings() { return settings_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppDelegate* delegate_ = nullptr;
  QPointer<SettingsWindow> settings_;
  QList<QAction*> commands_;
  Policy policy_ = Policy::regular;
};
