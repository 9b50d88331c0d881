#include "visual/shade.hpp"

#include <QEvent>
#include <QPainter>

namespace {
constexpr const char* wholeKey = "shadePaintsWhole";
}  // namespace

void Shade::paintsWhole(QWidget* widget) { widget->setProperty(wholeKey, true); }

Shade::Shade(QWidget* owner, QMargins room, std::function<void(QPainter&)> paint)
    : QWidget(owner->parentWidget()), owner(owner), around(room), paint(std::move(paint)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(owner, &QObject::destroyed, this, [this] { delete this; });
  place();
}

bool Shade::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange: place(); break;
    default: break;
  }
  (void)watched;
  return false;
}

void Shade::watch(std::vector<QPointer<QWidget>> chain) {
  for (const QPointer<QWidget>& each : watched)
    if (each) each->removeEventFilter(this);
  watched = std::move(chain);
  for (const QPointer<QWidget>& each : watched)
    if (each) each->installEventFilter(this);
}

void Shade::place() {
  if (!owner || !owner->parentWidget()) {
    // A parentless shade is never shown: it would be a window.
    watch(owner ? std::vector<QPointer<QWidget>>{owner} : std::vector<QPointer<QWidget>>{});
    hide();
    return;
  }
  // Climb from the owner's parent until a widget holds the whole shade (or
  // the window is reached); `under` is the owner's side of that widget. A
  // widget that paints all of its area (a page's backdrop) holds the shade
  // whatever its size: under it, the shade would be painted over whole.
  // There the shadow ends where the backdrop does.
  std::vector<QPointer<QWidget>> chain{owner};
  QWidget* under = owner;
  QWidget* holder = owner->parentWidget();
  QRect extent = owner->geometry().marginsAdded(around);
  const auto opaque = [](const QWidget* widget) {
    return widget->property(wholeKey).toBool() || widget->testAttribute(Qt::WA_OpaquePaintEvent) ||
           widget->autoFillBackground();
  };
  while (!holder->rect().contains(extent) && !holder->isWindow() && !opaque(holder) && holder->parentWidget()) {
    extent.translate(holder->pos());
    under = holder;
    chain.push_back(holder);
    holder = holder->parentWidget();
  }
  watch(std::move(chain));
  if (parentWidget() != holder) setParent(holder);
  // No larger than the holder, which cuts it anyway: a widget that reaches
  // past its parent's edges changes how Qt takes a picture of the parent
  // (a blur over the page takes in what lies past them).
  const QRect shown = extent & holder->rect();
  ownerAt = extent.topLeft() - shown.topLeft() + QPoint(around.left(), around.top());
  setGeometry(shown);
  setVisible(owner->isVisible() && !shown.isEmpty());
  if (isVisible()) stackUnder(under);
  update();
}

void Shade::paintEvent(QPaintEvent*) {
  if (!owner || !paint) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(ownerAt);
  paint(painter);
}
