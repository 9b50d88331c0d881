#pragma once
// What a plate hands the widgets inside it that follow it, and the kind of
// widget that does: the plate finds its followers among its descendants
// and tells each as its colour scheme, its access settings or its context
// change, knowing nothing more of them.

#include "visual/animation.hpp"
#include "visual/plate.hpp"
#include "visual/theme.hpp"

#include <QEvent>
#include <QWidget>

#include <optional>
#include <variant>
#include <vector>

class PlateView;

// The colour scheme, the access settings, or the bites (whenever the
// plate is shown or resized, with the plate itself to measure the
// follower's frame in the "plate" space). Whether a panel covers the plate
// and whether the window has the user's attention are the plate's own to
// draw: no follower is told of them.
class PlateEvent final : public QEvent {
 public:
  struct Placed {
    std::vector<Bite> bites;
    const PlateView* owner;
  };
  using Told = std::variant<ColorScheme, Motion::Access, Placed>;

  explicit PlateEvent(Told told) : QEvent(kind()), told(std::move(told)) {}
  static QEvent::Type kind();

  Told told;
};

// A widget that follows the plate it lies in (a card): it takes each
// PlateEvent in event(). Shown inside a plate, it is among that plate's
// followers from then on, so the plate need not look for it among all its
// widgets whenever its content is laid out again.
class PlateFollower : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // Its frame in the "plate" space as last handed down to it; none: never
  // placed, or it keeps none (then it is told of every layout).
  virtual std::optional<QRectF> placement() const { return std::nullopt; }

 protected:
  bool event(QEvent* event) override;
};
