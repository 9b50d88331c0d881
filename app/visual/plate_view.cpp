#include "visual/plate_view.hpp"

#include "visual/access_settings.hpp"
#include "visual/fold.hpp"
#include "visual/fold_fade.hpp"
#include "visual/footing.hpp"
#include "visual/scrolling.hpp"

#include <QApplication>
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
// bound the plate sets while the content is taller, its view all of that.
class PlateView::Inside : public QScrollArea {
 public:
  Inside(PlateView* plate, QWidget* content) : QScrollArea(plate), plate(plate) {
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
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
      // The range follows the content's height and the view's, which the
      // scroll area may take up a turn after the layout that moved them
      // (its content is resized to the view, not laid out by it): the view
      // that rested before may end on a cut now.
      if (this->plate) this->plate->settleFold();
    });
  }

  // At most `most` tall; none: as tall as the content.
  void setBound(std::optional<int> most) {
    if (most == bound) return;
    bound = most;
    updateGeometry();
  }
  // The plate going away: what its content does as it goes tells it nothing.
  void forget() { plate = nullptr; }
  std::optional<int> bounded() const { return bound; }
  int natural(int width) const {
    const QWidget* content = widget();
    return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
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

  PlateView* plate;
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
  if (inside) indicators->setScheme(next);
  if (footing) footing->setScheme(next);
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
  itemSpacing = spacing;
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
  fade = new FoldFade(inside);
  connect(inside->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          [this, scrolled = false](int least, int most) mutable {
            // Opened on more than it shows, or grown past it: it says so a moment.
            if (most > least && !scrolled && isVisible()) indicators->flash();
            scrolled = most > least;
          });
  // Scrolled by hand, the fold follows the view.
  connect(inside->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int top) {
    if (!resting) foldAt(top);
  });
  Scrolling::revealWith(inside, [this](QWidget* part) {
    if (!holder->isAncestorOf(part)) return;
    const int top = part->mapTo(holder, QPoint(0, 0)).y();
    bringIntoView(top, top + part->height());
  });
}

void PlateView::setFooter(QWidget* footer, std::optional<int> above) {
  if (!inside || footing) return;
  const int over = above.value_or(int(std::max(itemSpacing - CardState::glowRoom.bottom(), 0.0)));
  footing = new Footing(footer, QMargins(0, over, 0, 0), this);
  footing->setScheme(scheme);
  outerLayout->setSpacing(0);
  outerLayout->insertWidget(1, footing);
  placeMargins();
  settleFold();
}

void PlateView::placeMargins() {
  const QMarginsF m = shadowRoom + PlateLayout::padding;
  const double room = width() - m.left() - m.right();
  const int extra = int(std::max(room - PlateLayout::maxContentWidth, 0.0) / 2);
  const int bottom = int(through ? shadowRoom.bottom() + overhang : m.bottom());
  outerLayout->setContentsMargins(int(m.left()) + extra, int(m.top()), int(m.right()) + extra, bottom);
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
  // With all of the content in sight the padding is whole again.
  const int padding = through ? int(PlateLayout::padding.bottom()) - overhang : 0;
  return heightForWidth(width) - inside->heightForWidth(inner) + inside->natural(inner) + padding;
}

void PlateView::settleFold() { restLater.ask(); }

std::vector<Fold::Span> PlateView::viewItems() const {
  const int view = inside->viewport()->height();
  return Fold::forView(Scrolling::items(holder), view - FoldFade::least);
}

void PlateView::foldAt(int top) {
  if (!inside->bounded()) {
    fade->setLine(std::nullopt);
    if (footing) footing->setRuled(false);
    return;
  }
  const std::optional<double> line = FoldFade::lineOf(viewItems(), top, inside->viewport()->height(), holder->height());
  fade->setLine(line);
  if (footing) footing->setRuled(line.has_value());
}

