#include "visual/card_view.hpp"

#include <QPainter>

#include "visual/plate_view.hpp"
#include "visual/scrolling.hpp"

#include <algorithm>

// The card's column. Around the plate's bites its content steps sideways
// by `flow`, inside its margins; the widths it asks for leave the flow out,
// so a bite passing over the card costs the column of cards around it
// nothing unless the content's height changes.
class CardView::FlowingColumn final : public QVBoxLayout {
 public:
  using QVBoxLayout::QVBoxLayout;

  QMargins flow() const { return stepped; }
  void setFlow(const QMargins& next) { stepped = next; }

  int heightForWidth(int width) const override { return QVBoxLayout::heightForWidth(inner(width)); }
  int minimumHeightForWidth(int width) const override { return QVBoxLayout::minimumHeightForWidth(inner(width)); }
  void setGeometry(const QRect& rect) override {
    const int left = std::clamp(stepped.left(), 0, std::max(rect.width(), 0));
    const int right = std::clamp(stepped.right(), 0, std::max(rect.width() - left, 0));
    QVBoxLayout::setGeometry(rect.adjusted(left, 0, -right, 0));
  }

 private:
  int inner(int width) const { return std::max(width - std::max(stepped.left(), 0) - std::max(stepped.right(), 0), 0); }
  QMargins stepped;
};

QVBoxLayout* CardView::contentLayout() const { return column; }

CardView::CardView(QWidget* parent, Motion::Timeline& timeline)
    : PlateFollower(parent),
      timeline(timeline),
      state(timeline),
      frames(
          this, [this] { return state.animating(this->timeline.now()) || themed.running(this->timeline.now()); },
          [this] { return state.settling(this->timeline.now()) || themed.running(this->timeline.now()); }) {
  column = new FlowingColumn(this);
  const QMarginsF m = glowRoom + CardState::padding;
  column->setContentsMargins(int(m.left()), int(m.top()), int(m.right()), int(m.bottom()));
  column->setSpacing(8);
  state.changed = [this] { frames.kick(); };
  Scrolling::holdEnds(this, room());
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

void CardView::setPlate(const std::vector<Bite>& given, const QRectF& frameInPlate, const PlateView* plateView) {
  // The plate hands its bites down again as it is laid out and as it
  // scrolls under the status disc's bite: the same place and shape repaint
  // nothing, and a bite that moves far from the card leaves its shape.
  const PlateShape was = state.shape(bites);
  const bool stays = placed && *placed == frameInPlate;
  placed = frameInPlate;
  bites = given;
  owner = plateView;
  // The card's outline lies room() inside the widget.
  state.place(frameInPlate.marginsRemoved(room()));
  const bool same = stays && state.shape(bites) == was;
  const QMarginsF m = room() + CardState::padding;
  column->setContentsMargins(int(std::round(m.left())), int(m.top()), int(std::round(m.right())), int(m.bottom()));
  // Step the content sideways around the bites it lies under.
  const QRectF content = settled(frameInPlate.marginsRemoved(m));
  const QMarginsF flow = flowingAround(bites, content, access.reduceMotion);
  const QMargins stepped(int(std::round(m.left() + flow.left())) - int(std::round(m.left())), 0,
                         int(std::round(m.right() + flow.right())) - int(std::round(m.right())), 0);
  if (stepped != column->flow()) {
    const auto tall = [this] { return hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height(); };
    const int was = tall();
    column->setFlow(stepped);
    // A card the bite passes over as the list scrolls mostly keeps its
    // height: its own content is laid out again at once, and only a changed
    // height asks the whole column (and the scroll range) to measure again.
    if (isVisible() && tall() == was) {
      column->setGeometry(contentsRect());
    } else {
      column->invalidate();
    }
  }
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
    // A card put in the plate after its settings were last handed down
    // takes them here, as it is first placed.
    if (placed->owner->accessibility() != this->access) setAccess(placed->owner->accessibility());
    setPlate(placed->bites, placed->owner->frameInPlate(this), placed->owner);
  }
  return true;
}

void CardView::remeasure() {
  // The plate tells a moved bite only to the cards it leaves or comes to:
  // the bites kept here may be older than the plate's.
  if (owner) setPlate(owner->plateBites(), owner->frameInPlate(this), owner);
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
  Scrolling::holdEnds(this, room());
  const QMargins m = column->contentsMargins();
  column->setContentsMargins(int(std::round(m.left() + change.left())), int(std::round(m.top() + change.top())),
                             int(std::round(m.right() + change.right())),
                             int(std::round(m.bottom() + change.bottom())));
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
    SurfacePaint::card(p, cardRect(), state.shape(bites), s, access.reduceMotion, state, now, timeline.date(), &keep);
  });
  painted(this, timeline);
}

void CardView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  hidden();
}

void CardView::letGo(bool inSight) {
  if (inSight) {
    keep.rest();
  } else {
    keep = {};
  }
}
