#pragma once
// The painting of the kit's surfaces (plate, card, tile, bubble, close
// button), shared by their widgets and the gallery, so the gallery draws
// exactly what the widgets draw.

#include "visual/backdrops.hpp"
#include "visual/blur.hpp"
#include "visual/bubble.hpp"
#include "visual/card.hpp"
#include "visual/plate.hpp"

#include <QMarginsF>
#include <QPainterPath>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Draws a symbol into a square in a colour (the controls' symbol seam
// supplies these; the kit only needs the hook).
using SymbolPainter = std::function<void(QPainter&, const QRectF&, const QColor&)>;

namespace SurfacePaint {

// A drop shadow of `shape`: `colour`, blurred by `radius` (a shadow radius
// spreads over about half its value as a Gaussian deviation), moved by
// `offset`.
void shadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius, QPointF offset);

// shadow() of a continuous rounded rectangle, kept while its rect, corner,
// colour, radius, offset and scale stay: an open bubble's glass is painted
// again under every frame of what moves on it. As the glass grows, each
// frame's rect is new, and blurring a shadow the size of the panel anew at
// each cost more than the rest of the frame; the corner stays, so the
// shadow of a square just large enough to hold its corners and edges apart
// is blurred once, and each larger rect's shadow is that one pulled apart
// through its plain middle (Blur::stretchedLayer), the same but for a
// level here and there. A rect too small for that is blurred as it is.
class KeptRoundShadow {
 public:
  void draw(QPainter& painter, const QRectF& rect, double corner, const QColor& colour, double radius, QPointF offset);
  // The side of the square blurred once for a corner and blur radius at a
  // scale: a rect at least this wide and tall is drawn from it.
  static double squareSide(double corner, double radius, qreal scale);
  // How many layers were blurred so far, the square's among them.
  int blurs() const { return blurred; }

 private:
  struct Key {
    QRectF rect;
    double corner;
    QColor colour;
    double radius;
    QPointF offset;
    qreal scale;
    bool operator==(const Key&) const = default;
  };
  struct Square {
    double corner;
    QColor colour;
    double radius;
    qreal scale;
    double side;
    Blur::Layer layer;
  };
  std::optional<Key> key;
  Blur::Layer layer;
  std::optional<Square> square;
  int blurred = 0;
};
// How far past its shape's edges such a shadow reaches (left, top, right,
// bottom): a widget that draws one keeps this much room around the shape,
// or the shadow stops with a straight edge.
QMarginsF shadowRoom(double radius, QPointF offset);
// The same for a translucent view: the shadow takes the alpha of what
// `source` paints (its colours are ignored), so a faint fill casts a faint
// shadow and an opaque edge a full one.
void shadowOf(QPainter& painter, const QRectF& bounds, const QColor& colour, double radius, QPointF offset,
              const std::function<void(QPainter&)>& source);

// A shape's outline over a rect and the band of its edge, kept until the
// shape or the rect changes: path set operations cost far more than
// filling their result, and a view is painted many times per layout.
class KeptOutline {
 public:
  struct Outline {
    QPainterPath path;
    QPainterPath edge;  // the band 1 wide inside the outline
  };
  // Worked out anew, kept nowhere.
  static Outline made(const PlateShape& shape, const QRectF& rect);
  const Outline& of(const PlateShape& shape, const QRectF& rect);
  // How many outlines have been worked out anew so far.
  int worked() const { return workedOut; }

 private:
  struct Kept {
    PlateShape shape;
    QRectF rect;
    Outline outline;
  };
  std::optional<Kept> latest;
  // The shape without bites beside the latest: the status disc's bite
  // passes over a card as a long list scrolls and leaves it as it was.
  std::optional<Kept> unbitten;
  int workedOut = 0;
};

// What shadowOf draws, kept as a picture while `key` and the geometry stay
// the same, so a paint only copies what its region needs. `key` must name
// everything `source` draws, apart from `bounds` (the source drawn over
// bounds moved elsewhere must cast the same shadow moved likewise). Given
// `plainRows` (runs of rows of `bounds`, top to bottom, over each of which
// every row of the source is the same), a tall shadow keeps one row of each
// long run in place of all of them, so a bite part-way down a tall plate
// costs a picture of its own rows and the corners', not of the plate.
// Where `local` (the source is likely to change next in a small part only:
// a plate or card the status disc's bite lies over, which moves on with
// the next wheel step over a long list), the picture keeps the layer it
// blurred, and the next is blurred again only around the pixels that
// changed. Drawn through a painter that scales or turns, it is not
// kept.
class KeptShadow {
 public:
  // What a source has become since it was drawn for the key `from`: what
  // lay over the run of rows from `top` to `bottom` (the rest of each row
  // the same as the run's plain rows) moved down by `by`, nothing else.
  // A bite slid along a plain stretch of a tall plate.
  struct Moved {
    std::vector<double> from;
    double top = 0, bottom = 0, by = 0;
  };
  void draw(QPainter& painter, const QRectF& bounds, const QColor& colour, double radius, QPointF offset,
            std::vector<double> key, const std::vector<std::pair<double, double>>& plainRows, bool local,
            const std::function<void(QPainter&)>& source, const Moved* change = nullptr);
  // How many layers have been drawn so far; how many pictures blurred whole,
  // and how many blurred again only around what changed from the last.
  int layers() const { return drawn; }
  int blurs() const { return blurred; }
  int patches() const { return patched; }
  // The bytes of the pictures kept now.
  qsizetype keptBytes() const;
  // Keeps only the picture the last draw drew, without the layer it was
  // blurred from: what the next draw of the same surface needs.
  void rest();

