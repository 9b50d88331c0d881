#include "visual/scrolling.hpp"

#include "visual/card.hpp"
#include "visual/rest.hpp"
#include "visual/scroller_rest.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Scrolling {

namespace {

// What an area's own reveal is kept in: a child of the area, found by its
// kind.
class Revealer : public QObject {
 public:
  Revealer(QAbstractScrollArea* area, std::function<void(QWidget*)> reveal) : QObject(area), reveal(std::move(reveal)) {
    setObjectName(QStringLiteral("foldRevealer"));
  }
  std::function<void(QWidget*)> reveal;
  // The area's own reveal, if it has one. (No meta-object of its own: it
  // is found by its name and its kind.)
  static Revealer* of(const QAbstractScrollArea* area) {
    for (QObject* child : area->children())
      if (child->objectName() == QLatin1String("foldRevealer"))
        if (auto* own = dynamic_cast<Revealer*>(child)) return own;
    return nullptr;
  }
};

}  // namespace

void bringIntoView(QWidget* widget, int margin) {
  const auto bring = [widget, margin] {
    if (!widget->isVisible()) return;
    // A level of layout that settles asks its parent's to settle again,
    // so a new height reaches a scroll range one level at a time: settled
    // from the widget up, each level's request is there when its turn
    // comes.
    for (QWidget* level = widget; level; level = level->parentWidget()) {
      QCoreApplication::sendPostedEvents(level, QEvent::LayoutRequest);
    }
    for (QWidget* level = widget->parentWidget(); level; level = level->parentWidget()) {
      auto* area = qobject_cast<QScrollArea*>(level);
      if (!area || !area->widget() || !area->widget()->isAncestorOf(widget)) continue;
      // An area that places its view itself keeps its edges and its fold
      // between items as it shows the widget.
      if (Revealer* own = Revealer::of(area)) own->reveal(widget);
      else area->ensureWidgetVisible(widget, 0, margin);
    }
  };
  // Two turns on: a widget just put into a layout is placed by what its
  // coming posts, and some of that posts more when it runs.
  QMetaObject::invokeMethod(
      widget, [widget, bring] { QMetaObject::invokeMethod(widget, bring, Qt::QueuedConnection); },
      Qt::QueuedConnection);
}

void revealWith(QAbstractScrollArea* area, std::function<void(QWidget* part)> reveal) {
  delete Revealer::of(area);
  new Revealer(area, std::move(reveal));
}

void reveal(QWidget* part) {
  for (QWidget* level = part->parentWidget(); level; level = level->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(level->parentWidget());
    if (!area || area->viewport() != level) continue;
    if (Revealer* own = Revealer::of(area)) {
      own->reveal(part);
    } else if (auto* scroll = qobject_cast<QScrollArea*>(area)) {
      scroll->ensureWidgetVisible(part, 0, 0);
    }
  }
}

void holdSeeThrough(QScrollArea* area, QWidget* content) {
  area->setWidget(content);
  area->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
}

