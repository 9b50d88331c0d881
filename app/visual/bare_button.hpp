#pragma once
// The chromeless button whose label dips when pressed.

#include "visual/surface_paint.hpp"

#include <QAbstractButton>

#include <functional>

// A button without chrome whose label dips when pressed. The label is
// painted by `label` into the button's rect.
class BareButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit BareButton(std::function<void(QPainter&, const QRectF&)> label, QWidget* parent = nullptr,
                      Motion::Timeline& timeline = Motion::eventLoop());
  const Dip& dip() const { return dipping; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Motion::Timeline& timeline;
  std::function<void(QPainter&, const QRectF&)> label;
  Dip dipping;
  FrameClock frames;
};
