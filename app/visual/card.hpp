#pragma once
// Cards, tiles and the dipping button style: their states, timings and the
// colours and sizes they resolve to. Widgets (card_view.hpp) only paint
// what these give.

#include "visual/plate.hpp"

#include <QColor>

#include <optional>

// The switchable states of a card.
struct CardLook {
  bool lit = false;
  bool raised = false;
  std::optional<QColor> alert;
  std::optional<QColor> wash;
  bool sparkling = false;
  bool lifted = false;
  bool operator==(const CardLook&) const = default;
};

// A card's timed state: each look value with its animation, and the
// sparkle control. Set the whole look at once with show() (first
// appearance) and update().
class CardState {
 public:
  static constexpr double corner = Theme::cardRadius;
  static constexpr QMarginsF padding{16, 14, 16, 14};
  // Room around the card's widget for its glow and lift shadow.
  // Kept small so the outlines stand 18 apart like the plate's items; the
  // glow's outer fringe is clipped.
  static constexpr QMarginsF glowRoom{8, 4, 8, 8};
  static constexpr double liftScale = 1.02;
  static constexpr double liftShadowAlpha = 0.28;
  static constexpr double liftShadowRadius = 14;
  static constexpr double liftShadowY = 6;
  static constexpr double glowRadius = 13;
  static constexpr double washAlpha = 0.3;

  CardState(Motion::Timeline& timeline, Motion::Access access = {}, std::function<std::uint32_t()> draw = {});

  // First appearance: the look is taken as it stands, without animation
  // (a card first shown lit glows at once and gets no flare).
  void show(const CardLook& look);
  // A change of look, animated as each value says.
  void update(const CardLook& look);
  void setAccess(Motion::Access value) { access = value; }

  const CardLook& look() const { return now; }
  const SparkleControl& sparkle() const { return control; }

  // Where the card lies in its plate's space (settled before storing).
  void place(const QRectF& frameInPlate) { placed = settled(frameInPlate); }
  QRectF placement() const { return placed; }
  // The card's outline for a card of `size`: the plate's bites moved into
  // the card's own frame.
  PlateShape shape(const std::vector<Bite>& plateBites) const;
  // The fillets of the card's notches, in bite radii.
  static constexpr double filleting = 1.0 / 3.0;

  // Resolved paint values at `t` (continuous seconds) for `scheme`.
  struct Paint {
    // Under the base while lit: the card's own ground, so a lit card's
    // faint tint lies on the card and not on whatever the plate shows
    // through (the glass stands in for a material that would blur it).
    // The glow is cast by the base alone, as before.
    QColor ground;
    QColor base;
    QColor edge;
    QColor glow;        // shadow colour of the glow, radius 13
    QColor raisedInk;   // ink layer over the fill
    QColor washTint;    // wash layer
    double scale;       // lift
    QColor liftShadow;  // black at 0.28 when lifted
    double sparkleOpacity;
  };
  Paint paint(ColorScheme scheme, double t) const;
  bool animating(double t) const;
  // The part of that which ends by itself, the sparkle that shows aside.
  bool settling(double t) const;

  // How far each state stands at `t`, 0 to 1.
  double litLevel(double t) const { return litT.value(t); }

  std::function<void()> changed;

 private:
  Motion::Timeline& timeline;
  Motion::Access access;
  SparkleControl control;
  CardLook now;
  QRectF placed;
  // The wash layer's colour moves from `washFrom` to `washTo` (clear when
  // the wash goes) as `washT` runs 0 to 1, so a change from one wash to
  // another fades as well as a wash coming or going.
  QColor washAt(double t) const;
  QColor washFrom = Qt::transparent, washTo = Qt::transparent;
  Motion::Tween litT, raisedT, washT{1}, liftT;
};

// The colours of a tile.
struct TileLook {
  static constexpr double corner = 12;
  static constexpr double symbolSize = 17;
  static constexpr double symbolFrame = 22;
  static constexpr double spacing = 5;
  static constexpr double padV = 14;
  static constexpr double sealSize = 13;
  static constexpr double sealPad = 8;
  QColor fill, edge, ink, seal;
  static TileLook of(bool filled, ColorScheme scheme);
};

// The dip of a Bare button: pressing sinks the label to 0.9 with an
// ease-out of 0.1 s; 0.12 s later it springs back (response 0.3, damping
// 0.55), even when the wait is cut short. Releasing does nothing, so every
// press gives one full dip.
class Dip {
 public:
  static constexpr double sunkScale = 0.9;
  explicit Dip(Motion::Timeline& timeline) : timeline(timeline), task(timeline) {}
  void pressedChanged(bool pressed);
  bool sunk() const { return down; }
  double scale(double t) const { return level.value(t); }
  bool animating(double t) const { return level.running(t); }
  std::function<void()> changed;

 private:
  Motion::Timeline& timeline;
  Motion::TaskRunner task;
  Motion::Tween level{1};
  bool down = false;
};
