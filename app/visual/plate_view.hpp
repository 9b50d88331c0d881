#pragma once
// The plate widget over the plain state of plate.hpp.

#include "visual/fold.hpp"
#include "visual/next_turn.hpp"
#include "visual/plate_event.hpp"
#include "visual/shade.hpp"
#include "visual/surface_paint.hpp"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <vector>

class FoldFade;
class Footing;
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
  void setHolding(std::optional<double> holding);

  // From now on the content lies in a scroll area inside the plate, and
  // scrolls there under the kit's indicator once the plate may not be as
  // tall as it (setRoom). Called before any content is added.
  void scrollInside();
  // Lays `footer` (taken) under the content, outside what scrolls, `above`
  // over it (unless given, the plate's spacing from the glow room a card
  // or a plain item keeps under itself): what the page is for stays in
  // sight however far its content runs on. A hairline stands over it while
  // the content runs on below the view. Called once, after scrollInside().
  void setFooter(QWidget* footer, std::optional<int> above = std::nullopt);
  // The most the widget may take in height, its shadow's room counted;
  // none: all its content needs. Content taller than the plate then leaves
  // it scrolls inside, and the plate takes all of that room and keeps that
  // frame however its content grows or shrinks. The view fills the room
  // (down to the footer, or through the padding to the plate's edge), its
  // top edge between two items at rest; the content shows whole down to a
  // fold line between two items and fades out under it (FoldFade).
  void setRoom(std::optional<int> most);
  // The widget's height at `width` with all of its content in sight.
  int naturalHeight(int width) const;
  // The area the content scrolls in, while it scrolls inside.
  QScrollArea* scroller() const;
  // The widget the content column lies in: the coordinates of
  // bringIntoView.
  QWidget* contentWidget() const;
  // Scrolls the content, inside its frame, so that it shows from `top` to
  // `bottom` whole above the fold, moving as little as that takes, the
  // view's top edge and its fold between items.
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
  // `follower`, shown inside the plate, is told of the plate's layouts
  // from now on.
  void adopt(PlateFollower* follower);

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
  // The same after a layout or a resize, to the followers it may have moved
  // under or out from under a bite.
  void handDownMoved();
  // Bounds the content's view to the room, the view standing at the offset
  // `at` (the one it stands at, unless given) with its fold between items.
  void rest(std::optional<int> at = std::nullopt);
  // The fold line of the view standing at `top`.
  void foldAt(int top);
  // Whether the view standing at `from`, `view` tall over content `whole`
  // tall, shows the control holding the keyboard's focus whole above its
  // fold: a top edge that slices an item there is not moved off, as the
  // focus must show wherever the items leave no clean edge.
  bool holdsFocus(const std::vector<Fold::Span>& items, int from, int view, int whole) const;
  // The items of the content as the view at its height holds them.
  std::vector<Fold::Span> viewItems() const;
  // The content's margins in the widget: with `through`, the view reaches
  // through the plate's bottom padding to its edge.
  void placeMargins();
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
  FoldFade* fade = nullptr;
  Footing* footing = nullptr;
  // The view reaches through the bottom padding (content runs on, and no
  // footer stands under it).
  bool through = false;
  // How far the plate's padding runs on past its window's edge.
  int overhang = 0;
  double itemSpacing = PlateLayout::spacing;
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
  // The followers inside (the cards) as tellInside last found them, and
  // those shown inside since.
  std::vector<QPointer<PlateFollower>> cards;
  // The outline and shadows, kept between paints.
  SurfacePaint::SurfaceKeep keep;
  Shade* shade = nullptr;
};
