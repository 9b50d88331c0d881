#include "shell/main_window.hpp"

#include <QAction>
#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "settings-update/first_open.hpp"
#include "shell/pane_sheet_bodies.hpp"
#include "shell/qt_seams.hpp"
#include "settings-update/services_gate_view.hpp"
#include "tunnels/tunnel_order.hpp"
#include "tunnels/tunnels_pane_view.hpp"
#include "visual/screen_room.hpp"

RootView::RootView(AppDelegate& delegate, QWidget* parent) : QWidget(parent), delegate_(delegate) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  pages_[0] = servicesPage();
  pages_[1] = new FirstOpen(
      delegate_.keys(), delegate_.defaults(), [this] { delegate_.showSettingsWindow(); },
      [this](double height) { wants(Root::Page::firstOpen, height); }, this);
  pages_[2] = tunnelsPage();
  pages_[1]->setObjectName("firstOpen");
  pages_[2]->setObjectName("tunnels");
  pages_[3] = new QWidget(this);
  pages_[3]->setObjectName("backdrop");
  for (QWidget* page : pages_) stack_->addWidget(page);

  // The pages read the account models; reading them makes them.
  (void)delegate_.plane();
  page_ = wanted();
  stack_->setCurrentWidget(pageWidget(page_));
  // The page follows the recorded failure and the held accounts as they change.
  daemonWatch_ = delegate_.daemon().watch([this](DaemonFace::Field) { follow(); });
  keysWatch_ = delegate_.keys().watch([this] { follow(); });
  // And the daemon job's state, which systemd gives later.
  engineWatch_ = delegate_.services().watchEngine([this] { follow(); });
}

RootView::~RootView() = default;

QWidget* RootView::tunnelsPage() {
  Services& services = delegate_.services();
  auto* view = new TunnelsPaneView(TunnelsPane::Parts{delegate_.daemon(), delegate_.keys(), delegate_.plane(),
                                                      delegate_.doors(), delegate_.defaults(), Motion::eventLoop(),
                                                      QGuiApplication::applicationState() == Qt::ApplicationActive,
                                                      Tunnel::titleCollator(), &delegate_.seconds()},
                                   services, PaneSheetBodies::over(delegate_.keys()), this);
  view->followPolicies(PaneSheetBodies::editors(delegate_.daemon(), delegate_.defaults()));
  return view;
}

QWidget* RootView::servicesPage() {
  auto gate = ServicesGate::make(delegate_.services(), [this](std::string_view head, const std::string& words) {
    delegate_.complain(head, words);
  });
  // A fresh gate asks for its height as it shows.
  wanted_.erase(Root::Page::services);
  auto* page = new ServicesGateView(
      std::move(gate), [this](double height) { wants(Root::Page::services, height); }, this);
  page->setObjectName("services");
  return page;
}

QWidget* RootView::pageWidget(std::optional<Root::Page> page) { return pages_[page ? static_cast<int>(*page) : 3]; }

std::optional<Root::Page> RootView::wanted() {
  const Keys& keys = delegate_.keys();
  const std::optional<bool> held = keys.accountsKnown() ? std::optional<bool>(!keys.accounts().empty()) : std::nullopt;
  return Root::page(delegate_.services(), delegate_.daemon().faltering(), held);
}

void RootView::follow() {
  const auto next = wanted();
  if (next == page_) return;
  QWidget* outgoing = pageWidget(page_);
  page_ = next;
  if (next == Root::Page::services) {
    // Shown again, the gate starts fresh.
    QWidget* stale = pages_[0];
    pages_[0] = servicesPage();
    stack_->insertWidget(0, pages_[0]);
    stack_->removeWidget(stale);
    stale->deleteLater();
  }
  QWidget* incoming = pageWidget(next);
  // The page that leaves fades out over the one that enters: a picture of
  // it lies on top while it goes.
  QLabel* leaving = nullptr;
  if (isVisible()) {
    leaving = new QLabel(this);
    leaving->setObjectName("leavingPage");
    leaving->setPixmap(outgoing->grab());
    leaving->setGeometry(outgoing->geometry());
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  stack_->setCurrentWidget(incoming);
  if (leaving) {
    leaving->show();
    leaving->raise();
    fade(leaving, 1, 0, [leaving] { leaving->deleteLater(); });
  }
  fade(incoming, 0, 1, [incoming] { incoming->setGraphicsEffect(nullptr); });
  // A first-run page shown again asks for no height it asked before: the
  // window takes it back from the page that stood there meanwhile.
  if (next) {
    if (const auto known = wanted_.find(*next); known != wanted_.end()) fit(known->second);
  }
}

void RootView::wants(Root::Page page, double height) {
  wanted_[page] = height;
  if (page == page_) fit(height);
}

void RootView::fade(QWidget* widget, double from, double to, std::function<void()> done) {
  // Over 0.3 s, easing out.
  auto* effect = new QGraphicsOpacityEffect(widget);
  effect->setOpacity(from);
  widget->setGraphicsEffect(effect);
  auto* animation = new QPropertyAnimation(effect, "opacity", widget);
  animation->setDuration(300);
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(animation, &QPropertyAnimation::finished, widget, std::move(done));
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void RootView::fit(double height) {
  QWidget* window = Shell::mainWindow();
  if (!window || !page_) return;
  const QRect g = window->geometry();
  const auto fitted = Root::fit(
      *page_, Root::Frame{double(g.x()), double(g.y()), double(g.width()), double(g.height())}, height);
  if (!fitted) return;
  ScreenRoom::place(window, QRect(int(fitted->x), int(fitted->y), int(fitted->width), int(fitted->height)));
}

namespace {

// The main window as made, rather than found on each ask: the clock reads
// it every second, and a walk of the top-level widgets visits every widget
// of the app, hundreds of them with a long tunnel list.
QPointer<QWidget>& madeMain() {
  static QPointer<QWidget> window;
  return window;
}

}  // namespace

MainWindow::MainWindow(AppDelegate& delegate, const QList<QAction*>& commands, QWidget* parent) : QWidget(parent) {
  setObjectName(Root::windowId);
  if (!madeMain()) madeMain() = this;
  setWindowTitle(Root::windowTitle);
  setMinimumSize(int(Root::minimumWidth), int(Root::minimumHeight));
  resize(int(Root::fitLeastWidth), int(Root::minimumHeight));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  root_ = new RootView(delegate, this);
  layout->addWidget(root_);
  addActions(commands);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ScreenRoom::place(this, geometry());
}

MainWindow::~MainWindow() {
  // The window lets go of its screen first: while it holds one, each widget
  // deleted takes itself and every widget inside it off the window's lists
  // to repaint, so the teardown went over a long list's thousands of
  // widgets once for each level they lie under.
  if (isWindow()) destroy();
}

QWidget* Shell::mainWindow() {
  QWidget* window = madeMain();
  return window && window->isWindow() ? window : nullptr;
}
