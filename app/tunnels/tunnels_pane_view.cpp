#include "tunnels/tunnels_pane_view.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include "tunnels/policy_bubble.hpp"
#include "tunnels/policy_desk.hpp"
#include "tunnels/policy_entries.hpp"
#include "tunnels/policy_views.hpp"
#include "tunnels/share_source.hpp"
#include "visual/backdrops.hpp"

namespace {

ColorScheme schemeOf(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

}  // namespace

TunnelsPaneView::TunnelsPaneView(TunnelsPane::Parts parts, StartsItself startsItself, QWidget* parent,
                                 Motion::Timeline& timeline)
    : QWidget(parent),
      daemon(parts.daemon),
      plane(parts.plane),
      keys(parts.keys),
      clock(parts.clock),
      timeline(timeline),
      startsItself(std::move(startsItself)) {
  setObjectName("tunnels");
  Doors& doors = parts.doors;
  pane = std::make_unique<TunnelsPane>(std::move(parts));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  live = new QWidget(this);
  live->setObjectName("paneContent");
  // The content takes the keys; the window shows no focus frame for it.
  live->setFocusPolicy(Qt::StrongFocus);
  live->setAttribute(Qt::WA_MacShowFocusRect, false);
  live->installEventFilter(this);
  outer->addWidget(live);

  auto* liveLayout = new QVBoxLayout(live);
  liveLayout->setContentsMargins(0, 0, 0, 0);
  ground = new Ground(live, timeline);
  liveLayout->addWidget(ground);
  auto* groundLayout = new QVBoxLayout(ground);
  groundLayout->setContentsMargins(0, 0, 0, 0);

  scroll = new QScrollArea(ground);
  scroll->setObjectName("paneScroll");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidgetResizable(true);
  scroll->setFocusPolicy(Qt::NoFocus);
  // The ground shows through the scroll area.
  scroll->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->viewport()->installEventFilter(this);
  groundLayout->addWidget(scroll);

  holder = new QWidget;
  holder->setAutoFillBackground(false);
  holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);

  PlateActions actions;
  TunnelsPane* model = pane.get();
  actions.switchTo = [model](const Proto::TunnelState& tunnel, bool up) { model->switchTo(tunnel, up); };
  actions.open = [model](const std::string& name) {
    model->setPicked(name);
    model->toggleOpen(name);
  };
  actions.remove = [model](const Proto::TunnelState& tunnel) { model->remove(tunnel); };
  actions.renew = [model](const Proto::TunnelState&) {
    model->setMissing("Renewing a term is the next piece of work in this window.");
  };
  actions.edit = [model](const Proto::TunnelState& tunnel) {
    model->setEditingTunnel(tunnel.name);
    model->setShowingPolicy(true);
  };
  actions.editPolicy = [model] { model->setShowingPolicy(true); };
  actions.sync = [this] { plane.sync(); };
  actions.setImporting = [&doors](bool on) { doors.setImporting(on); };
  actions.setShowingCode = [&doors](bool on) { doors.setShowingCode(on); };
  actions.placedPlate = [this, model](const QRectF& frame) {
    const bool moved = frame.height() != model->plateFrame().height();
    model->placedPlate(frame);
    if (moved) soon();
  };
  actions.placedPencil = [model](const QRectF& frame) { model->placedPencil(frame); };
  plateWidget = new TunnelsPlate(std::move(actions), clock, this, holder, timeline);
  holderLayout->addWidget(plateWidget);
  holderLayout->addStretch(1);
  scroll->setWidget(holder);

  paneToken = pane->observe([this](TunnelsPane::Field field) {
    if (field == TunnelsPane::Field::keyboard || field == TunnelsPane::Field::pencilFrame) return;
    soon();
  });
  daemonToken = daemon.observe([this] { soon(); });
  planeToken = plane.observe([this] { soon(); });

  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { pane->setAppActive(state == Qt::ApplicationActive); });

  const ColorScheme scheme = schemeOf(palette());
  ground->setScheme(scheme);
  plateWidget->setScheme(scheme);
  redraw();
}

void TunnelsPaneView::followPolicies(Daemon& model) {
  if (policies) return;
  policyDesk = std::make_unique<DaemonPolicyDesk>(model);
  share = std::make_unique<StandInShareSource>(keys);
  entries = std::make_unique<PolicyEntries>(
      PolicyEntries::Parts{*pane, *policyDesk, *share, plane, clock, PolicyViews::of(model)});
  policies = new PolicyBubble(this, timeline);
  policies->setScheme(schemeOf(palette()));
  policies->setGeometry(rect());
  policies->follow(*pane, *entries);
  policies->show();
  policies->raise();
  soon();
}

TunnelsPaneView::~TunnelsPaneView() {
  // The bubble reads the entries and the pane, which go after it.
  delete policies;
  if (watched) watched->removeEventFilter(this);
  pane->unobserve(paneToken);
  daemon.unobserve(daemonToken);
  plane.unobserve(planeToken);
}

