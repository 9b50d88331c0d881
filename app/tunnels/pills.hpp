#pragma once
// The policy row's small views: the capsule `PillLabel` (a painter and its
// natural size), `ActionPill` (a chromeless button showing one), and
// `ExceptionRow` (one exception with its in-force dot and forget button).

#include <functional>

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "tunnels/policy_entry.hpp"
#include "visual/animation.hpp"
#include "visual/theme.hpp"
#include "visual/bare_button.hpp"

struct PillLabel {
  QString symbol;
  QString title;
  bool lit = false;
  bool fills = false;

  // The capsule with its padding around symbol and title at full size.
  QSize natural() const;
  void paint(QPainter& painter, const QRectF& rect, ColorScheme scheme) const;
};

class ActionPill : public BareButton {
  Q_OBJECT
 public:
  ActionPill(PillLabel label, std::function<void()> act, QWidget* parent = nullptr,
             Motion::Timeline& timeline = Motion::eventLoop());
  void setLabel(PillLabel label);
  const PillLabel& label() const { return look; }
  void setAct(std::function<void()> next) { act = std::move(next); }
  void setScheme(ColorScheme scheme);
  // A filling pill asks for no width of its own, so that filling pills
  // side by side share the room equally.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  // The capsule is the hit shape.
  bool hitButton(const QPoint& pos) const override;

 private:
  PillLabel look;
  std::function<void()> act;
  ColorScheme scheme = ColorScheme::light;
};

// Its forget square takes the widget's trailing end; the host places the
// widget `-ExceptionLook::trailing` past the content's trailing edge, so the
// visible mark lines up with the content above and below.
class ExceptionRow : public QWidget {
  Q_OBJECT
 public:
  ExceptionRow(PolicyPlace place, bool enforced, std::function<void()> forget, QWidget* parent = nullptr,
               Motion::Timeline& timeline = Motion::eventLoop());
  void setPlace(PolicyPlace place);
  void setEnforced(bool enforced);
  void setForget(std::function<void()> next) { forgetting = std::move(next); }
  void setScheme(ColorScheme scheme);
  bool enforced() const { return inForce; }
  // 1 in force, 0 not, in between while the dot eases.
  double dotLevel() const { return level.value(timeline.now()); }
  QAbstractButton* forgetButton() const { return forgetter; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  Motion::Timeline& timeline;
  PolicyPlace place;
  bool inForce = false;
  std::function<void()> forgetting;
  ColorScheme scheme = ColorScheme::light;
  Motion::Tween level;
  QAbstractButton* forgetter;
  FrameClock frames;
};
