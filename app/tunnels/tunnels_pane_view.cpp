#include "tunnels/tunnels_pane_view.hpp"
#include "visual/rest.hpp"

#include <QApplication>

#include <algorithm>
#include <utility>
#include <vector>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include "controls/buttons.hpp"
#include "controls/presence_views.hpp"
#include "status/status_bubble_view.hpp"
#include "tunnels/blurred.hpp"
#include "tunnels/notice.hpp"
#include "tunnels/pane_sheets.hpp"
#include "tunnels/policy_bubble.hpp"
#include "tunnels/policy_entries.hpp"
#include "tunnels/policy_views.hpp"
#include "tunnels/tunnel_card.hpp"
#include "tunnels/share_source.hpp"
#include "visual/backdrops.hpp"
#include "visual/blur.hpp"
#include "visual/pipe_views.hpp"
#include "visual/platform.hpp"
#include "visual/bubble_view.hpp"
#include "visual/plate_view.hpp"
#include "visual/scrolling.hpp"

namespace {

// Raises `widgets`, siblings, to the top in this order (the last in
// front), unless they already stand so: a raise repaints all that the
// widget covers, and the bubbles cover the whole pane.
void stackOnTop(const std::vector<QWidget*>& widgets) {
  if (widgets.empty()) return;
  const QObjectList& siblings = widgets.front()->parentWidget()->children();
  const auto top = qsizetype(widgets.size());
  bool standing = siblings.size() >= top;
  for (qsizetype i = 0; standing && i < top; ++i) standing = siblings[siblings.size() - top + i] == widgets[i];
  if (standing) return;
  for (QWidget* widget : widgets) widget->raise();
}

// A clear layer under the open bubbles: a click anywhere on it closes them.
class TapCatcher : public QWidget {
 public:
  TapCatcher(std::function<void()> tapped, QWidget* parent) : QWidget(parent), tapped(std::move(tapped)) {
    setObjectName("tapCatcher");
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (rect().contains(event->position().toPoint())) tapped();
  }

 private:
  std::function<void()> tapped;
};

std::vector<Notice::Act> noticeActs(const TroubleNotice& trouble, Services& services) {
  std::vector<Notice::Act> acts;
  for (const TroubleNotice::Act& act : trouble.acts) {
    // What the act gives back is not the notice's to show.
    acts.push_back({QString::fromStdString(act.title),
                    [&services, offer = act.offer] { services.act(offer, [](std::optional<std::string>) {}); }});
  }
  return acts;
}

}  // namespace

