#include "status/status_bubble_view.hpp"
#include "visual/rest.hpp"

#include "visual/access_settings.hpp"

#include <QResizeEvent>

StatusBubbleView::StatusBubbleView(QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent), timeline(timeline), view(new BubbleView(this, timeline)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setPlacement(0, 0, 0, std::nullopt);
  view->setControl(
      [this](QPainter& painter, const QRectF& disc) {
        const BarMetrics m = discBars();
        const QRectF square(disc.center().x() - m.box / 2, disc.center().y() - m.box / 2, m.box, m.box);
        StatusBarsView::paint(painter, square, m, Theme::accent(scheme), barsMoving(), this->timeline.now());
      },
      QSizeF(discBars().box, discBars().box));
  view->setAccessibleName("Status");
  BubbleView::follow(this, view);
  connect(view, &BubbleView::openRequested, this, [this](bool value) {
    setOpen(value);
    emit openChanged(value);
  });
  AccessSettings::shared().follow(this, [this](Motion::Access access) { setAccess(access); });
  refresh();
}

void StatusBubbleView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view->setGeometry(rect());
}

void StatusBubbleView::setPlacement(double squeeze, double push, double rise, std::optional<QPointF> at, double reach) {
  BubblePlacement p;
  p.inset = QMarginsF(StatusBubble::inset.leading, StatusBubble::inset.top, StatusBubble::inset.trailing,
                      StatusBubble::inset.bottom + rise);
  p.reachTop = reach;
  p.squeeze = squeeze;
  p.push = push;
  p.at = at;
  view->setPlacement(p);
}

void StatusBubbleView::setReading(const StatusReading& next) {
  reading = next;
  if (surface) surface->setReading(reading);
  refresh();
}

void StatusBubbleView::clockMoved() {
  if (surface) surface->clockMoved();
}

void StatusBubbleView::setOpen(bool value) {
  if (open == value) return;
  open = value;
  if (open) {
    dropping.reset();
    // Every opening is a new panel: its rows and spots start afresh.
    if (surface) surface->deleteLater();
    surface = new StatusPanel(
        [this] {
          setOpen(false);
          emit openChanged(false);
        },
        view->surfaceStage(), timeline);
    surface->setScheme(scheme);
    surface->setAccess(access);
    surface->setAttentive(attentive);
    surface->setReading(reading);
    view->setSurface(surface, StatusPanel::rise);
  } else {
    // Kept while the glass shrinks over it, then dropped, at once, so what
    // it held is free when the bubble says so.
    dropping = Rest::after(timeline, Bubbling::spring().total(), this, [this] {
      if (surface && !open) {
        view->setSurface(nullptr);
        delete surface.data();
        emit panelGone();
      }
    });
  }
  view->setOpen(open);
  refresh();
}

void StatusBubbleView::setScheme(ColorScheme next) {
  scheme = next;
  view->setScheme(next);
  if (surface) surface->setScheme(next);
  refresh();
}

void StatusBubbleView::setAccess(Motion::Access next) {
  access = next;
  view->setAccess(next);
  if (surface) surface->setAccess(next);
  refresh();
}

void StatusBubbleView::setAttentive(bool next) {
  // Told on every redraw of the pane, each second while it is closed too.
  if (next == attentive) return;
  attentive = next;
  if (surface) surface->setAttentive(next);
  refresh();
}

bool StatusBubbleView::barsMoving() const {
  return !reading.asked().empty() && !open && attentive && !access.reduceMotion;
}

void StatusBubbleView::refresh() {
  const bool showing = !reading.quiet(), moving = barsMoving();
  view->setShowing(showing);
  view->setAccessibleDescription(QString::fromStdString(StatusPanelParts::buttonDescription(reading)));
  if (moving && !nextFrame) frame();
  if (!moving) nextFrame.reset();
  // A new reading every second mostly changes nothing drawn here; the
  // whole bubble is drawn again only when what it shows changes.
  if (drawn != std::pair(showing, moving)) view->update();
  drawn = {showing, moving};
}

void StatusBubbleView::frame() {
  // The bars alone, on their own layer while the disc rests, so nothing
  // under them is painted again; and only once they show a change.
  view->controlFrame();
  nextFrame = timeline.after(discBars().nextFrame(timeline.now(), devicePixelRatioF()), [this] { frame(); });
}