PlateValues TunnelsPaneView::plateValues(const TunnelsPane& pane, const PaneDesk& daemon, const Plane& plane,
                                         bool startsItself) {
  PlateValues values;
  values.tunnels = pane.tunnels();
  values.opened = pane.opened();
  values.loading = pane.loading();
  values.loadingWords = TunnelsPane::loadingWords(startsItself);
  values.holding = pane.holding(values.tunnels);
  values.order = pane.order();
  const std::optional<Synced>& synced = plane.synced();
  values.syncing = synced && synced->kind == Synced::Kind::syncing;
  values.arrived = synced && synced->arrivedAny();
  if (synced) values.synced = synced->words();
  if (daemon.state()) values.here = daemon.state()->ssid;
  values.autoOn = pane.autoOn(values.tunnels);
  values.fresh = pane.fresh(values.tunnels);
  values.privacy = pane.privacy(values.tunnels);
  if (auto bite = pane.bite(pane.status())) values.bites.push_back(*bite);
  values.aim = pane.aim();
  return values;
}

std::optional<TunnelsPane::Key> TunnelsPaneView::keyOf(int key) {
  switch (key) {
    case Qt::Key_Down:
      return TunnelsPane::Key::down;
    case Qt::Key_Up:
      return TunnelsPane::Key::up;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return TunnelsPane::Key::enter;
    case Qt::Key_Space:
      return TunnelsPane::Key::space;
    case Qt::Key_Escape:
      return TunnelsPane::Key::escape;
    default:
      return std::nullopt;
  }
}

void TunnelsPaneView::soon() {
  if (pending) return;
  pending = true;
  QMetaObject::invokeMethod(this, [this] { redraw(); }, Qt::QueuedConnection);
}

void TunnelsPaneView::redraw() {
  pending = false;
  // Closed with no bubble open, the pane shows nothing, so nothing in it
  // runs while its window is away.
  const bool shown = !pane->shut() || pane->showingStatus() || pane->showingPolicy();
  live->setVisible(shown);
  if (!shown) return;

  const bool startsNow = startsItself && startsItself(daemon.trouble());
  const std::optional<Synced>& synced = plane.synced();
  ground->setWaiting(pane->loading() || (synced && synced->kind == Synced::Kind::syncing));
  plateWidget->setValues(plateValues(*pane, daemon, plane, startsNow));

  const QMargins margins(0, int(pane->topPadding()), 0, int(pane->bottomPadding(pane->status())));
  if (holderLayout->contentsMargins() != margins) holderLayout->setContentsMargins(margins);

  if (policies) {
    policies->setPencil(pane->pencilFrame().center());
    policies->refresh();
  }
}

void TunnelsPaneView::reportScroll() {
  const QRect area(scroll->mapTo(this, QPoint(0, 0)), scroll->size());
  pane->placedScroll(QRectF(area));
  soon();
}

void TunnelsPaneView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  watchWindow();
  pane->setAppActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
  reportScroll();
  live->setFocus(Qt::OtherFocusReason);
}

void TunnelsPaneView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (policies) policies->setGeometry(rect());
  reportScroll();
}

void TunnelsPaneView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    const ColorScheme scheme = schemeOf(palette());
    ground->setScheme(scheme);
    plateWidget->setScheme(scheme);
  }
}

void TunnelsPaneView::watchWindow() {
  QWidget* top = window();
  if (top == this || top == watched) return;
  if (watched) watched->removeEventFilter(this);
  watched = top;
  top->installEventFilter(this);
  if (QWindow* handle = top->windowHandle()) handle->installEventFilter(this);
}

void TunnelsPaneView::followCovered() {
  // Linux reports no occlusion: a window that is minimised or not mapped
  // counts as covered.
  const QWidget* top = watched;
  if (!top) return;
  const QWindow* handle = top->windowHandle();
  const bool exposed = top->isVisible() && !top->isMinimized() && (!handle || handle->isExposed());
  pane->setCovered(!exposed);
}

bool TunnelsPaneView::eventFilter(QObject* object, QEvent* event) {
  if (object == live) {
    switch (event->type()) {
      case QEvent::FocusIn:
        pane->setKeyboard(true);
        break;
      case QEvent::FocusOut:
        pane->setKeyboard(false);
        break;
      case QEvent::KeyPress: {
        auto* press = static_cast<QKeyEvent*>(event);
        if (press->modifiers() & ~Qt::KeypadModifier) break;
        const auto key = keyOf(press->key());
        // A key the model leaves goes on to the rest of the window.
        if (key && pane->press(*key)) return true;
        break;
      }
      default:
        break;
    }
    return false;
  }
  if (object == scroll->viewport() && event->type() == QEvent::Resize) {
    reportScroll();
    return false;
  }
  if (watched && (object == watched.data() || object == watched->windowHandle())) {
    switch (event->type()) {
      case QEvent::Close:
        pane->setShut(true);
        break;
      case QEvent::Show:
        pane->setShut(false);
        followCovered();
        break;
      case QEvent::Hide:
      case QEvent::WindowStateChange:
      case QEvent::Expose:
        followCovered();
        break;
      default:
        break;
    }
  }
  return false;
}
