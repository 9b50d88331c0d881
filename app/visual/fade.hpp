#pragma once
// A widget's opacity as a screen changes it: rows that come and go with an
// opacity transition, and cards dimmed while they cannot be pressed. Eased
// only when the change comes with an ease and motion is not reduced; a row
// that goes stays laid out until it has faded.

#include "visual/animation.hpp"

#include <QGraphicsOpacityEffect>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Fade : public QObject {
  Q_OBJECT

 public:
  Fade(QWidget* widget, Motion::Timeline& timeline, Motion::Access access);

  // Shows or hides the row, fading over `ease` seconds when given.
  void setPresent(bool present, std::optional<double> ease);
  // The opacity the row stands at while present (1, or a dimmed level).
  void setLevel(double level, std::optional<double> ease);

  // Runs each time a row that went is taken out of the layout, once its
  // fade has ended (its owner may drop what it showed there).
  void onGone(std::function<void()> gone) { whenGone = std::move(gone); }

  bool present() const { return shown; }
  // A fade under way: a row that goes still holds its place in the layout.
  bool fading() const { return ending != nullptr; }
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
  // The end of the running fade on the timeline, so a row that goes is
  // taken out of the layout when its fade ends, whatever the frames do.
  std::unique_ptr<Motion::Ticket> ending;
  double endingAt = 0;
  std::function<void()> whenGone;
  bool shown;
  double dim = 1;
  Motion::Tween presence;
  Motion::Tween dimming{1};
};
