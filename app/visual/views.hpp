#pragma once
// The widgets of the plate, card, tile, bare button, bubble and grabber.
// They paint the plain states of plate.hpp, card.hpp and bubble.hpp and
// forward input; the painting itself lives in SurfacePaint so the gallery
// draws exactly what the widgets draw.

#include "visual/backdrops.hpp"
#include "visual/bubble.hpp"
#include "visual/card.hpp"
#include "visual/plate.hpp"

#include <QAbstractButton>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

// Draws a symbol into a square in a colour (the controls' symbol seam
// supplies these; the kit only needs the hook).
using SymbolPainter = std::function<void(QPainter&, const QRectF&, const QColor&)>;

namespace SurfacePaint {

// A drop shadow of `shape`: `colour`, blurred by `radius` (a shadow radius
// spreads over about half its value as a Gaussian deviation), moved by
// `offset`.
void shadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius, QPointF offset);
// The same for a translucent view: the shadow takes the alpha of what
// `source` paints (its colours are ignored), so a faint fill casts a faint
// shadow and an opaque edge a full one.
void shadowOf(QPainter& painter, const QRectF& bounds, const QColor& colour, double radius, QPointF offset,
              const std::function<void(QPainter&)>& source);

struct PlateInputs {
  ColorScheme scheme = ColorScheme::light;
  bool plain = false;
  bool stillness = false;
  double veil = Theme::plateVeil;
};
// The plate over `rect` (its padded box) with its layers, edge and shadow.
void plate(QPainter& painter, const QRectF& rect, const PlateShape& shape, const PlateInputs& in,
           const PlateState& state, double t, double date);

// The card over `rect` with its layers, edge, glow, lift and shadow; the
// content is the caller's, drawn after.
void card(QPainter& painter, const QRectF& rect, const PlateShape& shape, ColorScheme scheme, bool stillness,
          const CardState& state, double t, double date);

void tile(QPainter& painter, const QRectF& rect, const QString& title, const SymbolPainter& symbol, bool filled,
          const SymbolPainter& seal, double sealLevel, ColorScheme scheme);

// The bubble's glass (disc or panel or in between) and the close button
// when open; `control` draws the resting control into the disc.
void bubble(QPainter& painter, const Shaped& shape, QPointF anchor, double squeeze, const BubbleState& state,
            double t, ColorScheme scheme, const std::function<void(QPainter&, const QRectF&)>& control);
// The close button's circle and cross in a 34 × 34 square.
void closeButton(QPainter& painter, const QRectF& square, ColorScheme scheme);

void grabber(QPainter& painter, double width, ColorScheme scheme);

// Paints `draw` for the scheme the colours stand at: mid-way through a
// scheme change, the light picture with the dark one over it at the
// fade's darkness, so the whole view cross-fades.
void themed(QPainter& painter, const QRectF& bounds, const Themed& themed, double now,
            const std::function<void(QPainter&, ColorScheme)>& draw);

}  // namespace SurfacePaint

class CardView;

// The plate widget. Content goes into layout(); the plate keeps room
// around itself for its shadow.
class PlateView : public QWidget {
  Q_OBJECT
 public:
  explicit PlateView(QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());

  QVBoxLayout* contentLayout() const { return column; }
  void setScheme(ColorScheme scheme);
  void setAccess(Motion::Access access);
  void setBites(std::vector<Bite> bites);
  void setContext(const PlateContext& context);  // behind, attentive
  void setSparkling(bool sparkling);
  void setFlares(bool flares);
  void setVeil(double veil);
  // Vertical spacing between content items (18 unless set).
  void setSpacing(double spacing);
  // Horizontal alignment of the content items (each takes the full width
  // unless set).
  void setItemAlignment(Qt::Alignment alignment);
  void setHolding(std::optional<double> holding);

  // What the plate hands down: its bites, behind and attentive.
  PlateContext context() const;
  // The plate's padded box in this widget (the "plate" space's origin).
  QRectF plateRect() const;
  // A descendant's frame in the "plate" space.
  QRectF frameInPlate(const QWidget* descendant) const;

  // Room kept around the plate for its shadow.
  static constexpr QMarginsF shadowRoom{30, 12, 30, 56};

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void handDown();
  Motion::Timeline& timeline;
  PlateState state;
  FrameClock frames;
  QVBoxLayout* column;
  QVBoxLayout* outerLayout;
  ColorScheme scheme = ColorScheme::light;
  Themed themed{ColorScheme::light};
  std::vector<Bite> bites;
  PlateContext outer;
  double veil = Theme::plateVeil;
  bool sparkling = false;
  bool flares = false;
  bool appeared = false;
  std::optional<double> holding;
};