TunnelsPaneView::TunnelsPaneView(TunnelsPane::Parts parts, Services& services, PaneSheetMakers makers, QWidget* parent,
                                 Motion::Timeline& timeline)
    : QWidget(parent),
      daemon(parts.daemon),
      plane(parts.plane),
      doors(parts.doors),
      services(services),
      timeline(timeline),
      presence(parts.keys.pending()),
      keys(parts.keys),
      clock(parts.timeline),
      seconds(parts.seconds) {
  setObjectName("tunnels");
  setAcceptDrops(true);
  pane = std::make_unique<TunnelsPane>(std::move(parts));
  sheets = std::make_unique<PaneSheets>(this, *pane, doors, keys, std::move(makers),
                                        [this] { return live->isVisible() || shownOnce; });

  layers = new QWidget(this);
  layers->setObjectName("paneLayers");
  live = new QWidget(layers);
  live->setObjectName("paneContent");
  // The content takes the keys; the window shows no focus frame for it.
  live->setFocusPolicy(Qt::StrongFocus);
  live->setAttribute(Qt::WA_MacShowFocusRect, false);
  live->installEventFilter(this);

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
  scroll->setWidgetResizable(true);
  // The area's own bar would take its width from the content; it keeps the
  // range and the wheel, and the indicator over the edge mirrors it.
  scrollIndicators = new Scrolling::Indicators(scroll, scheme(), {}, timeline);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->viewport()->installEventFilter(this);
  groundLayout->addWidget(scroll);

  holder = new QWidget;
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
  actions.renew = [model](const Proto::TunnelState&) { model->setMissing(TunnelsPane::renewWords); };
  actions.edit = [model](const Proto::TunnelState& tunnel) {
    model->setEditingTunnel(tunnel.name);
    model->setShowingPolicy(true);
  };
  actions.editPolicy = [model] { model->setShowingPolicy(true); };
  actions.sync = [this] { plane.sync(); };
  actions.setImporting = [this](bool on) { doors.setImporting(on); };
  actions.setShowingCode = [this](bool on) { doors.setShowingCode(on); };
  actions.placedPlate = [model](const QRectF& frame) { model->placedPlate(frame); };
  actions.placedPencil = [model](const QRectF& frame) { model->placedPencil(frame); };
  plateWidget = new TunnelsPlate(std::move(actions), clock, this, holder, timeline);
  holderLayout->addWidget(plateWidget);
  holderLayout->addStretch(1);
  Scrolling::holdSeeThrough(scroll, holder);

  catcher = new TapCatcher([model] { model->closeBubbles(); }, layers);
  catcher->hide();

  statusView = new StatusBubbleView(layers, timeline);
  statusView->setObjectName("statusBubble");
  connect(statusView, &StatusBubbleView::openChanged, this, [model](bool open) { model->setShowingStatus(open); });
  connect(statusView, &StatusBubbleView::panelGone, this, [model] {
    model->statusGone();
    // The large blurred layers of the glass and of the pane under it were
    // kept for the panel's frames; none is on screen now. Their pixels lie
    // in mappings of their own, which go back to the system as they go.
    Blur::forgetKept();
  });

  behind = new Blurred(live, timeline);
  // Under an open bubble the pane's content is blurred once per change of
  // it (a redraw that changes it, a scroll, a new scheme), not on every
  // frame of the bubble's figures.
  behind->setHeld(true);
  connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (behind->on()) behind->refresh();
  });
  troubled = new Blurred(layers, timeline);
  presenceView = new PresenceCard(this->presence, this, timeline);

  paneWatch = pane->watch([this](TunnelsPane::Field field) {
    switch (field) {
      case TunnelsPane::Field::keyboard: return;
      case TunnelsPane::Field::refused:
      case TunnelsPane::Field::routeHeld:
      case TunnelsPane::Field::missing: sheets->followAlert(); return;
      // A wheel step moves the plate and nothing else: what depends on
      // the list and its status stays as the last redraw left it.
      case TunnelsPane::Field::plateFrame:
      case TunnelsPane::Field::pencilFrame:
      case TunnelsPane::Field::scrollFrame: soonPlaced(); return;
      // Kept only while the daemon answers, when the plate holds no height:
      // it shows first in the redraw of a later loading. It follows the
      // plate's frame, which is told with it, on every frame of a card
      // growing; a whole redraw for each read the whole list again.
      case TunnelsPane::Field::restingPlateHeight: return;
      // What the "Edit tunnels" panel reads and nothing else does: its
      // entries are handed over again as the bubbles are placed. Each of
      // these comes as the panel opens; a whole redraw for each read the
      // whole list and worked out every card's values again.
      case TunnelsPane::Field::known:
      case TunnelsPane::Field::editingTunnel: soonPlaced(); return;
      // The plate reads the policies only for whether each tunnel comes up
      // on its own; read again as the panel opens, they mostly say what
      // they said.
      case TunnelsPane::Field::policies:
        if (kept && pane->autoOn(plateWidget->values().tunnels) == plateWidget->values().autoOn) {
          soonPlaced();
        } else {
          soon();
        }
        return;
      // Opening a bubble changes only the plate's cover and the bubbles'
      // stacking; the plate under the "Edit tunnels" panel keeps its cards'
      // order until it closes, so the closing redraws it all.
      case TunnelsPane::Field::showingPolicy:
        if (pane->showingPolicy() && kept) {
          soonPlaced();
        } else {
          soon();
        }
        return;
      // A drop in the open panel: the plate under it keeps its cards in
      // the order they stood until the panel goes, which redraws it all,
      // so the panel alone takes the new order now; a thousand cards'
      // values worked out again in the drop's turn held the window.
      case TunnelsPane::Field::order:
        if (pane->showingPolicy() && policies && kept) {
          // On a later turn, as a redraw would: the panel tells of the
          // drop while it settles its rows. A redraw already due hands the
          // order over as it places the bubbles.
          if (!pending) {
            QMetaObject::invokeMethod(
                this, [this] { policies->refresh(); }, Qt::QueuedConnection);
          }
          return;
        }
        soon();
        return;
      default: soon();
    }
  });
  followModels(true);
  doorsWatch = doors.watch([this](Doors::Field field) {
    if (!shownOnce || !live->isVisible()) return;
    if (field == Doors::Field::opening || field == Doors::Field::renewing) {
      pane->followDoors();
    } else {
      sheets->followDoors(scheme());
    }
  });

  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { pane->setAppActive(state == Qt::ApplicationActive); });

  const ColorScheme now = scheme();
  ground->setScheme(now);
  scrollIndicators->setScheme(now);
  plateWidget->setScheme(now);
  statusView->setScheme(now);
  presenceView->setScheme(now);
  redraw();
}

