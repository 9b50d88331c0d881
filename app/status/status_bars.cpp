/*
 * Computes the bar wave and draws it. BarMetrics turns a box side into sizes, a moment into each
 * bar's height and rect, and a moment into the wait before the next visible change. StatusBarsView
 * paints still bars through the same static paint that other views call with moving bars.
 */
#include "status/status_bars.hpp"

#include "visual/animation.hpp"

#include <algorithm>
#include <cmath>

// For box 27, bars are 4.5 wide, gaps 3 and the resting height 6, so four bars span 4 × 4.5 + 3 ×
// 3 = 27, exactly the box.
BarMetrics BarMetrics::of(double box) { return {4, box / 6, box / 9, box * 2 / 9, box, 2.4}; }

double BarMetrics::height(int i, double t, bool moving) const {
  if (!moving) return least;
  const double half = cycle / 2;
  // Offsetting bar i by i ÷ count of a cycle staggers the wave; fmod keeps a negative t's sign, so
  // the next line wraps the phase back into [0, cycle).
  double phase = std::fmod(t + static_cast<double>(i) / count * cycle, cycle);
  if (phase < 0) phase += cycle;
  // x climbs from 0 to 1 over the first half and falls back over the second; with cycle 2.4, phase
  // 1.8 gives 1 − 0.6 ÷ 1.2 = 0.5.
  const double x = phase < half ? phase / half : 1 - (phase - half) / half;
  return least + (box - least) * Motion::easeInOutCurve.value(x);
}

QRectF BarMetrics::bar(int i, double height, QPointF origin) const {
  const double left = origin.x() + (width + gap) * i;
  return QRectF(left, origin.y() + box - height, width, height);
}

double BarMetrics::nextFrame(double t, double scale) const {
  // The floor on scale keeps a zero or negative ratio from dividing by zero.
  const double pixel = 1 / std::max(scale, 1e-6);
  const auto moved = [&](double later) {
    for (int i = 0; i < count; ++i) {
      if (std::abs(height(i, later, true) - height(i, t, true)) >= pixel) return true;
    }
    return false;
  };
  double wait = soonest;
  while (wait < latest && !moved(t + wait)) wait += step;
  return std::min(wait, latest);
}

StatusBarsView::StatusBarsView(double box, QWidget* parent) : QWidget(parent), measured(BarMetrics::of(box)) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Decoration only: the button or the words beside it speak for it.
  setAccessibleName({});
  setFixedSize(sizeHint());
}

QSize StatusBarsView::sizeHint() const {
  const int side = static_cast<int>(std::ceil(measured.box));
  return {side, side};
}

void StatusBarsView::setInk(const QColor& value) {
  if (ink == value) return;
  ink = value;
  update();
}

void StatusBarsView::paint(QPainter& painter, const QRectF& square, const BarMetrics& metrics, const QColor& ink,
                           bool moving, double t) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  for (int i = 0; i < metrics.count; ++i) {
    const QRectF rect = metrics.bar(i, metrics.height(i, t, moving), square.topLeft());
    painter.drawRoundedRect(rect, metrics.width / 2, metrics.width / 2);
  }
  painter.restore();
}

void StatusBarsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF square((width() - measured.box) / 2, (height() - measured.box) / 2, measured.box, measured.box);
  paint(painter, square, measured, ink, false, 0);
}
