#pragma once
// The round pencil button in the tunnels plate's header that opens the
// "Edit tunnels" panel.

#include <functional>

#include "visual/backdrops.hpp"
#include "visual/bare_button.hpp"

class PolicyButton : public BareButton {
  Q_OBJECT
 public:
  static constexpr double frame = 44;
  static constexpr double disc = 40;
  static constexpr double glyph = 17;
  static constexpr double hoverScale = 1.06;
  static constexpr double hoverEase = 0.12;

  explicit PolicyButton(std::function<void()> act, QWidget* parent = nullptr,
                        Motion::Timeline& timeline = Motion::eventLoop());
  void setAct(std::function<void()> next) { act = std::move(next); }
  void setScheme(ColorScheme scheme);
  bool hovered() const { return isHovered; }
  // 0 resting, 1 hovered, in between while it eases.
  double hoverLevel() const { return hover.value(timeline.now()); }

  QSize sizeHint() const override { return QSize(int(frame), int(frame)); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // Only the circle answers the pointer.
  bool hitButton(const QPoint& pos) const override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void paintLabel(QPainter& painter, const QRectF& rect);
  void setHovered(bool hovered);
  Motion::Timeline& timeline;
  std::function<void()> act;
  ColorScheme scheme = ColorScheme::light;
  bool isHovered = false;
  Motion::Tween hover;
  FrameClock frames;
};