// The card widget. Content goes into layout(); inside a PlateView it
// takes the plate's bites and steps its content around them.
class CardView : public QWidget {
  Q_OBJECT
 public:
  explicit CardView(QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());

  QVBoxLayout* contentLayout() const { return column; }
  void setLook(const CardLook& look);
  const CardLook& look() const { return state.look(); }
  const CardState& card() const { return state; }
  const PlateContext& plateContext() const { return plate; }
  void setScheme(ColorScheme scheme);
  void setAccess(Motion::Access access);
  // The plate's context and this card's frame in the plate's space. With
  // `owner` set, the card measures its frame again whenever it moves.
  void setPlate(const PlateContext& context, const QRectF& frameInPlate, const PlateView* owner = nullptr);

  // Room around the card for its glow and lift shadow.
  // Kept small so the outlines stand 18 apart like the plate's items; the
  // glow's outer fringe is clipped.
  static constexpr QMarginsF glowRoom{8, 4, 8, 8};
  // Room beyond glowRoom where nothing but shadows draw, for a card that is
  // lifted over its neighbours (its shadow falls further than the glow);
  // none unless set. The outline then lies room() inside the widget.
  void setShadowRoom(const QMarginsF& room);
  QMarginsF room() const { return glowRoom + shadowRoom; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void remeasure();
  QRectF cardRect() const;
  QPointer<const PlateView> owner;
  Motion::Timeline& timeline;
  CardState state;
  FrameClock frames;
  QVBoxLayout* column;
  ColorScheme scheme = ColorScheme::light;
  Motion::Access access;
  Themed themed{ColorScheme::light};
  PlateContext plate;
  bool appeared = false;
  CardLook pending;
  QMarginsF shadowRoom;
};

// A choice tile: a symbol over a title, an optional seal in the corner.
class TileButton : public QAbstractButton {
  Q_OBJECT
 public:
  TileButton(const QString& title, SymbolPainter symbol, QWidget* parent = nullptr,
             Motion::Timeline& timeline = Motion::eventLoop());
  void setFilled(bool filled);
  // A seal grows in from nearly nothing and fades in; removing it reverses.
  void setSeal(SymbolPainter seal);
  void setScheme(ColorScheme scheme);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  // Clicks land inside the rounded tile only, not in its cut corners.
  bool hitButton(const QPoint& pos) const override;

 private:
  Motion::Timeline& timeline;
  SymbolPainter symbol;
  SymbolPainter seal;
  SymbolPainter leavingSeal;
  Motion::Tween sealLevel;
  FrameClock frames;
  bool filled = false;
  ColorScheme scheme = ColorScheme::light;
};

// A button without chrome whose label dips when pressed. The label is
// painted by `label` into the button's rect.
class BareButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit BareButton(std::function<void(QPainter&, const QRectF&)> label, QWidget* parent = nullptr,
                      Motion::Timeline& timeline = Motion::eventLoop());
  const Dip& dip() const { return dipping; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Motion::Timeline& timeline;
  std::function<void(QPainter&, const QRectF&)> label;
  Dip dipping;
  FrameClock frames;
};

// The bubble widget: lay it over the whole area the panel may float in.
// The surface widget is shown inside the open panel below its 56-high
// band; the control is painted in the resting disc.
class BubbleView : public QWidget {
  Q_OBJECT
 public:
  explicit BubbleView(QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());

  void setPlacement(const BubblePlacement& placement);
  void setOpen(bool open);
  bool isOpen() const { return state.isOpen(); }
  void setShowing(bool showing);
  void setScheme(ColorScheme scheme);
  void setAccess(Motion::Access access);
  void setControl(std::function<void(QPainter&, const QRectF&)> control);
  void setSurface(QWidget* surface);
  void setPinned(QWidget* pinned);
  const BubbleState& bubble() const { return state; }
  Shaped shape() const;

 signals:
  // The disc was clicked while resting, or the close button while open.
  void openRequested(bool open);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  void arrange();
  Motion::Timeline& timeline;
  BubbleState state;
  BubblePlacement placement;
  FrameClock frames;
  ColorScheme scheme = ColorScheme::light;
  std::function<void(QPainter&, const QRectF&)> control;
  QPointer<QWidget> surface;
  QPointer<QWidget> pinned;
  BareButton* close;
};

class GrabberView : public QWidget {
  Q_OBJECT
 public:
  explicit GrabberView(QWidget* parent = nullptr);
  void setScheme(ColorScheme scheme);
  QSize sizeHint() const override { return QSize(80, int(Grabber::band)); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ColorScheme scheme = ColorScheme::light;
};
