#include "visual/plate_view.hpp"

#include "visual/access_settings.hpp"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

PlateView::PlateView(QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent), timeline(timeline), state(timeline), frames(this, [this] {
        const double now = this->timeline.now();
        // Mid-way through a scheme change the shadow changes too.
        if (shade && themed.running(now)) shade->update();
        return state.animating(now) || themed.running(now);
      }) {
  outerLayout = new QVBoxLayout(this);
  const QMarginsF m = shadowRoom + PlateLayout::padding;
  outerLayout->setContentsMargins(int(m.left()), int(m.top()), int(m.right()), int(m.bottom()));
  // The content column sits at the top; resizeEvent keeps it at most 520
  // wide, centred.
  auto* holder = new QWidget(this);
  column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  // The cards keep room for their glow inside their widgets.
  column->setSpacing(int(PlateLayout::spacing - CardState::glowRoom.top() - CardState::glowRoom.bottom()));
  // Content sits at the top; the room below stays empty.
  outerLayout->addWidget(holder);
  outerLayout->addStretch(1);
  state.changed = [this] { frames.kick(); };
  // The shadow reaches past the room the widget keeps for it: a sibling
  // draws it, so it fades out fully rather than stopping at the widget's
  // edges.
  const QMarginsF reach = shadowReach();
  const auto past = [](double needed, double kept) { return int(std::ceil(std::max(needed - kept, 0.0))); };
  shade = new Shade(this,
                    QMargins(past(reach.left(), shadowRoom.left()), past(reach.top(), shadowRoom.top()),
                             past(reach.right(), shadowRoom.right()), past(reach.bottom(), shadowRoom.bottom())),
                    [this](QPainter& painter) { paintShadow(painter); });
  AccessSettings::shared().follow(this, [this](Motion::Access access) { setAccess(access); });
}

QMarginsF PlateView::shadowReach() {
  return SurfacePaint::shadowRoom(PlateLayout::shadowRadius, QPointF(0, PlateLayout::shadowY));
}

void PlateView::paintShadow(QPainter& painter) {
  const QRectF bounds = QRectF(rect()).marginsAdded(QMarginsF(shade->room()));
  SurfacePaint::themed(painter, bounds, themed, timeline.now(), [&](QPainter& p, ColorScheme s) {
    SurfacePaint::PlateInputs in{s, state.accessibility().reduceTransparency, state.accessibility().reduceMotion, veil};
    SurfacePaint::plateShadow(p, plateRect(), PlateShape{Theme::plateRadius, bites, 1.0 / 3.0}, in, &keep);
  });
}

void PlateView::setScheme(ColorScheme next) {
  scheme = next;
  // Before the plate is first shown the scheme is taken as it stands.
  if (appeared) {
    themed.set(next, timeline.now());
  } else {
    themed = Themed(next);
  }
  tellInside(next);
  frames.kick();
  shade->update();
}

void PlateView::setAccess(Motion::Access access) {
  state.setAccess(access);
  tellInside(access);
  handDown();
  update();
  shade->update();
}

void PlateView::setBites(std::vector<Bite> next) {
  // Told again with every status: the same bites repaint nothing.
  if (next == bites) return;
  const std::vector<Bite> was = std::exchange(bites, std::move(next));
  // The bite moves with every wheel step over a long list: of the cards
  // found by the last search, only those it leaves or comes to are told. A
  // card neither set of bites reaches draws and flows as it did, and one
  // that moves later measures itself against the plate's bites as they
  // stand then. A card come since comes with a layout request, whose
  // hand-down searches again.
  const auto reached = [](const std::vector<Bite>& among, const QRectF& frame) {
    return std::any_of(among.begin(), among.end(),
                       [&](const Bite& bite) { return bite.reaches(frame, CardState::filleting); });
  };
  const PlateEvent::Told told = PlateEvent::Placed{bites, this};
  for (const QPointer<PlateFollower>& card : cards) {
    if (!card || !isAncestorOf(card)) continue;
    const QRectF frame = frameInPlate(card);
    if (reached(was, frame) || reached(bites, frame)) tell(card, told);
  }
  update();
  shade->update();
}