void inkBar(QScrollBar* bar, ColorScheme scheme) {
  QColor handle = Theme::ink(scheme);
  handle.setAlphaF(0.32f);
  const QString colour = handle.name(QColor::HexArgb);
  if (bar->orientation() == Qt::Vertical) {
    bar->setStyleSheet(
        QString("QScrollBar:vertical { background: transparent; width: 11px; margin: 2px 2px 2px 0; }"
                "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px;"
                " margin: 0 2px; }"
                "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(colour));
  } else {
    bar->setStyleSheet(
        QString("QScrollBar:horizontal { background: transparent; height: 11px; margin: 0 2px 2px 2px; }"
                "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 28px;"
                " margin: 2px 0; }"
                "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
                "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }")
            .arg(colour));
  }
}

namespace {

constexpr const char* heldWholeName = "foldHeldWhole";
constexpr const char* revealedWholeName = "foldRevealedWhole";
constexpr const char* endsName = "foldRoundedEnds";
constexpr const char* headingName = "foldHeading";
constexpr const char* mainActionName = "foldMainAction";
constexpr const char* mainActionPartName = "foldMainActionOf";

bool whole(const QWidget* widget) {
  return heldWhole(widget) || qobject_cast<const QAbstractButton*>(widget) ||
         qobject_cast<const QAbstractScrollArea*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
         qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget);
}

// A heading's span, to be joined with the start of what it heads.
struct Heading {
  double top;
  double bottom;
};

void gather(const QWidget* widget, const QWidget* content, std::vector<Fold::Span>& found,
            std::vector<Heading>& headings) {
  std::vector<const QWidget*> shown;
  for (QObject* child : widget->children()) {
    auto* each = qobject_cast<const QWidget*>(child);
    if (each && !each->isWindow() && each->isVisibleTo(content) && each->width() > 0 && each->height() > 0)
      shown.push_back(each);
  }
  const double top = widget->mapTo(content, QPoint(0, 0)).y();
  if (widget != content && isHeading(widget)) headings.push_back({top, top + widget->height()});
  if (widget != content && (shown.empty() || whole(widget))) {
    found.push_back({top, top + widget->height()});
    return;
  }
  // A card shows whole where the view can hold it. Else an edge may fall
  // between two of its rows, or through the padding beside a whole row;
  // but its rounded ends and the padding inside them go with its first and
  // last rows (the spans reach a pixel into them): an end alone at an edge
  // is a sliver of a card, a card without its border.
  if (const QVariant ends = widget->property(endsName); ends.isValid()) {
    const QMarginsF room = ends.value<QMarginsF>();
    const double above = std::max(CardState::corner, CardState::padding.top()) + 1;
    const double below = std::max(CardState::corner, CardState::padding.bottom()) + 1;
    const double outlineTop = top + room.top();
    const double outlineBottom = top + widget->height() - room.bottom();
    found.push_back({outlineTop, outlineTop + above});
    found.push_back({outlineBottom - below, outlineBottom});
    if (widget != content) found.push_back({outlineTop, outlineBottom, Fold::Edges::both, true});
  }
  for (const QWidget* each : shown) gather(each, content, found, headings);
}

}  // namespace

void holdWhole(QWidget* widget) { widget->setProperty(heldWholeName, true); }

bool heldWhole(const QWidget* widget) { return widget->property(heldWholeName).toBool(); }

void revealWhole(QWidget* widget) { widget->setProperty(revealedWholeName, true); }

bool revealedWhole(const QWidget* widget) { return widget->property(revealedWholeName).toBool(); }

void holdEnds(QWidget* widget, const QMarginsF& room) { widget->setProperty(endsName, QVariant::fromValue(room)); }

void markHeading(QWidget* widget) { widget->setProperty(headingName, true); }

bool isHeading(const QWidget* widget) { return widget->property(headingName).toBool(); }

void markMainAction(QWidget* widget, QWidget* part) {
  widget->setProperty(mainActionName, true);
  widget->setProperty(mainActionPartName, QVariant::fromValue(QPointer<QObject>(part)));
}

bool isMainAction(const QWidget* widget) { return widget->property(mainActionName).toBool(); }

QWidget* mainActionOf(const QWidget* widget) {
  return qobject_cast<QWidget*>(widget->property(mainActionPartName).value<QPointer<QObject>>().data());
}

std::vector<Fold::Span> items(const QWidget* content) {
  std::vector<Fold::Span> found;
  std::vector<Heading> headings;
  gather(content, content, found, headings);
  // A heading goes with the start of what it heads, the first item under
  // it: the view's lower edge falls above the heading or below that item.
  const std::size_t gathered = found.size();
  for (const Heading& heading : headings) {
    const Fold::Span* next = nullptr;
    for (std::size_t i = 0; i < gathered; ++i) {
      const Fold::Span& item = found[i];
      if (item.whole || item.top < heading.bottom - 1) continue;
      if (!next || item.top < next->top || (item.top == next->top && item.bottom < next->bottom)) next = &item;
    }
    if (next) found.push_back({heading.top, next->bottom, Fold::Edges::bottom});
  }
  return found;
}

void layOutNow(QWidget* content) {
  // A layout laid out now may take a widget further down the list with it
  // (a page turned in drops the picture of the one that left).
  std::vector<QPointer<QWidget>> all;
  for (QWidget* each : content->findChildren<QWidget*>()) all.emplace_back(each);
  // Inner widgets before the ones holding them (the list has each before
  // what it holds): a layout laid out tells the one around it how big its
  // widget now wants to be, and that one is laid out after it with the
  // new size; the other way, it would keep the size it had measured.
  for (auto each = all.rbegin(); each != all.rend(); ++each)
    if (*each && (*each)->layout() && (*each)->isVisibleTo(content)) (*each)->layout()->activate();
  if (content->layout()) content->layout()->activate();
}

void Glide::to(double value, double seconds, std::function<void()> done) {
  from = bar->value();
  target = value;
  start = timeline.now();
  time = seconds;
  arrived = std::move(done);
  next.reset();
  step();
}

void Glide::shift(double by) {
  if (!moving()) return;
  from += by;
  target += by;
  placed = bar->value();
}

void Glide::step() {
  // Scrolled meanwhile by someone else (the wheel, a view brought to a
  // control): that scroll is where the user wants to be, and the glide
  // gives way rather than pulling the view back. A value the bar's range
  // has since clamped is no one's scroll.
  if (next && bar->value() != placed && placed >= bar->minimum() && placed <= bar->maximum()) {
    next.reset();
    arrived = nullptr;
    return;
  }
  const double t = time > 0 ? std::clamp((timeline.now() - start) / time, 0.0, 1.0) : 1.0;
  const double eased = 1 - (1 - t) * (1 - t);
  placed = int(std::lround(from + (target - from) * eased));
  bar->setValue(placed);
  if (t < 1) {
    next = Rest::after(timeline, 1.0 / 60, bar, [this] { step(); });
    return;
  }
  next.reset();
  if (auto done = std::exchange(arrived, nullptr)) done();
}

// One indicator: a bar of its own over the viewport's edge, mirroring the
// area's bar of the same direction.
class Indicators::One : public QObject {
 public:
  One(QAbstractScrollArea* area, Qt::Orientation direction, ColorScheme scheme, Motion::Timeline& timeline)
      : own(direction == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar()),
        bar(new QScrollBar(direction, area)),
        timeline(timeline) {
    if (direction == Qt::Vertical) area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bar->setObjectName(direction == Qt::Vertical ? "scrollIndicator" : "scrollIndicatorAcross");
    bar->setFocusPolicy(Qt::NoFocus);
    bar->hide();
    inkBar(bar, scheme);
    bar->setRange(own->minimum(), own->maximum());
    bar->setPageStep(own->pageStep());
    bar->setValue(own->value());
    rest.setScrollable(own->maximum() > own->minimum());
    bar->installEventFilter(this);
    connect(own, &QScrollBar::rangeChanged, this, [this](int min, int max) {
      // A value outside the new range is pulled into it: that is no move
      // of the content's own doing, and shows nothing.
      const int was = own->value();
      if (was < min || was > max) clamped = std::clamp(was, min, max);
      bar->setRange(min, max);
      bar->setPageStep(own->pageStep());
      rest.setScrollable(max > min);
      follow();
    });
    connect(own, &QScrollBar::valueChanged, this, [this](int value) {
      bar->setValue(value);
      if (clamped == value) {
        clamped.reset();
        return;
      }
      clamped.reset();
      rest.moved(this->timeline.now());
      follow();
    });
    connect(bar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    connect(bar, &QScrollBar::sliderPressed, this, [this] { hold(true); });
    connect(bar, &QScrollBar::sliderReleased, this, [this] { hold(bar->underMouse()); });
  }

  void follow() {
    const double now = timeline.now();
    const bool showing = rest.shown(now);
    // Its own state, not whether it is seen: one put away while its page
    // is hidden would else come back with the page.
    if (showing == bar->isHidden()) bar->setVisible(showing);
    if (showing) bar->raise();
    hiding.reset();
    // Shown a moment after a move, it goes by itself: until then the view
    // is not at rest.
    if (const auto at = rest.hidesAt(now)) hiding = Rest::after(timeline, *at - now, bar, [this] { follow(); });
  }

  void flash() {
    rest.moved(timeline.now());
    follow();
  }

  void hold(bool held) {
    rest.setHeld(held || bar->isSliderDown(), timeline.now());
    follow();
  }

  QScrollBar* own;
  QScrollBar* bar;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Enter) hold(true);
    if (event->type() == QEvent::Leave) hold(false);
    return false;
  }

 private:
  Motion::Timeline& timeline;
  ScrollerRest rest;
  std::optional<int> clamped;
  std::unique_ptr<Motion::Ticket> hiding;
};

