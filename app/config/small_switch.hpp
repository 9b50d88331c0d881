#pragma once
// The config sheet's hook switches and the policy rows' automatic switch:
// its own target, so the rows need none of the config sheet.

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

#include "visual/animation.hpp"
#include "visual/backdrops.hpp"
#include "visual/theme.hpp"

// A small on/off switch drawn from its owner's state; a press asks for
// the other position and waits to be told. Told with an ease, the knob
// and the track's tint travel there over it.
class SmallSwitch : public QAbstractButton {
  Q_OBJECT

 public:
  SmallSwitch(std::function<void(bool)> flip, QWidget* parent = nullptr,
              Motion::Timeline& timeline = Motion::eventLoop());
  void setOn(bool on, std::optional<double> ease = std::nullopt);
  bool on() const { return isOn; }
  // Where the knob stands now: 0 off, 1 on.
  double level() const { return knob.value(timeline.now()); }
  void setTint(const QColor& tint);
  void setScheme(ColorScheme scheme);
  QSize sizeHint() const override { return QSize(28, 16); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Motion::Timeline& timeline;
  bool isOn = false;
  Motion::Tween knob;
  FrameClock frames;
  QColor tint;
  ColorScheme drawnIn = ColorScheme::light;
};
