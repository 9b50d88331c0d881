#include "visual/height_ease.hpp"
#include "visual/rest.hpp"

#include <QLayout>

#include <cmath>

HeightEase::HeightEase(QWidget* widget, Motion::Timeline& timeline, Motion::Access access)
    : QObject(widget), widget(widget), timeline(timeline), access(access) {}

namespace {
// Drops every size the layouts below keep from before, deepest first, so
// content added or removed a moment ago counts before its layouts have
// been asked to settle.
void forget(QWidget* widget) {
  for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isHidden()) forget(child);
  if (QLayout* layout = widget->layout()) layout->invalidate();
  widget->updateGeometry();
}
}  // namespace

double HeightEase::natural() const {
  forget(widget);
  QLayout* layout = widget->layout();
  if (!layout) return widget->sizeHint().height();
  if (layout->hasHeightForWidth()) return layout->totalHeightForWidth(widget->width());
  return layout->totalSizeHint().height();
}

std::optional<double> HeightEase::held() const {
  if (!easing) return std::nullopt;
  return height.value(timeline.now());
}

void HeightEase::hold() {
  if (!widget || easing || !widget->isVisible()) return;
  widget->setFixedHeight(widget->height());
  holding = true;
}

void HeightEase::follow(std::optional<double> seconds) {
  if (!seconds || access.reduceMotion || !widget->isVisible()) {
    // A jump while easing or holding lands at once.
    if (easing || holding) release();
    return;
  }
  const double now = timeline.now();
  // From the height drawn now, which is the one held if an ease runs.
  const double from = easing ? height.value(now) : widget->height();
  const double to = natural();
  if (from == to) {
    if (easing || holding) release();
    return;
  }
  height.jump(from);
  height.set(to, now, Motion::Curve::easeOut(*seconds));
  easing = true;
  step();
}

void HeightEase::step() {
  if (!widget) return;
  const double now = timeline.now();
  if (!height.running(now)) {
    widget->setFixedHeight(int(std::lround(height.target())));
    release();
    return;
  }
  widget->setFixedHeight(int(std::lround(height.value(now))));
  next = Rest::after(timeline, frame, widget, [this] { step(); });
}

void HeightEase::release() {
  next.reset();
  easing = false;
  holding = false;
  if (!widget) return;
  widget->setMinimumHeight(0);
  widget->setMaximumHeight(QWIDGETSIZE_MAX);
}