void PlateView::rest(std::optional<int> at) {
  if (!inside || resting) return;
  const QScopedValueRollback<bool> busy(resting, true);
  const QMarginsF m = shadowRoom + PlateLayout::padding;
  const int wide = inside->width() > 0 ? inside->width()
                                       : int(std::min(width() - m.left() - m.right(), PlateLayout::maxContentWidth));
  const int whole = inside->natural(wide);
  // The room for the content with the padding whole, and the footer's.
  const int footer = !footing || footing->isHidden() ? 0
                     : footing->hasHeightForWidth()  ? footing->heightForWidth(wide)
                                                     : footing->sizeHint().height();
  const std::optional<int> most = room ? std::optional<int>(std::max(*room - int(m.top() + m.bottom()) - footer, 0))
                                       : std::nullopt;
  const auto bound = [&](std::optional<int> to, bool reaching) {
    if (to == inside->bounded() && reaching == through) return placeMargins();
    through = reaching;
    placeMargins();
    inside->setBound(to);
    // The layouts between the scroll area and the page keep the heights
    // they measured: dropped, they measure again.
    outerLayout->invalidate();
    updateGeometry();
    outerLayout->activate();
  };
  if (!most || whole <= *most) {
    bound(std::nullopt, false);
    foldAt(0);
    return;
  }
  // The frame takes all of the room, whatever the content. With no footer
  // under it, the view reaches through the padding to the plate's edge,
  // where the content fades out; content that would end inside the
  // padding scrolls the little it runs past the room instead.
  // Where the plate runs on past its window's edge (a page that lays it
  // so), the view reaches no further than the window.
  const int edge = mapTo(window(), plateRect().bottomLeft().toPoint()).y() + 1;
  overhang = std::clamp(edge - window()->height(), 0, int(PlateLayout::padding.bottom()));
  const int padding = int(PlateLayout::padding.bottom()) - overhang;
  const bool reaching = !footing && padding > 0 && whole > *most + padding;
  const int view = *most + (reaching ? padding : 0);
  bound(view, reaching);
  // The view's top edge falls between items, their parts laid at the width
  // they are drawn at, from the offset the view stands at (or is about
  // to); its fold falls between items under it.
  Scrolling::layOutNow(holder);
  const std::vector<Fold::Span> items = Fold::forView(Scrolling::items(holder), view - FoldFade::least);
  const int clear = std::max(view - int(FoldFade::least), 1);
  QScrollBar* bar = inside->verticalScrollBar();
  const int highest = std::max(whole - view, 0);
  int from = std::clamp(at.value_or(bar->value()), 0, highest);
  // A view left scrolled where the content has since shrunk or moved
  // comes back to a top edge between items.
  if (!at && Fold::cuts(items, from, Fold::Edges::top) && !holdsFocus(items, from, view, whole)) {
    // Both the top edge and the fold clear where there is such an offset;
    // else the top edge alone.
    const double both = Fold::scrollTo(items, {double(from), double(from + clear)}, from, clear, 0, highest);
    if (!Fold::cuts(items, both, Fold::Edges::top)) {
      from = int(std::lround(both));
    } else {
      const double top = Fold::clearTop(items, from, 0, highest);
      from = int(top < from ? std::floor(top) : std::ceil(top));
    }
  }
  if (!at && from != bar->value()) bar->setValue(from);
  // A range the scroll area has not yet grown holds the view short of
  // `from`: the fold is found where it stands.
  foldAt(at ? from : bar->value());
}

bool PlateView::holdsFocus(const std::vector<Fold::Span>& items, int from, int view, int whole) const {
  const QWidget* focus = QApplication::focusWidget();
  if (!focus || !holder->isAncestorOf(focus)) return false;
  const double top = focus->mapTo(holder, QPoint(0, 0)).y();
  const double bottom = top + focus->height();
  // Down to the fold, or to the content's end where the view reaches it.
  const double shown = from + view >= whole ? from + view : from + Fold::fall(items, from, view - FoldFade::least);
  return top >= from && bottom <= shown;
}

void PlateView::scrollToStart() {
  if (!inside) return;
  rest(0);
  inside->verticalScrollBar()->setValue(0);
  foldAt(inside->verticalScrollBar()->value());
}

void PlateView::bringIntoView(int top, int bottom) {
  if (!inside) return;
  rest();
  if (!inside->bounded()) return;
  const int view = inside->viewport()->height();
  const int content = holder->height();
  const int clear = std::max(view - int(FoldFade::least), 1);
  const std::vector<Fold::Span> items = viewItems();
  QScrollBar* bar = inside->verticalScrollBar();
  const int highest = std::max(0, content - view);
  const Fold::Span want{double(top), double(std::min(bottom, content))};
  // Above the view: as little scrolled up as shows it, the top edge between
  // items. Below: the least offset that shows it whole above the fold.
  // Else the nearest offset whose top edge and fold cut nothing.
  int to = bar->value();
  const std::optional<double> at = want.top >= bar->value() ? Fold::showing(items, want, clear, content) : std::nullopt;
  if (at) {
    to = std::min(int(std::lround(*at)), highest);
  } else {
    to = int(std::lround(Fold::scrollTo(items, want, bar->value(), clear, 0, highest)));
  }
  if (to == bar->value()) return;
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

void PlateView::handDownMoved() {
  // After a layout only a follower whose frame a bite reaches, or reached
  // where it was last placed, draws or flows otherwise: the rest are not
  // told (with a long list, telling each of a thousand cards at every
  // frame of one card opening cost more than the layout). One left with an
  // old frame measures it again when a bite comes near (setBites) or when
  // it moves within its column. A follower never placed, or that keeps no
  // frame, is told.
  const PlateEvent::Told told = PlateEvent::Placed{bites, this};
  const auto reached = [&](const QRectF& frame) {
    return std::any_of(bites.begin(), bites.end(),
                       [&](const Bite& bite) { return bite.reaches(frame, CardState::filleting); });
  };
  std::erase_if(cards, [this](const QPointer<PlateFollower>& card) { return !card || !isAncestorOf(card); });
  // Told in turn from a copy: a follower told may show another.
  for (const QPointer<PlateFollower>& card : std::vector(cards)) {
    if (!card) continue;
    const std::optional<QRectF> was = card->placement();
    if (was) {
      const QRectF frame = frameInPlate(card);
      if (frame == *was || (!reached(frame) && !reached(*was))) continue;
    }
    tell(card, told);
  }
}

void PlateView::adopt(PlateFollower* follower) {
  if (std::none_of(cards.begin(), cards.end(), [&](const QPointer<PlateFollower>& card) { return card == follower; }))
    cards.emplace_back(follower);
}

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
  if (event->type() == QEvent::LayoutRequest) {
    handDownMoved();
    // A footer that came or went gives the view more room or less.
    if (footing) settleFold();
  }
  return taken;
}

void PlateView::resizeEvent(QResizeEvent* event) {
  placeMargins();
  QWidget::resizeEvent(event);
  handDownMoved();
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
