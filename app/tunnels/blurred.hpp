#pragma once
// Blurs the whole of a widget at its full geometry, the radius easing in
// and out over 0.25 s; nothing moves when the blur starts. The kit's blur
// sits on the widget as a graphics effect unless it, or something in or
// around it, already carries an effect (Qt draws nested effects poorly);
// then it is drawn over a picture of the widget instead. Either way the
// radius is one Gaussian deviation.

#include <QObject>
#include <QPointer>

#include <memory>

#include "tunnels/notice_look.hpp"
#include "visual/animation.hpp"

class QGraphicsEffect;
class QTimer;
class QWidget;

class Blurred : public QObject {
  Q_OBJECT
 public:
  Blurred(QWidget* target, Motion::Timeline& timeline, double radius = NoticeLook::blur);
  ~Blurred() override;

  void setOn(bool on);
  bool on() const { return wanted; }
  // The radius drawn now.
  double radius() const;
  // Whether the blur is drawn over a picture rather than by an effect.
  bool overPicture() const { return !cover.isNull(); }
  // Takes a new picture of the widget when the blur is drawn over one; a
  // held blur (below) takes the widget afresh at its next paint, and again
  // once what the change started has eased in.
  void refresh();
  // Whether the settled blur is held between refreshes: drawn from the
  // last blurred picture instead of painting the whole widget and blurring
  // it on every repaint of whatever lies over it. For a widget whose owner
  // calls refresh() whenever it changes it.
  void setHeld(bool held);
  // Seconds after a refresh by which what the change started has eased in.
  static constexpr double eases = 0.5;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void frame();
  // An effect on the widget's way up, or on a widget drawn inside it.
  bool othersNear() const;

  QPointer<QWidget> target;
  Motion::Timeline& timeline;
  double full;
  bool wanted = false;
  Motion::Tween tween{0};
  QTimer* frames;
  std::unique_ptr<Motion::Ticket> landing;
  bool held = false;
  std::unique_ptr<Motion::Ticket> eased;
  QPointer<QGraphicsEffect> effect;
  QPointer<QWidget> cover;
};
