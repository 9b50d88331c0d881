#pragma once
// The loading placeholder: the pipe sparkle in a card-filled rounded box,
// redrawn about 30 times a second while shown; optionally with a hairline
// edge over it.

#include "visual/animation.hpp"
#include "visual/theme.hpp"

#include <QWidget>

#include <cstdint>

class QTimer;

class SparkleBox : public QWidget {
  Q_OBJECT

 public:
  SparkleBox(std::uint32_t seed, Motion::Timeline& timeline, QWidget* parent, double radius = 12, bool edged = false);
  void setScheme(ColorScheme scheme);
  void setSeed(std::uint32_t seed);
  std::uint32_t seed() const { return walk; }

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  std::uint32_t walk;
  Motion::Timeline& timeline;
  double radius;
  bool edged;
  ColorScheme drawnIn = ColorScheme::light;
  QTimer* frames;
};
