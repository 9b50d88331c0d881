#pragma once
// The plate widget over the plain state of plate.hpp.

#include "visual/plate_event.hpp"
#include "visual/shade.hpp"
#include "visual/surface_paint.hpp"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <vector>

// The plate widget. Content goes into layout(); the plate keeps room
// around itself for its shadow.
class PlateView : public QWidget {
  Q_OBJECT
 public:
  explicit PlateView(QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());

  QVBoxLayout* contentLayout() const { return column; }
  void setScheme(ColorScheme scheme);
  void setAccess(Motion::Access access);
  Motion::Access accessibility() const { return state.accessibility(); }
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
  // Content without a card's glow room of its own (a mark, a title, a
  // heading, a rule): it is given that room around it, so the spacing holds
  // between its edges and a card's visible edges alike.
  void addPlain(QWidget* widget, Qt::Alignment alignment = {});
  void addPlain(QLayout* layout);
  void setHolding(std::optional<double> holding);

  // The plate's bites, behind and attentive (its followers are handed only
  // the bites).
  PlateContext context() const;
  const std::vector<Bite>& plateBites() const { return bites; }
  // The plate's padded box in this widget (the "plate" space's origin).
  QRectF plateRect() const;
  // A descendant's frame in the "plate" space.
  QRectF frameInPlate(const QWidget* descendant) const;

  // Room kept around the plate for its shadow; the rest of the shadow
  // falls outside the widget, drawn by its shade.
  static constexpr QMarginsF shadowRoom{30, 12, 30, 56};
  // How far past the plate's edges its shadow reaches before it has faded
  // out fully.
  static QMarginsF shadowReach();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  // Content laid anew (a card added or gone, a row above the cards grown)
  // moves cards inside their column with no move of their own: each is
  // told its place again once the layout has run.
  bool event(QEvent* event) override;

 private:
  void handDown();
  // The shadow, drawn by the shade in this widget's coordinates.
  void paintShadow(QPainter& painter);
  // Sends `told` to each follower inside the plate, found anew.
  void tellInside(const PlateEvent::Told& told);
  static void tell(PlateFollower* follower, const PlateEvent::Told& told);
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
  // The followers inside (the cards) as tellInside last found them.
  std::vector<QPointer<PlateFollower>> cards;
  // The outline and shadows, kept between paints.
  SurfacePaint::SurfaceKeep keep;
  Shade* shade = nullptr;
};