void PlateView::setContext(const PlateContext& context) {
  // Whether a panel covers the plate, and whether the window has the
  // user's attention, change only the plate's own cover: with a long list,
  // telling every card of them cost more than the panel that covers it.
  outer = context;
  state.setBehind(context.plateBehind);
}

void PlateView::setSparkling(bool value) {
  sparkling = value;
  if (appeared) state.setSparkling(value);
}

void PlateView::setFlares(bool value) {
  flares = value;
  state.setFlares(value);
}

void PlateView::setSpacing(double spacing) {
  column->setSpacing(int(std::max(spacing - CardState::glowRoom.top() - CardState::glowRoom.bottom(), 0.0)));
}

void PlateView::setItemAlignment(Qt::Alignment alignment) {
  column->setAlignment(alignment);
  for (int i = 0; i < column->count(); ++i) column->itemAt(i)->setAlignment(alignment);
}

namespace {

// The first row stands at the plate's padding, with no room above it.
QVBoxLayout* glowRoomed(bool first) {
  auto* box = new QVBoxLayout();
  const QMarginsF glow = CardState::glowRoom;
  box->setContentsMargins(0, first ? 0 : int(glow.top()), 0, int(glow.bottom()));
  box->setSpacing(0);
  return box;
}

}  // namespace

void PlateView::addPlain(QWidget* widget, Qt::Alignment alignment) {
  auto* box = glowRoomed(column->count() == 0);
  box->addWidget(widget, 0, alignment);
  column->addLayout(box);
}

void PlateView::addPlain(QLayout* layout) {
  auto* box = glowRoomed(column->count() == 0);
  box->addLayout(layout);
  column->addLayout(box);
}

void PlateView::setVeil(double value) {
  veil = value;
  update();
  shade->update();
}

void PlateView::setHolding(std::optional<double> value) {
  holding = value;
  setMinimumHeight(int(std::ceil(PlateLayout::minimumContentHeight(holding) + PlateLayout::padding.top() +
                                 PlateLayout::padding.bottom() + shadowRoom.top() + shadowRoom.bottom())));
}

PlateContext PlateView::context() const { return {bites, outer.plateBehind, outer.attentive}; }

QRectF PlateView::plateRect() const { return QRectF(rect()).marginsRemoved(shadowRoom); }

QRectF PlateView::frameInPlate(const QWidget* descendant) const {
  const QPoint topLeft = descendant->mapTo(this, QPoint(0, 0));
  return QRectF(QPointF(topLeft) - plateRect().topLeft(), QSizeF(descendant->size()));
}

void PlateView::handDown() { tellInside(PlateEvent::Placed{bites, this}); }

void PlateView::tellInside(const PlateEvent::Told& told) {
  // Only followers take it: with a long list, sending it to every widget
  // inside cost more than the cards' own work.
  cards.clear();
  for (auto* card : findChildren<PlateFollower*>()) {
    cards.emplace_back(card);
    tell(card, told);
  }
}

void PlateView::tell(PlateFollower* card, const PlateEvent::Told& told) {
  PlateEvent event(told);
  QCoreApplication::sendEvent(card, &event);
}

bool PlateView::event(QEvent* event) {
  const bool taken = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest) handDown();
  return taken;
}

void PlateView::resizeEvent(QResizeEvent* event) {
  const QMarginsF m = shadowRoom + PlateLayout::padding;
  const double room = width() - m.left() - m.right();
  const int extra = int(std::max(room - PlateLayout::maxContentWidth, 0.0) / 2);
  outerLayout->setContentsMargins(int(m.left()) + extra, int(m.top()), int(m.right()) + extra, int(m.bottom()));
  QWidget::resizeEvent(event);
  handDown();
}

void PlateView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!appeared) {
    appeared = true;
    state.appear(sparkling, flares, outer.plateBehind);
  }
  handDown();
}

void PlateView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double now = timeline.now();
  SurfacePaint::themed(painter, rect(), themed, now, [&](QPainter& p, ColorScheme s) {
    SurfacePaint::PlateInputs in{s, state.accessibility().reduceTransparency, state.accessibility().reduceMotion, veil,
                                 false};
    SurfacePaint::plate(p, plateRect(), PlateShape{Theme::plateRadius, bites, 1.0 / 3.0}, in, state, now,
                        timeline.date(), &keep);
  });
}
