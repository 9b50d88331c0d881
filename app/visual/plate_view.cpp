#include "visual/plate_view.hpp"

#include "visual/access_settings.hpp"
#include "visual/fold.hpp"
#include "visual/scrolling.hpp"

#include <QCoreApplication>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The content column in the plate's scroll area, which gives it no less
// than its least height: at its width that is the height it needs there,
// not the taller one its wrapped words ask at the narrowest width (which
// would leave a gap under the content and scroll a plate that fits).
class ScrolledColumn : public QWidget {
 public:
  using QWidget::QWidget;
  QSize minimumSizeHint() const override {
    QSize least = QWidget::minimumSizeHint();
    if (layout() && layout()->hasHeightForWidth() && width() > 0)
      least.setHeight(layout()->totalHeightForWidth(width()));
    return least;
  }

 protected:
  // A layout asked to lay out again while its widget was hidden waits for
  // a request that never comes: resized by the scroll area then, it kept
  // its rows where they stood, past the column's end.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (!layout() || layout()->geometry() == rect()) return;
    layout()->activate();
    if (layout()->geometry() != rect()) layout()->setGeometry(rect());
  }
};

}  // namespace

// Where a plate's content scrolls: as tall as the content, or as the
// bound the plate sets while the content is taller; its view as tall as
// that, or stopped short of an item its lower edge would cut. A hairline
// at the view's lower edge while more lies below.
class PlateView::Inside : public QScrollArea {
 public:
  Inside(PlateView* plate, QWidget* content) : QScrollArea(plate), plate(plate), rule(new QWidget(this)) {
    setObjectName(QStringLiteral("plateScroll"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    Scrolling::holdSeeThrough(this, content);
    content->installEventFilter(this);
    watchInside(content);
    rule->setObjectName(QStringLiteral("plateFold"));
    rule->setAttribute(Qt::WA_TransparentForMouseEvents);
    rule->setAutoFillBackground(true);
    rule->hide();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRule(); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
      placeRule();
      // The range follows the content's height and the view's, which the
      // scroll area may take up a turn after the layout that moved them
      // (its content is resized to the view, not laid out by it): the view
      // that rested before may end on a cut now.
      if (this->plate) this->plate->settleFold();
    });
  }

  // At most `most` tall, its view `view` of that; none: as tall as the
  // content.
  void setBound(std::optional<int> most, std::optional<int> view) {
    const int under = most && view ? std::max(*most - *view, 0) : 0;
    if (under != below()) setViewportMargins(0, 0, 0, under);
    if (most == bound) return;
    bound = most;
    updateGeometry();
  }
  // The plate going away: what its content does as it goes tells it nothing.
  void forget() { plate = nullptr; }
  std::optional<int> bounded() const { return bound; }
  int below() const { return viewportMargins().bottom(); }
  int natural(int width) const {
    const QWidget* content = widget();
    return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  }
  void setScheme(ColorScheme scheme) {
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, Theme::cardEdge(scheme));
    rule->setPalette(palette);
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const int whole = natural(width);
    return bound ? std::min(whole, *bound) : whole;
  }
  QSize sizeHint() const override {
    const int wide = widget()->sizeHint().width();
    return QSize(wide, heightForWidth(width() > 0 ? width() : wide));
  }
  QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    placeRule();
  }
  // The content grows and shrinks: a scroll area takes no word of its
  // content's size otherwise, and the plate would keep the height it
  // measured first.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!plate) return QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
      updateGeometry();
      plate->settleFold();
    }
    // What the view's edges fall between moves with no word to the plate's
    // layouts where it is placed by hand (a page turned in, a row stepped
    // around a bite) or laid out after the fold last settled: whatever
    // inside moves, grows, shows or hides, the fold settles again.
    if (watched != widget()) {
      switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide: plate->settleFold(); break;
        default: break;
      }
    }
    if (event->type() == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) watchInside(static_cast<QWidget*>(child));
    }
    return QScrollArea::eventFilter(watched, event);
  }

 private:
  // Watches `widget`'s descendants, and those added to them later.
  void watchInside(QWidget* widget) {
    if (widget != this->widget()) widget->installEventFilter(this);
    for (QWidget* each : widget->findChildren<QWidget*>()) each->installEventFilter(this);
  }

  void placeRule() {
    const QScrollBar* bar = verticalScrollBar();
    const QRect view = viewport()->geometry();
    rule->setGeometry(view.left(), view.bottom(), view.width(), 1);
    rule->setVisible(bar->value() < bar->maximum());
    rule->raise();
  }

  PlateView* plate;
  QWidget* rule;
  std::optional<int> bound;
};

