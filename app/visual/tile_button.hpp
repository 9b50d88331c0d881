#pragma once
// The choice tile widget.

#include "visual/surface_paint.hpp"

#include <QAbstractButton>

// A choice tile: a symbol over a title, an optional seal in the corner.
class TileButton : public QAbstractButton {
  Q_OBJECT
 public:
  TileButton(const QString& title, SymbolPainter symbol, QWidget* parent = nullptr,
             Motion::Timeline& timeline = Motion::eventLoop());
  void setFilled(bool filled);
  // A seal grows in from nearly nothing and fades in; removing it reverses.
  void setSeal(SymbolPainter seal);
  void setScheme(ColorScheme scheme);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  // Clicks land inside the rounded tile only, not in its cut corners.
  bool hitButton(const QPoint& pos) const override;

 private:
  Motion::Timeline& timeline;
  SymbolPainter symbol;
  SymbolPainter seal;
  SymbolPainter leavingSeal;
  Motion::Tween sealLevel;
  FrameClock frames;
  bool filled = false;
  ColorScheme scheme = ColorScheme::light;
};
