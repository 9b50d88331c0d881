#pragma once
// A tunnel's sparkline: received rates above the midline, sent below,
// against the flow's scale.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QWidget>

#include "status/transfer.hpp"
#include "visual/theme.hpp"

class Spark : public QWidget {
  Q_OBJECT
 public:
  explicit Spark(QWidget* parent = nullptr);
  void set(const Transfer& flow, const QColor& colour, ColorScheme scheme);
  QSize sizeHint() const override { return {120, 22}; }

  // Midline, received area and line, sent area and line, in that order.
  static void paint(QPainter& painter, const QRectF& box, const Transfer& flow, const QColor& colour,
                    ColorScheme scheme);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Transfer flow;
  QColor colour;
  ColorScheme scheme = ColorScheme::light;
};