void TunnelsPaneView::followPolicies(PolicyEditorMakers editors) {
  if (policies) return;
  share = std::make_unique<KeysShareSource>(keys);
  entries = std::make_unique<PolicyEntries>(
      PolicyEntries::Parts{*pane, *share, plane, clock, PolicyViews::of(std::move(editors), presence)});
  // Under the trouble's blur.
  policies = new PolicyBubble(pane->defaults(), layers, timeline);
  policies->setScheme(scheme());
  policies->setGeometry(layers->rect());
  policies->follow(*pane, *entries);
  policies->show();
  soon();
}

TunnelsPaneView::~TunnelsPaneView() {
  // The bubble reads the entries and the pane, which go after it.
  delete policies;
  if (watched) watched->removeEventFilter(this);
  // The sheets and the alert belong to the window, not to this page.
  sheets.reset();
}

ColorScheme TunnelsPaneView::scheme() const { return PlatformAppearance::of(palette()); }

PlateValues TunnelsPaneView::plateValues(const TunnelsPane& pane, std::vector<Proto::TunnelState> tunnels,
                                         const StatusReading& reading, const DaemonFace& daemon, const Plane& plane,
                                         bool startsItself) {
  PlateValues values;
  values.tunnels = std::move(tunnels);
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
  values.bites = bitesOf(pane, reading);
  values.aim = pane.aim();
  values.behind = pane.showingStatus() || pane.showingPolicy();
  values.attentive = pane.appActive() && !pane.covered();
  return values;
}

std::vector<Bite> TunnelsPaneView::bitesOf(const TunnelsPane& pane, const StatusReading& reading) {
  std::vector<Bite> out;
  if (auto bite = pane.bite(reading)) out.push_back(*bite);
  return out;
}

std::optional<TunnelsPane::Key> TunnelsPaneView::keyOf(int key) {
  switch (key) {
    case Qt::Key_Down: return TunnelsPane::Key::down;
    case Qt::Key_Up: return TunnelsPane::Key::up;
    case Qt::Key_Return:
    case Qt::Key_Enter: return TunnelsPane::Key::enter;
    case Qt::Key_Space: return TunnelsPane::Key::space;
    case Qt::Key_Escape: return TunnelsPane::Key::escape;
    default: return std::nullopt;
  }
}

void TunnelsPaneView::followModels(bool on) {
  if (on == following) return;
  following = on;
  if (!on) {
    daemonWatch.drop();
    planeWatch.drop();
    engineWatch.drop();
    secondsWatch.drop();
    figuresHold.reset();
    return;
  }
  // First, so the figures this redraw reads are the latest report's, and
  // the change that brings them asks for no second redraw.
  figuresHold = daemon.holdFigures();
  daemonWatch = daemon.watch([this](DaemonFace::Field) { soon(); });
  planeWatch = plane.watch([this] { soon(); });
  // The notice's remedy and the loading words read the daemon job's state.
  engineWatch = services.watchEngine([this] { soon(); });
  // A report that is the last one again tells nobody, yet the time
  // carrying and the days of a term go on counting.
  if (seconds) secondsWatch = seconds->watch([this] { clockMoved(); });
}

void TunnelsPaneView::clockMoved() {
  // Until a redraw has read the list there is nothing drawn to count on.
  if (!kept) return;
  statusView->clockMoved();
  const TunnelsPlate::Terms terms = plateWidget->clockMoved();
  // The held blur under an open bubble shows the cards as they now read.
  if (terms.changed && behind->on()) behind->refresh();
  if (terms.shown && policies && pane->showingPolicy()) policies->refresh();
}

void TunnelsPaneView::soon() {
  whole = true;
  soonPlaced();
}

void TunnelsPaneView::soonPlaced() {
  if (pending) return;
  pending = true;
  QMetaObject::invokeMethod(
      this, [this] { redraw(); }, Qt::QueuedConnection);
}

