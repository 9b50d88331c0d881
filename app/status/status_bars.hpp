#pragma once
// The four small bars of the status disc and the quiet view: metrics, each
// bar's height at a moment, and the quiet view's still bars. Bars stand on
// the bottom edge (y grows downward here) and, while moving, rise and fall
// in a staggered wave; still, they rest at `least`. Moving, a frame is
// drawn only once a bar has moved a device pixel, so no frame is spent on
// motion too small to see.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QWidget>

struct BarMetrics {
  int count = 4;
  double width = 0;    // one bar
  double gap = 0;      // between bars
  double least = 0;    // resting height
  double box = 0;      // highest height, and the box's side
  double cycle = 2.4;  // seconds for a rise and fall

  // The metrics of bars filling a square of side `box`.
  static BarMetrics of(double box);
  // Bar i's height at `t` seconds: ease-in-out up over half a cycle and
  // down over the other, bar i drawn as at t + i ÷ count × cycle.
  double height(int i, double t, bool moving) const;
  // Bar i's rect in a square whose top left is `origin`.
  QRectF bar(int i, double height, QPointF origin) const;

  // Seconds from `t` to the next frame that shows something new: the first
  // moment one bar's top stands a whole device pixel (1 / scale points) from
  // where the frame at `t` drew it, looked for in steps of `step`. Never
  // sooner than `soonest` nor later than `latest`.
  double nextFrame(double t, double scale) const;
  static constexpr double soonest = 1.0 / 20;
  static constexpr double latest = 0.25;
  static constexpr double step = 1.0 / 240;
  bool operator==(const BarMetrics&) const = default;
};

// Still bars, as the quiet view shows them.
class StatusBarsView : public QWidget {
  Q_OBJECT
 public:
  explicit StatusBarsView(double box, QWidget* parent = nullptr);

  void setInk(const QColor& ink);
  const BarMetrics& metrics() const { return measured; }
  QSize sizeHint() const override;

  // Paints the bars into `square` at `t`.
  static void paint(QPainter& painter, const QRectF& square, const BarMetrics& metrics, const QColor& ink, bool moving,
                    double t);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  BarMetrics measured;
  QColor ink;
};
