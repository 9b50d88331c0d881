#pragma once
// The kit's switch-style toggle: a capsule track with a round knob, tinted
// in the accent while on. A click flips it and reports the new state; the
// owner may also set the state from outside (a stored value changing).

#include <QAbstractButton>

#include <functional>

#include "visual/animation.hpp"
#include "visual/backdrops.hpp"
#include "visual/theme.hpp"

class QPainter;

// Draws a switch in `widget`: the capsule track centred in it, filled with
// `fill` (halved while disabled) and the knob at `level` (0 off, 1 on); the
// keyboard's focus ring is the app's own overlay. Every switch draws through this.
void paintSwitch(QPainter& painter, const QWidget& widget, double level, QColor fill);

class SwitchToggle : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr double trackWidth = 38;
  static constexpr double trackHeight = 22;
  static constexpr double ease = 0.2;

  // `flipped` runs with the new state after each click.
  explicit SwitchToggle(bool on, std::function<void(bool)> flipped = {}, QWidget* parent = nullptr,
                        Motion::Timeline& timeline = Motion::eventLoop());

  bool on() const { return isChecked(); }
  // Moves the knob to `on`, eased unless `eased` is false; reports nothing.
  void setOn(bool on, bool eased = true);
  void setScheme(ColorScheme scheme);
  // The colour of the track while on; the accent unless set.
  void setTint(QColor (*tint)(ColorScheme));
  // Where the knob stands now: 0 off, 1 on.
  double level() const { return knob.value(timeline.now()); }

  QSize sizeHint() const override { return QSize(int(trackWidth), int(trackHeight)); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void nextCheckState() override;

 private:
  Motion::Timeline& timeline;
  std::function<void(bool)> flipped;
  ColorScheme scheme = ColorScheme::light;
  QColor (*tint)(ColorScheme) = &Theme::accent;
  Motion::Tween knob;
  FrameClock frames;
};