void TunnelsPaneView::redraw() {
  pending = false;
  // With no reading kept there is nothing a moved plate alone could be
  // drawn from.
  const bool all = whole || !kept;
  whole = false;
  // Closed with no bubble open, the pane shows nothing, so nothing in it
  // runs while its window is away.
  const bool shown = !pane->shut() || pane->showingStatus() || pane->showingPolicy();
  layers->setVisible(shown);
  // Nor does it hear of the daemon's statuses, each second, meanwhile.
  followModels(shown);
  if (!shown) {
    // What changes meanwhile is told to no one drawn: the next redraw
    // reads everything again.
    kept.reset();
    showTrouble(false);
    // The bars' frames would run on behind a closed window otherwise.
    statusView->setAttentive(false);
    return;
  }

  const bool startsNow = services.startsItself(daemon.trouble());
  const std::optional<Synced>& synced = plane.synced();
  const bool waiting = pane->loading() || (synced && synced->kind == Synced::Kind::syncing);
  ground->setWaiting(waiting);
  // Whether anything in the content may look different from its last
  // redraw: most statuses change nothing there.
  bool changed = waiting != shownWaiting;
  if (all) {
    // The list and its status, read once: each reading sorts the whole
    // list anew.
    std::vector<Proto::TunnelState> tunnels = pane->tunnels();
    kept = pane->status(tunnels);
    changed = plateWidget->setValues(plateValues(*pane, std::move(tunnels), *kept, daemon, plane, startsNow)) ||
              changed;
    statusView->setReading(*kept);
  } else {
    // A wheel step, or a bubble opened: of all the plate shows, only the
    // status disc's bite follows where it stands, and its cover whether a
    // bubble is open. Anything else the list or its status could change
    // comes with a whole redraw.
    changed = plateWidget->setBites(bitesOf(*pane, *kept)) || changed;
    changed = plateWidget->setCover(pane->showingStatus() || pane->showingPolicy(),
                                    pane->appActive() && !pane->covered()) ||
              changed;
  }
  shownWaiting = waiting;
  // A card that opens, from a click, a key or a new tunnel kept, comes into
  // view once its details have eased out.
  if (pane->opened() != shownOpen) {
    shownOpen = pane->opened();
    bringing = shownOpen
                   ? Rest::after(timeline, CardDetails::ease, this, [this, name = *shownOpen] { bringIntoView(name); })
                   : nullptr;
  }

  // The plate widget keeps room for its shadow around the plate; that room
  // counts toward the paddings, so the plate itself stands where the pane
  // places it (and the status disc just under it).
  const QMarginsF room = PlateView::shadowRoom;
  const QMargins margins(0, int(std::max(pane->topPadding() - room.top(), 0.0)), 0,
                         int(std::max(pane->bottomPadding(*kept) - room.bottom(), 0.0)));
  if (holderLayout->contentsMargins() != margins) {
    holderLayout->setContentsMargins(margins);
    changed = true;
  }

  placeBubbles();
  behind->setOn(pane->showingStatus() || pane->showingPolicy());
  // The held blur is taken afresh only when the content changed: a new
  // take repaints the whole window, the bubble and all in it.
  if (changed) behind->refresh();
  showTrouble(pane->visibleTrouble(startsNow));
}

void TunnelsPaneView::bringIntoView(const std::string& name) {
  // On the next turn: the plate's layout and the scroll range may still owe
  // the card its open height.
  QMetaObject::invokeMethod(
      this,
      [this, name] {
        TunnelCard* card = plateWidget->card(name);
        if (!card) return;
        // A level of layout that settles asks its parent's to settle again,
        // so the card's open height reaches the scroll range one level at
        // a time. Settled from the card up to the scroll area (whose own
        // request sets the range), each level's request is there when its
        // turn comes; nothing else in the window is laid out early.
        for (QWidget* level = card; level; level = level->parentWidget()) {
          QCoreApplication::sendPostedEvents(level, QEvent::LayoutRequest);
          if (level == scroll) break;
        }
        scroll->ensureWidgetVisible(card, 0, 16);
      },
      Qt::QueuedConnection);
}

