#include "visual/card_view.hpp"

#include <QPainter>

#include "visual/plate_view.hpp"
#include "visual/scrolling.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Heights a layout gave for the last few widths it was asked about, until
// it is told its content changed.
class HeightsByWidth {
 public:
  template <typename Measure>
  int of(int width, Measure measure) {
    for (const auto& [wide, tall] : known)
      if (wide == width) return tall;
    const int tall = measure();
    known[next] = {width, tall};
    next = (next + 1) % known.size();
    return tall;
  }
  void forget() { known.fill({-1, 0}); }

 private:
  std::array<std::pair<int, int>, 8> known = [] {
    std::array<std::pair<int, int>, 8> none;
    none.fill({-1, 0});
    return none;
  }();
  std::size_t next = 0;
};

}  // namespace

// The card's column. Around the plate's bites its content steps sideways
// by `flow`, inside its margins; the widths it asks for leave the flow out,
// so a bite passing over the card costs the column of cards around it
// nothing unless the content's height changes.
//
// Its heights are kept by width until its content changes. The layouts
// above ask each card of a column for its height at a few widths in turn
// (the column's own and its least), and a box layout keeps only the last
// width it measured: every card of a long list laid out its title's words
// again for each, on every frame of a card opening anywhere in the list.
class CardView::FlowingColumn final : public QVBoxLayout {
 public:
  using QVBoxLayout::QVBoxLayout;

  QMargins flow() const { return stepped; }
  void setFlow(const QMargins& next) {
    stepped = next;
    forget();
  }

  int heightForWidth(int width) const override {
    // The box layout's own least height asks for this, at the width it was
    // given: measured there, as it always was.
    if (measuringLeast) return QVBoxLayout::heightForWidth(inner(width));
    return heights.of(width, [&] { return QVBoxLayout::heightForWidth(inner(width)); });
  }
  int minimumHeightForWidth(int width) const override {
    return leastHeights.of(width, [&] {
      measuringLeast = true;
      const int least = QVBoxLayout::minimumHeightForWidth(inner(width));
      measuringLeast = false;
      return least;
    });
  }
  void invalidate() override {
    forget();
    QVBoxLayout::invalidate();
  }
  void setGeometry(const QRect& rect) override {
    const int left = std::clamp(stepped.left(), 0, std::max(rect.width(), 0));
    const int right = std::clamp(stepped.right(), 0, std::max(rect.width() - left, 0));
    QVBoxLayout::setGeometry(rect.adjusted(left, 0, -right, 0));
  }

 private:
  int inner(int width) const { return std::max(width - std::max(stepped.left(), 0) - std::max(stepped.right(), 0), 0); }
  void forget() {
    heights.forget();
    leastHeights.forget();
  }
  QMargins stepped;
  mutable HeightsByWidth heights, leastHeights;
  mutable bool measuringLeast = false;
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
  placed = frameInPlate;
  bites = given;
  owner = plateView;
  // The card's outline lies room() inside the widget.
  state.place(frameInPlate.marginsRemoved(room()));
  const bool same = state.shape(bites) == was;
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
  // A card moved with its shape as it was is drawn again by the move; one
  // repainted for each move of a layout of many cards cost all of them.
  if (!same) update();
}

bool CardView::event(QEvent* event) {
  if (event->type() != PlateEvent::kind()) return PlateFollower::event(event);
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
  if (!owner) return;
  const QRectF frame = owner->frameInPlate(this);
  const std::vector<Bite>& now = owner->plateBites();
  // A card moved by a layout with no bite near it, where it stood or where
  // it comes to, keeps its shape and its flow: only its place is new. A
  // card growing in a long list moves every card after it on each frame,
  // and measuring each again cost the frame more than the growth itself.
  const auto reached = [&](const QRectF& at) {
    return std::any_of(now.begin(), now.end(),
                       [&](const Bite& bite) { return bite.reaches(at, CardState::filleting); });
  };
  if (placed && bites == now && !reached(frame) && !reached(*placed)) {
    placed = frame;
    state.place(frame.marginsRemoved(room()));
    return;
  }
  // The plate tells a moved bite only to the cards it leaves or comes to:
  // the bites kept here may be older than the plate's.
  setPlate(now, frame, owner);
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
