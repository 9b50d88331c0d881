#include "visual/scrolling.hpp"

#include "visual/card_view.hpp"
#include "visual/scroller_rest.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Scrolling {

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
      if (auto* area = qobject_cast<QScrollArea*>(level);
          area && area->widget() && area->widget()->isAncestorOf(widget)) {
        area->ensureWidgetVisible(widget, 0, margin);
      }
    }
  };
  // Two turns on: a widget just put into a layout is placed by what its
  // coming posts, and some of that posts more when it runs.
  QMetaObject::invokeMethod(
      widget, [widget, bring] { QMetaObject::invokeMethod(widget, bring, Qt::QueuedConnection); },
      Qt::QueuedConnection);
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
constexpr const char* headingName = "foldHeading";
constexpr const char* mainActionName = "foldMainAction";
constexpr const char* mainActionPartName = "foldMainActionOf";

bool whole(const QWidget* widget) {
  return heldWhole(widget) || qobject_cast<const QAbstractButton*>(widget) ||
         qobject_cast<const QAbstractScrollArea*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
         qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget);
}

void gather(const QWidget* widget, const QWidget* content, std::vector<Fold::Span>& found) {
  std::vector<const QWidget*> shown;
  for (QObject* child : widget->children()) {
    auto* each = qobject_cast<const QWidget*>(child);
    if (each && !each->isWindow() && each->isVisibleTo(content) && each->width() > 0 && each->height() > 0)
      shown.push_back(each);
  }
  const double top = widget->mapTo(content, QPoint(0, 0)).y();
  if (widget != content && (shown.empty() || whole(widget))) {
    found.push_back({top, top + widget->height()});
    return;
  }
  // A card's rounded ends and the padding inside them go with its first
  // and last rows (the spans reach a pixel into them) at the edge of the
  // view they would be left alone at: its bottom end under the view's top
  // edge, its top end over the view's bottom edge, is a sliver of a card.
  // An edge between two of its rows, or through the padding beside a whole
  // row, is fine.
  if (auto* card = qobject_cast<const CardView*>(widget)) {
    const QMarginsF room = card->room();
    const double above = std::max(CardState::corner, CardState::padding.top()) + 1;
    const double below = std::max(CardState::corner, CardState::padding.bottom()) + 1;
    found.push_back({top + room.top(), top + room.top() + above, Fold::Edges::bottom});
    found.push_back(
        {top + card->height() - room.bottom() - below, top + card->height() - room.bottom(), Fold::Edges::top});
  }
  for (const QWidget* each : shown) gather(each, content, found);
}

}  // namespace

void holdWhole(QWidget* widget) { widget->setProperty(heldWholeName, true); }

bool heldWhole(const QWidget* widget) { return widget->property(heldWholeName).toBool(); }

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
  gather(content, content, found);
  return found;
}

void layOutNow(QWidget* content) {
  if (content->layout()) content->layout()->activate();
  for (QWidget* each : content->findChildren<QWidget*>())
    if (each->layout() && each->isVisibleTo(content)) each->layout()->activate();
}

void Glide::to(double value, double seconds, std::function<void()> done) {
  from = bar->value();
  target = value;
  start = timeline.now();
  time = seconds;
  arrived = std::move(done);
  step();
}

void Glide::step() {
  const double t = time > 0 ? std::clamp((timeline.now() - start) / time, 0.0, 1.0) : 1.0;
  const double eased = 1 - (1 - t) * (1 - t);
  bar->setValue(int(std::lround(from + (target - from) * eased)));
  if (t < 1) {
    next = timeline.after(1.0 / 60, [this] { step(); });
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
    if (showing != bar->isVisible()) bar->setVisible(showing);
    if (showing) bar->raise();
    hiding.reset();
    if (const auto at = rest.hidesAt(now)) hiding = timeline.after(*at - now, [this] { follow(); });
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