  // Rows of the full layer left out of the picture: `count` rows after the
  // picture's row `at`, each the same as that row.
  struct Cut {
    int at = 0;
    int count = 0;
  };

 private:
  struct Picture {
    std::vector<double> key;
    QImage image;           // the blurred layer, less the rows of `cuts`
    std::vector<Cut> cuts;  // top to bottom
    // The layer before its blur, kept by the latest picture where `local`,
    // and the blur's radius in device pixels.
    QImage source;
    double spread = 0;
    bool local = false;
  };
  // The blur of `layer`, for the picture `made`, from the latest picture's
  // where their layers differ only in a part well short of the whole; null
  // where they do not, or the latest kept no layer.
  QImage reblurred(const QImage& layer, const Picture& made);
  // Whether the layer for `made` is the latest picture's, as `moved` says
  // and the rows it leaves out bear out: the rows between the two cuts
  // around the moved run stand for rows `by` further down, the rest as
  // they were. `rowOf` gives a row of the source's full layer.
  bool sameLayer(const Moved& moved, const std::vector<double>& suffix, const Picture& made, QSize size,
                 const std::function<double(double)>& rowOf, qreal scale) const;

  // The two latest, or the latest and the last one drawn without a bite: a
  // scheme's cross-fade draws both schemes, and a bite passing leaves the
  // surface as it was.
  std::vector<Picture> kept;
  // The picture of `kept` the last draw drew.
  std::size_t shown = 0;
  int drawn = 0;
  int blurred = 0;
  int patched = 0;
};

// What a plate or card widget keeps between paints.
struct SurfaceKeep {
  KeptOutline outline;
  KeptShadow shadow;
  KeptShadow glow;
  // The shape the plate's shadow was last drawn for.
  std::optional<PlateShape> shadowed;

  // The bytes of the shadows' pictures kept now.
  qsizetype keptBytes() const { return shadow.keptBytes() + glow.keptBytes(); }
  // Keeps only what the last paint drew (KeptShadow::rest).
  void rest() {
    shadow.rest();
    glow.rest();
  }
};

// What a bubble's glass keeps between paints: its shadow and its rim.
struct BubbleKeep {
  KeptRoundShadow shadow;
  KeptOutline rim;
};

struct PlateInputs {
  ColorScheme scheme = ColorScheme::light;
  bool plain = false;
  bool stillness = false;
  double veil = Theme::plateVeil;
  // Whether plate() draws the shadow too; a widget whose shadow reaches past
  // its own edges draws it apart, with plateShadow().
  bool shadow = true;
};
// The plate over `rect` (its padded box) with its layers, edge and shadow.
// With `keep`, the outline and shadow are kept there between paints.
void plate(QPainter& painter, const QRectF& rect, const PlateShape& shape, const PlateInputs& in,
           const PlateState& state, double t, double date, SurfaceKeep* keep = nullptr);
// The plate's shadow alone, as plate() draws it: on what lies around the
// plate, none of it under the plate's own outline.
void plateShadow(QPainter& painter, const QRectF& rect, const PlateShape& shape, const PlateInputs& in,
                 SurfaceKeep* keep = nullptr);

// The card over `rect` with its layers, edge, glow, lift and shadow; the
// content is the caller's, drawn after.
void card(QPainter& painter, const QRectF& rect, const PlateShape& shape, ColorScheme scheme, bool stillness,
          const CardState& state, double t, double date, SurfaceKeep* keep = nullptr);

void tile(QPainter& painter, const QRectF& rect, const QString& title, const SymbolPainter& symbol, bool filled,
          const SymbolPainter& seal, double sealLevel, ColorScheme scheme);

// Where a tile of `rect` puts its title: the room under the symbol, and the
// size the title takes wrapped to the room's width (wider than the room
// when one word is).
struct TileTitle {
  QRectF room;
  QSizeF needed;
};
TileTitle tileTitle(const QRectF& rect, const QString& title);

// The bubble's glass (disc or panel or in between) and the close button
// when open; `control` draws the resting control into the disc.
void bubble(QPainter& painter, const Shaped& shape, QPointF anchor, double squeeze, const BubbleState& state, double t,
            ColorScheme scheme, const std::function<void(QPainter&, const QRectF&)>& control,
            BubbleKeep* keep = nullptr);
// The resting control alone, as bubble() draws it over the glass.
void bubbleControl(QPainter& painter, const Shaped& shape, QPointF anchor, double squeeze, const BubbleState& state,
                   double t, const std::function<void(QPainter&, const QRectF&)>& control);
// The close button's circle and cross in a 34 × 34 square.
void closeButton(QPainter& painter, const QRectF& square, ColorScheme scheme);

// Paints `draw` for the scheme the colours stand at: mid-way through a
// scheme change, the light picture with the dark one over it at the
// fade's darkness, so the whole view cross-fades.
void themed(QPainter& painter, const QRectF& bounds, const Themed& themed, double now,
            const std::function<void(QPainter&, ColorScheme)>& draw);

}  // namespace SurfacePaint
