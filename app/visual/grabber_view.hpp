#pragma once
// The grabber: the band a sheet is dragged by.

#include "visual/surface_paint.hpp"

#include <QWidget>

class GrabberView : public QWidget {
  Q_OBJECT
 public:
  explicit GrabberView(QWidget* parent = nullptr);
  void setScheme(ColorScheme scheme);
  QSize sizeHint() const override { return QSize(80, int(Grabber::band)); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ColorScheme scheme = ColorScheme::light;
};
