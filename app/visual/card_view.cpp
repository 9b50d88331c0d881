#include "visual/card_view.hpp"

#include <QPainter>

CardView::CardView(QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent),
      timeline(timeline),
      state(timeline),
      frames(this, [this] { return state.animating(this->timeline.now()) || themed.running(this->timeline.now()); }) {
  column = new QVBoxLayout(this);
  const QMarginsF m = glowRoom + CardState::padding;
  column->setContentsMargins(int(m.left()), int(m.top()), int(m.right()), int(m.bottom()));
  column->setSpacing(8);
  state.changed = [this] { frames.kick(); };
}

void CardView::setLook(const CardLook& look) {
  pending = look;
  if (appeared) state.update(look);
}

void CardView::setScheme(ColorScheme next) {
  scheme = next;
  if (appeared) {
    themed.set(next, timeline.now());
  } else {
    themed = Themed(next);
  }
  frames.kick();
}

void CardView::setAccess(Motion::Access value) {
  access = value;
  state.setAccess(value);
}

void CardView::setPlate(const PlateContext& context, const QRectF& frameInPlate, const PlateView* plateView) {
  // The plate hands its context down again with every status and as it
  // scrolls under the status disc's bite: the same place and shape repaint
  // nothing, and a bite that moves far from the card leaves its shape.
  const PlateShape was = state.shape(plate.plateBites);
  const bool stays = placed && *placed == frameInPlate && context.plateBehind == plate.plateBehind &&
                     context.attentive == plate.attentive;
  placed = frameInPlate;
  plate = context;
  owner = plateView;
  // The card's outline lies room() inside the widget.
  state.place(frameInPlate.marginsRemoved(room()));
  const bool same = stays && state.shape(plate.plateBites) == was;
  // Step the content sideways around the bites it lies under.
  const QRectF content = settled(frameInPlate.marginsRemoved(room() + CardState::padding));
  const QMarginsF flow = flowingAround(plate.plateBites, content, access.reduceMotion);
  const QMarginsF m = room() + CardState::padding + flow;
  column->setContentsMargins(int(std::round(m.left())), int(m.top()), int(std::round(m.right())), int(m.bottom()));
  if (!same) update();
}

bool CardView::event(QEvent* event) {
  if (event->type() != PlateEvent::kind()) return QWidget::event(event);
  const auto& told = static_cast<const PlateEvent*>(event)->told;
  if (const auto* next = std::get_if<ColorScheme>(&told)) {
    setScheme(*next);
  } else if (const auto* access = std::get_if<Motion::Access>(&told)) {
    setAccess(*access);
  } else if (const auto* placed = std::get_if<PlateEvent::Placed>(&told)) {
    setPlate(placed->context, placed->owner->frameInPlate(this), placed->owner);
  }
  return true;
}

void CardView::remeasure() {
  if (owner) setPlate(plate, owner->frameInPlate(this), owner);
}

void CardView::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  remeasure();
}

void CardView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  remeasure();
}

QRectF CardView::cardRect() const { return QRectF(rect()).marginsRemoved(room()); }

void CardView::setShadowRoom(const QMarginsF& next) {
  const QMarginsF change = next - shadowRoom;
  shadowRoom = next;
  const QMargins m = column->contentsMargins();
  column->setContentsMargins(int(std::round(m.left() + change.left())), int(std::round(m.top() + change.top())),
                             int(std::round(m.right() + change.right())), int(std::round(m.bottom() + change.bottom())));
  update();
}

void CardView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!appeared) {
    appeared = true;
    state.show(pending);
  }
}

void CardView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double now = timeline.now();
  SurfacePaint::themed(painter, rect(), themed, now, [&](QPainter& p, ColorScheme s) {
    SurfacePaint::card(p, cardRect(), state.shape(plate.plateBites), s, access.reduceMotion, state, now,
                       timeline.date(), &keep);
  });
}
