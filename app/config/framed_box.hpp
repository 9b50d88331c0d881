#pragma once
// A card-filled rounded box with a hairline edge inside it, holding one
// text box (the editing sheet's editors, the add-tunnel draft's box).

#include "visual/theme.hpp"

#include <QColor>
#include <QWidget>

#include <functional>

class FramedBox : public QWidget {
  Q_OBJECT

 public:
  FramedBox(double radius, QWidget* parent);
  void setScheme(ColorScheme scheme);
  // What the box is filled with, asked at every paint; none: the card.
  void setFill(std::function<QColor()> fill);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double radius;
  ColorScheme drawnIn = ColorScheme::light;
  std::function<QColor()> fill;
};
