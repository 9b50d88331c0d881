#pragma once
// The on/off switch of a tunnel card. It shows `on` as the card knows it and
// never flips itself: a flip only asks the pane through `toggle`, and the
// switch moves when the pane's answer comes back as a new `on`.

#include <QAbstractButton>

#include <functional>

#include "controls/switch_toggle.hpp"
#include "visual/animation.hpp"
#include "visual/backdrops.hpp"
#include "visual/theme.hpp"

class TunnelSwitch : public QAbstractButton {
  Q_OBJECT

 public:
  // The kit switch's track, drawn by its painter.
  static constexpr double trackWidth = SwitchToggle::trackWidth;
  static constexpr double trackHeight = SwitchToggle::trackHeight;
  static constexpr double ease = 0.25;

  TunnelSwitch(bool on, std::function<void(bool)> toggle, bool raising, QWidget* parent = nullptr,
               Motion::Timeline& timeline = Motion::eventLoop());

  // The card's latest values; `goingOff` ends once `on` turns false.
  void setOn(bool on);
  void setRaising(bool raising);
  void setScheme(ColorScheme scheme);

  bool on() const { return isOn; }
  bool raising() const { return isRaising; }
  bool goingOff() const { return isGoingOff; }
  QColor tint() const;
  // What accessibility reads as the switch's value.
  QString value() const;

  QSize sizeHint() const override { return QSize(int(trackWidth), int(trackHeight)); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  // Return and Enter flip a focused switch as Space does, rather than
  // travelling on to whatever the window does with them.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void flipTo(bool to);

  Motion::Timeline& timeline;
  std::function<void(bool)> toggle;
  bool isOn;
  bool isRaising;
  bool isGoingOff = false;
  ColorScheme scheme = ColorScheme::light;
  Motion::Tween knob;
  FrameClock frames;
};
