#pragma once
// The main window (id "tunnels") and its root, which shows one of three
// pages (or, until the held accounts are known, its backdrop) by the page
// rule and fits the window to the first-run pages. The
// decisions live in root_rule.hpp; these widgets draw and forward.

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "shell/app_delegate.hpp"
#include "shell/root_rule.hpp"

class QAction;

class RootView : public QWidget {
  Q_OBJECT
 public:
  explicit RootView(AppDelegate& delegate, QWidget* parent = nullptr);
  ~RootView() override;

  // None while the page waits for the account store's first answer.
  std::optional<Root::Page> page() const { return page_; }
  // Fits the main window to the first-run page shown, which wants `height`.
  void fit(double height);

 private:
  // `page` wants `height`: kept for when it shows, and fitted to now when
  // it is the page shown (a page that shows again asks nothing new).
  void wants(Root::Page page, double height);
  void follow();
  std::optional<Root::Page> wanted();
  // Fades `widget` from one opacity to another, then runs `done`.
  static void fade(QWidget* widget, double from, double to, std::function<void()> done);
  QWidget* pageWidget(std::optional<Root::Page> page);
  QWidget* tunnelsPage();
  QWidget* servicesPage();

  AppDelegate& delegate_;
  QStackedLayout* stack_ = nullptr;
  std::optional<Root::Page> page_;
  // The three pages, then the bare backdrop shown while the page waits.
  QWidget* pages_[4] = {};
  // The height each first-run page last asked for.
  std::map<Root::Page, double> wanted_;
  DaemonFace::Watch daemonWatch_;
  Observers<>::Watch keysWatch_;
  Observers<>::Watch engineWatch_;
};

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // `commands`: the app's four commands, shared with the Settings window.
  MainWindow(AppDelegate& delegate, const QList<QAction*>& commands, QWidget* parent = nullptr);
  ~MainWindow() override;
  RootView& root() { return *root_; }

 protected:
  // It opens inside the screen's room, as every window does.
  void showEvent(QShowEvent* event) override;

 private:
  RootView* root_ = nullptr;
};

namespace Shell {
// The first main window made (its id begins with "tunnels"), while it
// lives and stands as a window of its own.
QWidget* mainWindow();
}  // namespace Shell