Indicators::Indicators(QAbstractScrollArea* area, ColorScheme scheme, Placing placing, Motion::Timeline& timeline)
    : QObject(area), area(area), placing(placing) {
  if (placing.along & Qt::Vertical) down = std::make_unique<One>(area, Qt::Vertical, scheme, timeline);
  if (placing.along & Qt::Horizontal) across = std::make_unique<One>(area, Qt::Horizontal, scheme, timeline);
  area->viewport()->installEventFilter(this);
  place();
}

Indicators::~Indicators() = default;

void Indicators::setScheme(ColorScheme scheme) {
  for (One* one : {down.get(), across.get()})
    if (one) inkBar(one->bar, scheme);
}

void Indicators::flash() {
  for (One* one : {down.get(), across.get()})
    if (one) one->flash();
}

QScrollBar* Indicators::vertical() const { return down ? down->bar : nullptr; }

QScrollBar* Indicators::horizontal() const { return across ? across->bar : nullptr; }

bool Indicators::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::Resize) place();
  return false;
}

void Indicators::place() {
  if (!area) return;
  const QRect view = area->viewport()->geometry();
  const int ends = placing.ends;
  const int downWidth = down ? down->bar->sizeHint().width() : 0;
  if (down) {
    down->bar->setGeometry(view.right() + 1 - downWidth, view.top() + ends, downWidth,
                           std::max(view.height() - 2 * ends, 0));
    down->bar->setPageStep(down->own->pageStep());
  }
  if (across) {
    const int height = across->bar->sizeHint().height();
    // Short of the vertical indicator's lane, so the two never cross.
    across->bar->setGeometry(view.left() + ends, view.bottom() + 1 - height,
                             std::max(view.width() - 2 * ends - downWidth, 0), height);
    across->bar->setPageStep(across->own->pageStep());
  }
}

}  // namespace Scrolling
