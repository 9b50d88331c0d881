#pragma once
// A card-filled rounded box with a hairline edge inside it, holding one
// text box (the editing sheet's editors, the add-tunnel draft's box).

#include "visual/theme.hpp"

#include <QWidget>

class FramedBox : public QWidget {
  Q_OBJECT

 public:
  FramedBox(double radius, QWidget* parent);
  void setScheme(ColorScheme scheme);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double radius;
  ColorScheme drawnIn = ColorScheme::light;
};
