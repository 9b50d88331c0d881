#pragma once
// A widget's height easing to what its content needs instead of jumping,
// for a block whose content comes and goes (cards added or removed). While
// it eases the height is held fixed; once there, the content's own height
// rules again. Frames run on the timeline, so stepped tests see each step.

#include "visual/animation.hpp"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class HeightEase : public QObject {
  Q_OBJECT

 public:
  static constexpr double frame = 1.0 / 60;

  HeightEase(QWidget* widget, Motion::Timeline& timeline, Motion::Access access);

  // The content is about to change: the height shown stays until follow(),
  // so what holds the widget (a scroll area and its position) never sees
  // the content half changed. Showing a new child lays out every ancestor
  // at once, while its siblings may still be out of the layout.
  void hold();
  // The content changed: ease from the height shown to the one it needs
  // now over `seconds`; none (or motion reduced) lets it jump.
  void follow(std::optional<double> seconds);
  // The height held now, while easing.
  std::optional<double> held() const;
  // What the content needs at the widget's width.
  double natural() const;

 private:
  void step();
  void release();

  QPointer<QWidget> widget;
  Motion::Timeline& timeline;
  Motion::Access access;
  Motion::Tween height;
  bool easing = false;
  bool holding = false;
  std::unique_ptr<Motion::Ticket> next;
};
