#include "settings-update/turn_stack.hpp"
#include "visual/rest.hpp"

#include <QEvent>
#include <QGraphicsOpacityEffect>

#include <algorithm>

namespace {

void setOpacity(QWidget* widget, double opacity) {
  // An effect costs a picture per paint: only while partly seen.
  if (opacity >= 1) {
    widget->setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
}

}  // namespace

TurnStack::TurnStack(QWidget* parent, Motion::Timeline& timeline) : QWidget(parent), timeline_(timeline) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  frames_.setInterval(16);
  Rest::framesOf(&frames_, this);
  connect(&frames_, &QTimer::timeout, this, [this] { tick(); });
}

void TurnStack::add(QWidget* page, Edge edge) {
  page->setParent(this);
  page->hide();
  page->installEventFilter(this);
  Page& added = pages_.emplace_back();
  added.widget = page;
  added.edge = edge;
  remeasure();
}

TurnStack::Page* TurnStack::find(const QWidget* widget) {
  for (Page& page : pages_)
    if (page.widget == widget) return &page;
  return nullptr;
}

const TurnStack::Page* TurnStack::find(const QWidget* widget) const {
  return const_cast<TurnStack*>(this)->find(widget);
}

double TurnStack::travel(Edge edge) const {
  switch (edge) {
    case Edge::leading: return -double(width());
    case Edge::trailing: return double(width());
    case Edge::nudge: return nudge;
  }
  return 0;
}

void TurnStack::setShown(QWidget* widget, bool shown, std::optional<double> ease) {
  Page* page = find(widget);
  if (!page || page->shown == shown) return;
  page->shown = shown;
  const double now = timeline_.now();
  const auto curve = ease ? std::optional(Motion::Curve::easeOut(*ease)) : std::nullopt;
  if (shown) {
    delete page->picture.data();
    page->presence.set(1, now, curve);
    widget->show();
  } else {
    if (curve && widget->isVisible() && width() > 0) {
      auto* picture = new QLabel(this);
      picture->setObjectName(widget->objectName() + "Leaving");
      picture->setPixmap(widget->grab());
      picture->setAttribute(Qt::WA_TransparentForMouseEvents);
      picture->resize(widget->size());
      picture->show();
      page->picture = picture;
      page->going = Motion::Tween(page->presence.value(now));
      page->going.set(0, now, curve);
    }
    page->presence.jump(0);
    widget->hide();
  }
  remeasure();
  arrange();
  if (busy()) frames_.start();
}

void TurnStack::setLaid(QWidget* widget, bool laid) {
  Page* page = find(widget);
  if (!page || page->laid == laid) return;
  page->laid = laid;
  // A hidden page's layouts do not run, so the sizes its rows cache in
  // them stay those of the rows it showed last: asked afresh, the page is
  // measured as it will show (else the window is fitted to a stale height
  // first, and again once the page turns in).
  if (laid && widget->isHidden())
    for (QWidget* each : widget->findChildren<QWidget*>()) each->updateGeometry();
  remeasure();
  arrange();
}

bool TurnStack::shown(const QWidget* widget) const {
  const Page* page = find(widget);
  return page && page->shown;
}

double TurnStack::opacity(const QWidget* widget) const {
  const Page* page = find(widget);
  return page ? page->presence.value(timeline_.now()) : 0;
}

double TurnStack::offset(const QWidget* widget) const {
  const Page* page = find(widget);
  return page ? travel(page->edge) * (1 - opacity(widget)) : 0;
}

QLabel* TurnStack::leaving(const QWidget* widget) const {
  const Page* page = find(widget);
  return page ? page->picture.data() : nullptr;
}

int TurnStack::heightOf(const Page& page, int width) const {
  if (!page.shown && !page.laid) return 0;
  const int h = page.widget->hasHeightForWidth() ? page.widget->heightForWidth(width) : -1;
  return h >= 0 ? h : page.widget->sizeHint().height();
}

int TurnStack::heightForWidth(int width) const {
  int tallest = 0;
  for (const Page& page : pages_) tallest = std::max(tallest, heightOf(page, width));
  return tallest;
}

int TurnStack::contentHeight() const { return heightForWidth(width() > 0 ? width() : sizeHint().width()); }

QSize TurnStack::sizeHint() const {
  int widest = 0;
  for (const Page& page : pages_) widest = std::max(widest, page.widget->sizeHint().width());
  // Its height is fixed to the hint, so the hint is the height at the width
  // it has once laid: at the pages' widest width a wrapped page would be
  // shorter, and its foot cut off.
  return QSize(widest, heightForWidth(width() > 0 ? width() : widest));
}

QSize TurnStack::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

bool TurnStack::busy() const { return busy(timeline_.now()); }

bool TurnStack::busy(double now) const {
  for (const Page& page : pages_)
    if (page.presence.running(now) || (page.picture && page.going.running(now))) return true;
  return false;
}

void TurnStack::arrange() {
  const double now = timeline_.now();
  for (Page& page : pages_) {
    const double presence = page.presence.value(now);
    const int natural = page.widget->hasHeightForWidth() ? page.widget->heightForWidth(width()) : -1;
    page.widget->setGeometry(int(travel(page.edge) * (1 - presence)), 0, width(),
                             natural >= 0 ? natural : page.widget->sizeHint().height());
    if (page.widget->isVisible()) setOpacity(page.widget, presence);
    if (page.picture) {
      const double going = page.going.value(now);
      if (!page.going.running(now)) {
        delete page.picture.data();
        continue;
      }
      page.picture->move(int(travel(page.edge) * (1 - going)), 0);
      page.picture->raise();
      setOpacity(page.picture, going);
    }
  }
  // Whether it still turns at the moment it was placed for: read a moment
  // later, on a loaded machine, its last frame could stop short of where
  // the pages rest and stay there.
  const bool turning = busy(now);
  if (turning_ && !turning) emit turned();
  turning_ = turning;
}

void TurnStack::tick() {
  arrange();
  if (!turning_) frames_.stop();
}

void TurnStack::remeasure() {
  updateGeometry();
  const int height = contentHeight();
  if (height == told_) return;
  told_ = height;
  emit heightChanged(height);
}

bool TurnStack::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest && find(static_cast<QWidget*>(watched))) {
    remeasure();
    arrange();
  }
  return QWidget::eventFilter(watched, event);
}

void TurnStack::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  remeasure();
  arrange();
}
