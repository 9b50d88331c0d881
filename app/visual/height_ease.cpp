#include "visual/height_ease.hpp"

#include <QLayout>

#include <cmath>

HeightEase::HeightEase(QWidget* widget, Motion::Timeline& timeline, Motion::Access access)
    : QObject(widget), widget(widget), timeline(timeline), access(access) {}

double HeightEase::natural() const {
  QLayout* layout = widget->layout();
  if (!layout) return widget->sizeHint().height();
  if (layout->hasHeightForWidth()) return layout->totalHeightForWidth(widget->width());
  return layout->totalSizeHint().height();
}

std::optional<double> HeightEase::held() const {
  if (!easing) return std::nullopt;
  return height.value(timeline.now());
}

void HeightEase::follow(std::optional<double> seconds) {
  const double now = timeline.now();
  const double to = natural();
  // From the height drawn now, which is the one held if an ease runs.
  const double from = easing ? height.value(now) : widget->height();
  if (!seconds || access.reduceMotion || !widget->isVisible() || from == to) {
    if (!easing) return;
    // A jump while easing lands at once.
    release();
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
  next = timeline.after(frame, [this] { step(); });
}

void HeightEase::release() {
  next.reset();
  easing = false;
  if (!widget) return;
  widget->setMinimumHeight(0);
  widget->setMaximumHeight(QWIDGETSIZE_MAX);
}
