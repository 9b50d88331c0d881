#pragma once
// A widget's opacity as the passphrase screen changes it: rows that come
// and go with an opacity transition, and cards dimmed while they cannot be
// pressed. Eased only when the change comes with an ease and motion is not
// reduced; a row that goes stays laid out until it has faded.

#include "visual/animation.hpp"

#include <QGraphicsOpacityEffect>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <optional>

class Fade : public QObject {
  Q_OBJECT

 public:
  Fade(QWidget* widget, Motion::Timeline& timeline, Motion::Access access);

  // Shows or hides the row, fading over `ease` seconds when given.
  void setPresent(bool present, std::optional<double> ease);
  // The opacity the row stands at while present (1, or a dimmed level).
  void setLevel(double level, std::optional<double> ease);

  bool present() const { return shown; }
  double level() const { return dim; }
  // The opacity drawn at the timeline's now.
  double opacity() const;

 private:
  void apply();
  void animate(Motion::Tween& tween, double target, std::optional<double> ease);

  QWidget* widget;
  Motion::Timeline& timeline;
  Motion::Access access;
  QGraphicsOpacityEffect* effect;
  QTimer frames;
  bool shown;
  double dim = 1;
  Motion::Tween presence;
  Motion::Tween dimming{1};
};
