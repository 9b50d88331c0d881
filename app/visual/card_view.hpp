#pragma once
// The card widget over the plain state of card.hpp.

#include "visual/kept_at_rest.hpp"
#include "visual/plate_event.hpp"
#include "visual/surface_paint.hpp"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

// The card widget. Content goes into layout(); inside a PlateView it
// takes the plate's bites and steps its content around them. What it keeps
// between paints goes once painting rests, all of it out of sight.
class CardView : public PlateFollower, public KeptAtRest::Keeper {
  Q_OBJECT
 public:
  explicit CardView(QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());

  QVBoxLayout* contentLayout() const;
  void setLook(const CardLook& look);
  const CardLook& look() const { return state.look(); }
  const CardState& card() const { return state; }
  // The plate's bites as last handed down, in the plate's space.
  const std::vector<Bite>& plateBites() const { return bites; }
  void setScheme(ColorScheme scheme);
  void setAccess(Motion::Access access);
  Motion::Access accessibility() const { return access; }
  // The plate's bites and this card's frame in the plate's space. With
  // `owner` set, the card measures its frame again whenever it moves.
  void setPlate(const std::vector<Bite>& bites, const QRectF& frameInPlate, const PlateView* owner = nullptr);
  std::optional<QRectF> placement() const override { return placed; }

  static constexpr QMarginsF glowRoom = CardState::glowRoom;
  // Room beyond glowRoom where nothing but shadows draw, for a card that is
  // lifted over its neighbours (its shadow falls further than the glow);
  // none unless set. The outline then lies room() inside the widget.
  void setShadowRoom(const QMarginsF& room);
  QMarginsF room() const { return glowRoom + shadowRoom; }
  // The bytes of the pictures it keeps between paints now.
  qsizetype keptBytes() const { return keep.keptBytes(); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  class FlowingColumn;
  void remeasure();
  QRectF cardRect() const;
  void letGo(bool inSight) override;
  QPointer<const PlateView> owner;
  Motion::Timeline& timeline;
  CardState state;
  FrameClock frames;
  FlowingColumn* column;
  ColorScheme scheme = ColorScheme::light;
  Motion::Access access;
  Themed themed{ColorScheme::light};
  std::vector<Bite> bites;
  std::optional<QRectF> placed;  // the frame in the plate last handed down
  bool appeared = false;
  CardLook pending;
  QMarginsF shadowRoom;
  // The outline and shadows, kept between paints.
  SurfacePaint::SurfaceKeep keep;
};
