#include "tunnels/policy_bubble.hpp"
#include "visual/rest.hpp"

#include <QApplication>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

#include "tunnels/policy_entries.hpp"
#include "tunnels/policy_panel_look.hpp"
#include "tunnels/tunnels_pane.hpp"
#include "settings-update/theme_choice.hpp"
#include "settings-update/theme_controls.hpp"

// ---- PolicyBubble -----------------------------------------------------------

PolicyBubble::PolicyBubble(Defaults& defaults, QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent), timeline(timeline), view(new BubbleView(this, timeline)) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Closed, nothing here shows: clicks reach the pane under it.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  view->setShowing(false);
  view->setControl([](QPainter&, const QRectF&) {});
  cycle = new ThemeCycleButton(defaults, QString::fromUtf8(ThemeChoices::desktopSymbol), view, timeline);
  view->setPinned(cycle);
  BubbleView::follow(this, view);
  connect(view, &BubbleView::openRequested, this, [this](bool value) {
    setOpen(value);
    emit openChanged(value);
  });
  place();
}

PolicyPanel::Values PolicyBubble::values() const {
  TunnelsPane* model = pane;
  return {.entries = entries->current(),
          .editing = pane->editingTunnel(),
          .order = pane->order(),
          .reordered = [model](PolicyPanel::Order order) { model->reordered(std::move(order)); }};
}

void PolicyBubble::follow(TunnelsPane& followed, PolicyEntries& given) {
  pane = &followed;
  entries = &given;
  paneWatch = pane->watch([this](TunnelsPane::Field field) {
    if (field == TunnelsPane::Field::showingPolicy) setOpen(pane->showingPolicy());
  });
  connect(this, &PolicyBubble::openChanged, this, [this](bool value) { pane->setShowingPolicy(value); });
  refresh();
  setOpen(pane->showingPolicy());
}

void PolicyBubble::refresh() {
  // Closed, nothing shows them: the entries of every tunnel are worked out
  // again when it opens.
  if (!pane || !entries || !(open || surface)) return;
  // Most statuses change no entry: the panel is handed nothing then.
  const Handed now = handing();
  if (surface && handed == now) return;
  handed = now;
  setValues(values());
}

PolicyBubble::Handed PolicyBubble::handing() const {
  return {entries->generation(), pane->editingTunnel(), pane->order()};
}

void PolicyBubble::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view->setGeometry(rect());
  place();
}

void PolicyBubble::place() {
  BubblePlacement p;
  p.from = BubbleCorner{BubbleCorner::Horizontal::trailing, BubbleCorner::Vertical::top};
  p.inset = PolicyPanelLook::inset(pencil, QSizeF(size()));
  p.reachTop = reach;
  view->setPlacement(p);
}

void PolicyBubble::setPencil(QPointF centre, double nextReach) {
  pencil = centre;
  reach = nextReach;
  place();
}

void PolicyBubble::setValues(PolicyPanel::Values next) {
  // The open panel takes them (a thousand entries are not copied again);
  // closed, the bubble keeps them for its next panel.
  if (surface) {
    surface->setValues(std::move(next));
    view->surfaceChanged();
  } else {
    kept = std::move(next);
  }
}

void PolicyBubble::setOpen(bool value) {
  if (open == value) return;
  open = value;
  if (open) {
    // It opens on the values as they are now.
    if (pane && entries) {
      handed = handing();
      kept = values();
    } else if (surface) {
      kept = surface->given();
    }
    dropping.reset();
    if (surface) surface->deleteLater();
    surface = new PolicyPanel(std::exchange(kept, {}), view->surfaceStage(), timeline);
    surface->setScheme(scheme);
    view->setSurface(surface);
  } else {
    // Kept while the glass shrinks over it, then dropped.
    dropping = Rest::after(timeline, Bubbling::spring().total(), this, [this] {
      if (surface && !open) {
        if (!pane) kept = surface->given();
        view->setSurface(nullptr);
        surface->deleteLater();
        surface = nullptr;
      }
    });
  }
  setAttribute(Qt::WA_TransparentForMouseEvents, !open);
  view->setOpen(open);
}

bool PolicyBubble::focusNextPrevChild(bool next) {
  QWidget* focus = QApplication::focusWidget();
  if (!open || !surface || !surface->isVisible() || !focus || !isAncestorOf(focus))
    return QWidget::focusNextPrevChild(next);
  // The bubble's own controls, in the order they stand: left to right
  // along its band.
  std::vector<QWidget*> own;
  for (QWidget* each : view->findChildren<QWidget*>()) {
    if (each == surface || surface->isAncestorOf(each) || each->window() != window()) continue;
    if ((each->focusPolicy() & Qt::TabFocus) && each->isEnabled() && each->isVisibleTo(this)) own.push_back(each);
  }
  std::ranges::stable_sort(own, [this](const QWidget* a, const QWidget* b) {
    const QPoint at = a->mapTo(this, QPoint(0, 0)), bt = b->mapTo(this, QPoint(0, 0));
    return std::pair(at.y(), at.x()) < std::pair(bt.y(), bt.x());
  });
  const auto at = std::ranges::find(own, focus);
  QWidget* to = nullptr;
  if (at == own.end()) {
    // The focus left the list at one of its ends (or stood on no control
    // of the bubble's): the band's first control after the list's end,
    // its last before the list's start.
    if (!own.empty()) to = next ? own.front() : own.back();
  } else if (next && at + 1 != own.end()) {
    to = *(at + 1);
  } else if (!next && at != own.begin()) {
    to = *(at - 1);
  } else if (surface->enter(next)) {
    return true;
  } else if (!own.empty()) {
    to = next ? own.front() : own.back();
  }
  if (!to) return QWidget::focusNextPrevChild(next);
  to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void PolicyBubble::setScheme(ColorScheme next) {
  scheme = next;
  view->setScheme(next);
  cycle->setScheme(next);
  if (surface) surface->setScheme(next);
}
