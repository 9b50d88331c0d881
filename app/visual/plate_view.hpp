#pragma once
// The plate widget over the plain state of plate.hpp.

#include "visual/next_turn.hpp"
#include "visual/plate_event.hpp"
#include "visual/shade.hpp"
#include "visual/surface_paint.hpp"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;
namespace Scrolling {
class Indicators;
}

// The plate widget. Content goes into layout(); the plate keeps room
// around itself for its shadow.
class PlateView : public QWidget {
  Q_OBJECT
 public:
  explicit PlateView(QWidget* parent = nullptr, Motion::Timeline& timeline = Motion::eventLoop());
  ~PlateView() override;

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

  // From now on the content lies in a scroll area inside the plate, and
  // scrolls there under the kit's indicator once the plate may not be as
  // tall as it (setRoom). Called before any content is added.
  void scrollInside();
  // The most the widget may take in height, its shadow's room counted;
  // none: all its content needs. Content taller than the plate then leaves
  // it scrolls inside, and the plate takes all of that room and keeps that
  // frame however its content grows or shrinks. At rest the view's lower
  // edge falls between two items of the content, not through one (the
  // plate's glass shows under it, with a hairline there while more lies
  // below).
  void setRoom(std::optional<int> most);
  // The widget's height at `width` with all of its content in sight.
  int naturalHeight(int width) const;
  // The area the content scrolls in, while it scrolls inside.
  QScrollArea* scroller() const;
  // The widget the content column lies in: the coordinates of
  // bringIntoView.
  QWidget* contentWidget() const;
  // Scrolls the content, inside its frame, so that it shows from `top` to
  // `bottom` whole, moving as little as that takes, the view's edges
  // between items.
  void bringIntoView(int top, int bottom);
  // Scrolls the content back to its start, the view's lower edge between
  // items there.
  void scrollToStart();
  // Lays the view's lower edge between items again, once the layouts of
  // this turn of the event loop have run: after a motion that moved the
  // content without laying it out anew (a page turned in) has ended.
  void settleFold();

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
  // Bounds the content's view to the room at the offset `at` (the one the
  // view stands at, unless given), its lower edge between items.
  void rest(std::optional<int> at = std::nullopt);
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
  QWidget* holder;
  class Inside;
  Inside* inside = nullptr;
  Scrolling::Indicators* indicators = nullptr;
  std::optional<int> room;
  bool resting = false;
  NextTurn restLater{this, [this] { rest(); }};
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