void TunnelsPaneView::placeBubbles() {
  const bool statusOpen = pane->showingStatus();
  const bool policyOpen = pane->showingPolicy();
  statusView->setPlacement(pane->u(), pane->push(), 0, pane->restingCentre());
  statusView->setAttentive(pane->appActive() && !pane->covered());
  statusView->setOpen(statusOpen);

  if (policies) {
    policies->setPencil(pane->pencilFrame().center());
    policies->refresh();
  }

  // Under the bubbles, over the content; the open bubble in front.
  catcher->setVisible(statusOpen || policyOpen);
  std::vector<QWidget*> order{catcher};
  if (policyOpen) {
    order.push_back(statusView);
    if (policies) order.push_back(policies);
  } else {
    if (policies) order.push_back(policies);
    order.push_back(statusView);
  }
  stackOnTop(order);
}

void TunnelsPaneView::showTrouble(bool visible) {
  troubled->setOn(visible);
  if (!visible) {
    noticed.reset();
    if (noticeView) noticeView->hide();
    return;
  }
  const DaemonTrouble& trouble = *daemon.trouble();
  if (noticed != trouble || !noticeView) {
    noticed = trouble;
    const TroubleNotice said = TroubleNotice::of(trouble, services);
    if (!noticeView) {
      noticeView = new Notice(QString::fromStdString(said.text), noticeActs(said, services), {}, this, timeline);
      noticeView->setScheme(scheme());
    } else {
      noticeView->setContent(QString::fromStdString(said.text), noticeActs(said, services));
    }
  }
  if (troubled->overPicture()) troubled->refresh();
  noticeView->setGeometry(rect());
  if (!noticeView->isVisible()) noticeView->show();
  stackOnTop({noticeView, presenceView});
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
  if (!shownOnce) {
    shownOnce = true;
    // Requests made before the pane was first shown take effect now.
    pane->followDoors();
  }
  sheets->followDoors(scheme());
  sheets->followAlert();
}

void TunnelsPaneView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layers->setGeometry(rect());
  live->setGeometry(layers->rect());
  catcher->setGeometry(layers->rect());
  statusView->setGeometry(layers->rect());
  if (policies) policies->setGeometry(layers->rect());
  if (noticeView) noticeView->setGeometry(rect());
  reportScroll();
}

void TunnelsPaneView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    const ColorScheme now = scheme();
    ground->setScheme(now);
    scrollIndicators->setScheme(now);
    plateWidget->setScheme(now);
    statusView->setScheme(now);
    if (policies) policies->setScheme(now);
    presenceView->setScheme(now);
    if (noticeView) noticeView->setScheme(now);
    // The content cross-fades to the new scheme: under an open bubble its
    // held blur is taken now and again once every fade has ended.
    behind->refresh();
    schemeTaken = Rest::after(timeline, PipeGround::Fade::schemeEase, this, [this] { behind->refresh(); });
  }
}

void TunnelsPaneView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TunnelsPaneView::dropEvent(QDropEvent* event) {
  if (pane->drop(event->mimeData()->urls())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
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

void TunnelsPaneView::keyPressEvent(QKeyEvent* event) {
  // Escape left over by a control inside an open bubble (a name field, a
  // switch) reaches the pane here, not through the content, which no longer
  // has the focus.
  if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier) &&
      (pane->showingStatus() || pane->showingPolicy())) {
    pane->closeBubbles();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TunnelsPaneView::eventFilter(QObject* object, QEvent* event) {
  if (object == live) {
    switch (event->type()) {
      case QEvent::FocusIn: pane->setKeyboard(true); break;
      case QEvent::FocusOut: pane->setKeyboard(false); break;
      case QEvent::KeyPress: {
        auto* press = static_cast<QKeyEvent*>(event);
        if (press->modifiers() & ~Qt::KeypadModifier) break;
        const auto key = keyOf(press->key());
        // A key the model leaves goes on to the rest of the window.
        if (key && pane->press(*key)) return true;
        break;
      }
      default: break;
    }
    return false;
  }
  if (object == scroll->viewport() && event->type() == QEvent::Resize) {
    reportScroll();
    return false;
  }
  if (watched && (object == watched.data() || object == watched->windowHandle())) {
    switch (event->type()) {
      case QEvent::Close: pane->setShut(true); break;
      case QEvent::Show:
        pane->setShut(false);
        followCovered();
        break;
      case QEvent::Hide:
      case QEvent::WindowStateChange:
      case QEvent::Expose: followCovered(); break;
      default: break;
    }
  }
  return false;
}