PlateView::PlateView(QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent),
      timeline(timeline),
      state(timeline),
      frames(
          this,
          [this] {
            const double now = this->timeline.now();
            // Mid-way through a scheme change the shadow changes too.
            if (shade && themed.running(now)) shade->update();
            return state.animating(now) || themed.running(now);
          },
          [this] {
            const double now = this->timeline.now();
            return state.settling(now) || themed.running(now);
          }) {
  outerLayout = new QVBoxLayout(this);
  const QMarginsF m = shadowRoom + PlateLayout::padding;
  outerLayout->setContentsMargins(int(m.left()), int(m.top()), int(m.right()), int(m.bottom()));
  // The content column sits at the top; resizeEvent keeps it at most 520
  // wide, centred.
  holder = new QWidget(this);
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

PlateView::~PlateView() {
  if (inside) inside->forget();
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
  if (inside) {
    inside->setScheme(next);
    indicators->setScheme(next);
  }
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

void PlateView::scrollInside() {
  if (inside) return;
  // The column moves into a column of its own kind, in the scroll area.
  auto* scrolled = new ScrolledColumn();
  auto* moved = new QVBoxLayout(scrolled);
  moved->setContentsMargins(0, 0, 0, 0);
  moved->setSpacing(column->spacing());
  moved->setAlignment(column->alignment());
  delete holder;
  holder = scrolled;
  column = moved;
  inside = new Inside(this, holder);
  outerLayout->insertWidget(0, inside);
  indicators = new Scrolling::Indicators(inside, scheme, {}, timeline);
  inside->setScheme(scheme);
  connect(inside->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          [this, scrolled = false](int least, int most) mutable {
            // Opened on more than it shows, or grown past it: it says so a moment.
            if (most > least && !scrolled && isVisible()) indicators->flash();
            scrolled = most > least;
          });
}

void PlateView::setRoom(std::optional<int> most) {
  if (most == room) return;
  room = most;
  rest();
}

QScrollArea* PlateView::scroller() const { return inside; }

QWidget* PlateView::contentWidget() const { return holder; }

int PlateView::naturalHeight(int width) const {
  if (!inside) return heightForWidth(width);
  const QMarginsF m = shadowRoom + PlateLayout::padding;
  const int wide = int(std::min(width - m.left() - m.right(), PlateLayout::maxContentWidth));
  const int inner = inside->width() > 0 ? inside->width() : wide;
  return heightForWidth(width) - inside->heightForWidth(inner) + inside->natural(inner);
}

void PlateView::settleFold() { restLater.ask(); }

void PlateView::rest(std::optional<int> at) {
  if (!inside || resting) return;
  const QScopedValueRollback<bool> busy(resting, true);
  const QMarginsF m = shadowRoom + PlateLayout::padding;
  const int wide = inside->width() > 0 ? inside->width()
                                       : int(std::min(width() - m.left() - m.right(), PlateLayout::maxContentWidth));
  const int whole = inside->natural(wide);
  const std::optional<int> most = room ? std::optional<int>(std::max(*room - int(m.top() + m.bottom()), 0))
                                       : std::nullopt;
  const auto bound = [&](std::optional<int> to, std::optional<int> view) {
    if (to == inside->bounded() && inside->below() == (to && view ? std::max(*to - *view, 0) : 0)) return;
    inside->setBound(to, view);
    // The layouts between the scroll area and the page keep the heights
    // they measured: dropped, they measure again.
    outerLayout->invalidate();
    updateGeometry();
    outerLayout->activate();
  };
  if (!most || whole <= *most) return bound(std::nullopt, std::nullopt);
  // The frame takes all of the room, whatever the content: the view's
  // lower edge falls between items, their parts laid at the width they
  // are drawn at, from the offset the view stands at (or is about to),
  // down at most to the content's end.
  Scrolling::layOutNow(holder);
  const std::vector<Fold::Span> items = Scrolling::items(holder);
  QScrollBar* bar = inside->verticalScrollBar();
  int from = std::clamp(at.value_or(bar->value()), 0, whole - 1);
  // A view left scrolled where the content has since shrunk or moved
  // comes back to a top edge between items.
  if (!at && Fold::cuts(items, from, Fold::Edges::top)) {
    // Both edges clear at the room's height where there is such an
    // offset; else the top edge alone, the lower one being cut back below.
    const double both = Fold::scrollTo(items, {double(from), double(from + *most)}, from, *most, 0, whole - *most);
    if (!Fold::cuts(items, both, Fold::Edges::top)) {
      from = int(std::lround(both));
    } else {
      const double top = Fold::clearTop(items, from, 0, whole - 1);
      from = int(top < from ? std::floor(top) : std::ceil(top));
    }
  }
  const auto fallFrom = [&](int top) {
    const double fall = Fold::fall(items, top, std::max(std::min(*most, whole - top), 0));
    bound(*most, std::max(0, int(std::floor(fall))));
  };
  fallFrom(from);
  if (at) return;
  if (from != bar->value()) bar->setValue(from);
  // A range the scroll area has not yet grown holds the view short of
  // `from`: its lower edge is found again where it stands.
  if (bar->value() != from) fallFrom(bar->value());
}

void PlateView::scrollToStart() {
  if (!inside) return;
  rest(0);
  inside->verticalScrollBar()->setValue(0);
}

void PlateView::bringIntoView(int top, int bottom) {
  if (!inside) return;
  rest();
  const std::optional<int> bound = inside->bounded();
  if (!bound) return;
  const int content = holder->height();
  const std::vector<Fold::Span> items = Scrolling::items(holder);
  QScrollBar* bar = inside->verticalScrollBar();
  const Fold::Span want{double(top), double(std::min(bottom, content))};
  // As little scrolled as shows it whole, the view's top edge between
  // items, its lower one stopped short where it must; else the nearest
  // offset whose edges cut nothing.
  int to = bar->value();
  if (const std::optional<double> at = Fold::showing(items, want, *bound, content)) {
    to = int(std::lround(*at));
  } else {
    to = int(std::lround(Fold::scrollTo(items, want, bar->value(), *bound, 0, std::max(0, content - *bound))));
  }
  if (to == bar->value() && !Fold::cuts(items, to + inside->viewport()->height(), Fold::Edges::bottom)) return;
  // The view's height for that offset first, so the offset lies within its
  // reach.
  rest(to);
  bar->setValue(to);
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
  settleFold();
}

void PlateView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Its content was laid out while it was hidden, perhaps not at the
  // width it is shown at.
  settleFold();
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
