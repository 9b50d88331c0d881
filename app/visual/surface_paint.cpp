#include "visual/surface_paint.hpp"

#include "visual/balanced_lines.hpp"

#include "visual/blur.hpp"
#include "visual/mapped_pixels.hpp"
#include "visual/pipe_views.hpp"

#include <QPainter>
#include <QPainterPathStroker>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

PlateShape movedBy(const PlateShape& shape, QPointF offset) {
  PlateShape moved = shape;
  for (auto& bite : moved.bites) bite = bite.movedBy(offset);
  return moved;
}

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(float(std::clamp(c.alphaF() * alpha, 0.0, 1.0)));
  return c;
}

void drawSparkle(QPainter& painter, const QRectF& rect, const QPainterPath& clip, const SparkleControl& control,
                 double reach, double opacity, double date, ColorScheme scheme, bool stillness) {
  if (opacity <= 0) return;
  painter.save();
  painter.setClipPath(clip, Qt::IntersectClip);
  painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
  painter.translate(rect.topLeft());
  PipeSparkle{control.walk(), control.landed(), reach}.draw(painter, rect.size(), date, scheme, stillness);
  painter.restore();
}

// A kept shadow's key: what its source draws beside the shape, then the
// shape in its own coordinates.
std::vector<double> shapeKey(const PlateShape& shape, std::vector<double> key) {
  key.insert(key.end(), {shape.corner, shape.filleting});
  for (const Bite& bite : shape.bites) key.insert(key.end(), {bite.centre.x(), bite.centre.y(), bite.radius});
  return key;
}

// Whether a glass of the bubble shows at all.
bool drawn(const BubbleState::Glass& glass) { return glass.opacity > 0 && glass.scale > 0 && !glass.rect.isEmpty(); }

// The painter's opacity and scale for what is drawn on a glass.
void onGlass(QPainter& painter, const BubbleState::Glass& glass, QPointF anchor) {
  painter.setOpacity(painter.opacity() * std::clamp(glass.opacity, 0.0, 1.0));
  painter.translate(anchor);
  painter.scale(glass.scale, glass.scale);
  painter.translate(-anchor);
}

// The resting control on a glass: it keeps the disc's size and stays
// centred on the glass, so it travels with the glass while it fades out.
void glassControl(QPainter& painter, const Shaped& shape, const BubbleState::Glass& glass,
                  const std::function<void(QPainter&, const QRectF&)>& control) {
  if (glass.control <= 0) return;
  QRectF at(QPointF(0, 0), shape.rect(Beat::resting).size());
  at.moveCenter(glass.rect.center());
  painter.setOpacity(painter.opacity() * glass.control);
  control(painter, at);
}

}  // namespace

namespace SurfacePaint {

void shadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius, QPointF offset) {
  if (colour.alphaF() <= 0) return;
  const QPainterPath moved = shape.translated(offset);
  Blur::drawBlurred(painter, moved.boundingRect(), radius / 2, [&](QPainter& p) { p.fillPath(moved, colour); });
}

double KeptRoundShadow::squareSide(double corner, double radius, qreal scale) {
  // Each corner's turn, then the blur's reach and two pixels more: the
  // column and the row through the middle, and the pixels beside them that
  // a move by part of a pixel mixes in, see only straight edges.
  const double around = std::max(corner, 0.0) * continuousReach + (Blur::reach(radius / 2 * scale) + 2) / scale;
  return std::ceil(2 * around) + 2;
}

void KeptRoundShadow::draw(QPainter& painter, const QRectF& rect, double corner, const QColor& colour, double radius,
                           QPointF offset) {
  if (colour.alphaF() <= 0) return;
  const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  if (!(radius / 2 > 0)) {
    SurfacePaint::shadow(painter, continuousRoundedRect(rect, corner), colour, radius, offset);
    return;
  }
  Key now{rect, corner, colour, radius, offset, scale};
  if (key != now) {
    const double side = squareSide(corner, radius, scale);
    const auto fill = [&](const QRectF& at) {
      return [path = continuousRoundedRect(at, corner), &colour](QPainter& p) { p.fillPath(path, colour); };
    };
    const QRectF bounds = rect.translated(offset);
    if (rect.width() < side || rect.height() < side) {
      // The layer shadow() draws, as it draws it.
      layer = Blur::blurredLayer(bounds, radius / 2, scale, fill(bounds));
      ++blurred;
    } else {
      if (!square || square->corner != corner || square->colour != colour || square->radius != radius ||
          square->scale != scale) {
        const QRectF at(0, 0, side, side);
        square = Square{corner, colour, radius, scale, side, Blur::blurredLayer(at, radius / 2, scale, fill(at))};
        ++blurred;
      }
      layer = Blur::stretchedLayer(square->layer, QRectF(0, 0, side, side), bounds, radius / 2, scale,
                                   QPointF(side / 2, side / 2));
    }
    key = std::move(now);
  }
  if (!layer.image.isNull()) painter.drawImage(layer.at, layer.image);
}

QMarginsF shadowRoom(double radius, QPointF offset) {
  // As far as drawBlurred pads its layer: three deviations of the blur.
  const double pad = std::ceil(radius / 2 * 3);
  return QMarginsF(std::max(pad - offset.x(), 0.0), std::max(pad - offset.y(), 0.0), std::max(pad + offset.x(), 0.0),
                   std::max(pad + offset.y(), 0.0));
}

void shadowOf(QPainter& painter, const QRectF& bounds, const QColor& colour, double radius, QPointF offset,
              const std::function<void(QPainter&)>& source) {
  if (colour.alphaF() <= 0) return;
  // Always through an offscreen layer, even unblurred, for the colouring.
  Blur::drawBlurred(painter, bounds.translated(offset), std::max(radius / 2, 0.01), [&](QPainter& p) {
    p.save();
    p.translate(offset);
    source(p);
    p.restore();
    // Keep the source's alpha, take the shadow's colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(bounds.translated(offset).adjusted(-1, -1, 1, 1), colour);
  });
}

namespace {

// Rows past a bite's reach that a slid outline moves with it: the edge
// band's miters stand out of the notch by up to two.
constexpr double slideMargin = 4;

// The rows of a notch, from `top` to `bottom`, how far down it moved, and
// the plain run of rows it moved along (as the outline is without it).
struct Slide {
  double top, bottom, by;
  std::pair<double, double> run;
};

// The slide of the one bite that differs between `from` and `to`, when that
// is all that differs and it moved along one plain stretch of the outline
// for `rect`: its rows, with their margin, before and after, clear of the
// corners' turns and of every other bite. Along such a stretch the outline
// is the same but for the notch, moved with the bite.
std::optional<Slide> slid(const PlateShape& from, const PlateShape& to, const QRectF& rect) {
  if (from.corner != to.corner || from.filleting != to.filleting || from.bites.size() != to.bites.size())
    return std::nullopt;
  std::optional<std::size_t> moved;
  for (std::size_t i = 0; i < to.bites.size(); ++i) {
    if (from.bites[i] == to.bites[i]) continue;
    if (moved || from.bites[i].radius != to.bites[i].radius || from.bites[i].centre.x() != to.bites[i].centre.x())
      return std::nullopt;
    moved = i;
  }
  if (!moved) return std::nullopt;
  const Bite& before = from.bites[*moved];
  const Bite& after = to.bites[*moved];
  if (!before.reaches(rect, to.filleting) || !after.reaches(rect, to.filleting)) return std::nullopt;
  PlateShape others = to;
  others.bites.erase(others.bites.begin() + std::ptrdiff_t(*moved));
  const double reach = after.radius * (1 + to.filleting) + slideMargin;
  const auto within = [&](const std::pair<double, double>& run, const Bite& bite) {
    return run.first <= bite.centre.y() - reach && bite.centre.y() + reach <= run.second;
  };
  for (const auto& run : others.plainRows(rect)) {
    if (within(run, before) && within(run, after))
      return Slide{before.centre.y() - reach, before.centre.y() + reach, after.centre.y() - before.centre.y(), run};
  }
  return std::nullopt;
}

// `path` with every point in the slide's rows moved with it.
QPainterPath slidRows(QPainterPath path, const Slide& slide) {
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (slide.top <= e.y && e.y <= slide.bottom) path.setElementPositionAt(i, e.x, e.y + slide.by);
  }
  return path;
}

}  // namespace

KeptOutline::Outline KeptOutline::made(const PlateShape& shape, const QRectF& rect) {
  QPainterPath path = shape.path(rect);
  QPainterPath edge = PlateShape::band(path, 1);
  return {std::move(path), std::move(edge)};
}

const KeptOutline::Outline& KeptOutline::of(const PlateShape& shape, const QRectF& rect) {
  if (latest && latest->shape == shape && latest->rect == rect) return latest->outline;
  if (unbitten && unbitten->shape == shape && unbitten->rect == rect) return unbitten->outline;
  if (latest && latest->shape.bites.empty()) {
    unbitten = std::move(latest);
    latest.reset();
  }
  // A long list scrolled under the status disc slides its bite down the
  // plate with every wheel step; the set operations that cut it cost far
  // more than moving the notch they made.
  if (const auto slide = latest && latest->rect == rect ? slid(latest->shape, shape, rect) : std::nullopt) {
    Outline& kept = latest->outline;
    kept = {slidRows(std::move(kept.path), *slide), slidRows(std::move(kept.edge), *slide)};
    latest->shape = shape;
  } else {
    latest = Kept{shape, rect, made(shape, rect)};
    ++workedOut;
  }
  return latest->outline;
}

namespace {

// Whether two pictures leave rows out at the same places of their own.
bool sameRows(const std::vector<KeptShadow::Cut>& a, const std::vector<KeptShadow::Cut>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const KeptShadow::Cut& x, const KeptShadow::Cut& y) { return x.at == y.at; });
}

// The smallest rect holding every pixel where two pictures of one size and
// format differ; empty where none does.
QRect differing(const QImage& a, const QImage& b) {
  const int w = a.width();
  const auto row = std::size_t(w) * 4;
  QRect changed;
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const quint32*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const quint32*>(b.constScanLine(y));
    if (std::memcmp(p, q, row) == 0) continue;
    int left = 0, right = w - 1;
    while (p[left] == q[left]) ++left;
    while (p[right] == q[right]) --right;
    changed |= QRect(QPoint(left, y), QPoint(right, y));
  }
  return changed;
}

}  // namespace

QImage KeptShadow::reblurred(const QImage& layer, const Picture& made) {
  if (kept.empty()) return {};
  const Picture& last = kept.front();
  if (last.source.isNull() || last.spread != made.spread || last.source.size() != layer.size() ||
      last.source.format() != layer.format() || !sameRows(last.cuts, made.cuts))
    return {};
  const QRect changed = differing(last.source, layer);
  if (changed.isEmpty()) return last.image;
  // A pixel of the blur depends on no source pixel further off than its
  // reach: the new blur differs from the last one only within `reach` of
  // what changed, and a part blurred on its own is exact where all of its
  // reach lies inside it.
  const int reach = Blur::reach(made.spread);
  const QRect redrawn = changed.adjusted(-reach, -reach, reach, reach) & layer.rect();
  const QRect part = changed.adjusted(-2 * reach, -2 * reach, 2 * reach, 2 * reach) & layer.rect();
  // Worth it only when well short of the whole layer.
  if (qint64(part.width()) * part.height() * 3 > qint64(layer.width()) * layer.height() * 2) return {};
  QImage blurredPart = layer.copy(part);
  Blur::blur(blurredPart, made.spread);
  QImage image = MappedPixels::copy(last.image);
  const QPoint from = redrawn.topLeft() - part.topLeft();
  for (int y = 0; y < redrawn.height(); ++y) {
    std::memcpy(image.scanLine(redrawn.top() + y) + qsizetype(redrawn.left()) * 4,
                blurredPart.constScanLine(from.y() + y) + qsizetype(from.x()) * 4, std::size_t(redrawn.width()) * 4);
  }
  ++patched;
  return image;
}

bool KeptShadow::sameLayer(const Moved& moved, const std::vector<double>& suffix, const Picture& made, QSize size,
                           const std::function<double(double)>& rowOf, qreal scale) const {
  if (kept.empty()) return false;
  const Picture& last = kept.front();
  if (last.source.isNull() || last.source.size() != size || last.spread != made.spread ||
      last.cuts.size() != made.cuts.size())
    return false;
  std::vector<double> from = moved.from;
  from.insert(from.end(), suffix.begin(), suffix.end());
  if (last.key != from) return false;
  const double by = moved.by * scale;
  if (by == 0 || by != std::round(by)) return false;
  const int shift = int(by);
  // The cut above the moved run takes `shift` rows more, the one below as
  // many fewer, the rest stay: then every row between them stands for the
  // row `shift` further down.
  std::size_t above = made.cuts.size();
  for (std::size_t i = 0; i < made.cuts.size(); ++i) {
    if (made.cuts[i].at != last.cuts[i].at) return false;
    if (made.cuts[i].count == last.cuts[i].count) continue;
    if (above != made.cuts.size() || i + 1 >= made.cuts.size() || made.cuts[i].count != last.cuts[i].count + shift ||
        made.cuts[i + 1].count != last.cuts[i + 1].count - shift)
      return false;
    above = i++;
  }
  if (above == made.cuts.size()) return false;
  // Those rows, before and after, lie wholly in the run, a row clear of
  // its ends: each is the moved part's or a plain row's.
  int lift = 0;
  for (std::size_t i = 0; i <= above; ++i) lift += last.cuts[i].count;
  const int first = last.cuts[above].at + lift;
  const int end = last.cuts[above + 1].at + lift;
  const double top = std::ceil(rowOf(moved.top)) + 1, bottom = std::floor(rowOf(moved.bottom)) - 1;
  return top <= std::min(first, first + shift) && std::max(end, end + shift) <= bottom;
}

void KeptShadow::draw(QPainter& painter, const QRectF& bounds, const QColor& colour, double radius, QPointF offset,
                      std::vector<double> key, const std::vector<std::pair<double, double>>& plainRows, bool local,
                      const std::function<void(QPainter&)>& source, const Moved* change) {
  if (colour.alphaF() <= 0) return;
  if (painter.worldTransform().type() > QTransform::TxTranslate) {
    shadowOf(painter, bounds, colour, radius, offset, source);
    return;
  }
  // The same layer as shadowOf's, at the same place.
  const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const double blur = std::max(radius / 2, 0.01);
  const double pad = std::ceil(blur * 3);
  const QRectF moved = bounds.translated(offset);
  const QRectF area = moved.adjusted(-pad, -pad, pad, pad);
  const QSize pixels((area.size() * scale).toSize() + QSize(1, 1));
  if (pixels.isEmpty()) return;
  const std::vector<double> suffix = {bounds.width(), bounds.height(), scale,  colour.redF(), colour.greenF(),
                                      colour.blueF(), colour.alphaF(), radius, offset.x(),    offset.y()};
  key.insert(key.end(), suffix.begin(), suffix.end());

  auto found = std::find_if(kept.begin(), kept.end(), [&](const Picture& p) { return p.key == key; });
  if (found == kept.end()) {
    Picture made{std::move(key), {}, {}, {}, blur * scale, local};
    // Each run's rows of the layer wholly inside it, a row short at each end
    // for the anti-aliasing. The result is the same in every row whose blur
    // reaches only plain rows: those past a cut's row are dropped from the
    // drawing and stand in as that one row when drawn.
    const int reach = Blur::reach(blur * scale);
    int dropped = 0;
    for (const auto& [top, bottom] : plainRows) {
      const int first = int(std::ceil((top + offset.y() - area.top()) * scale)) + 1;
      const int last = int(std::floor((bottom + offset.y() - area.top()) * scale)) - 2;
      // Worth it only when more than a few rows go.
      if (const int spare = last - first - 2 * reach; spare > 32) {
        made.cuts.push_back({first + reach - dropped, spare});
        dropped += spare;
      }
    }
    const QSize size(pixels.width(), pixels.height() - dropped);
    // A row of the source's full layer.
    const auto rowOf = [&](double y) { return (y + offset.y() - area.top()) * scale; };
    if (change && sameLayer(*change, suffix, made, size, rowOf, scale)) {
      // A bite slid by whole pixels along a plain stretch of a tall plate
      // (a long list scrolled under the status disc): the layer, and its
      // blur, are the latest picture's, only standing for other rows.
      made.image = kept.front().image;
      made.source = kept.front().source;
    } else {
      // Kept between paints, in pixels of their own that go back to the
      // system whole once let go; transparent as they come.
      QImage layer = MappedPixels::image(size, QImage::Format_ARGB32_Premultiplied);
      // The source between two cuts, lifted by the rows dropped above it:
      // plain rows only meet at a cut.
      const auto pass = [&](int from, int to, int lift) {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(QRect(0, from, layer.width(), to - from));
        p.translate(0, -lift);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        p.save();
        p.translate(offset);
        source(p);
        p.restore();
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(moved.adjusted(-1, -1, 1, 1), colour);
      };
      int from = 0, lift = 0;
      for (const Cut& cut : made.cuts) {
        pass(from, cut.at, lift);
        from = cut.at;
        lift += cut.count;
      }
      pass(from, layer.height(), lift);
      ++drawn;
      // A layer the same as the latest takes its blur; one moved over a
      // card changes only the pixels around it.
      made.image = reblurred(layer, made);
      if (made.image.isNull()) {
        // Where the layer is kept as drawn, the blur goes into pixels of
        // its own; blurred in place, a layer held twice would be copied
        // onto the heap.
        made.image = local ? MappedPixels::copy(layer) : std::exchange(layer, QImage());
        Blur::blur(made.image, made.spread);
        ++blurred;
      }
      if (local) made.source = std::move(layer);
    }
    made.image.setDevicePixelRatio(scale);
    // Only the latest picture is compared with the next.
    for (Picture& older : kept) older.source = QImage();
    kept.insert(kept.begin(), std::move(made));
    // Of the older two, one drawn without a bite stays before one with.
    if (kept.size() > 2) kept.erase(kept[1].local && !kept[2].local ? kept.begin() + 1 : kept.end() - 1);
    found = kept.begin();
  }
  shown = std::size_t(found - kept.begin());
  const Picture& picture = *found;
  if (picture.cuts.empty()) {
    painter.drawImage(area.topLeft(), picture.image);
    return;
  }
  const QImage& image = picture.image;
  const double w = image.width() / scale;
  // The picture's rows from `from` to `to`, `full` rows down the layer.
  const auto rows = [&](int from, int to, int full) {
    if (to > from)
      painter.drawImage(QRectF(area.left(), area.top() + full / scale, w, (to - from) / scale), image,
                        QRectF(0, from, image.width(), to - from));
  };
  int from = 0, full = 0;
  for (const Cut& cut : picture.cuts) {
    rows(from, cut.at, full);
    full += cut.at - from;
    painter.drawImage(QRectF(area.left(), area.top() + full / scale, w, cut.count / scale), image,
                      QRectF(0, cut.at, image.width(), 1));
    full += cut.count;
    from = cut.at;
  }
  rows(from, image.height(), full);
}

qsizetype KeptShadow::keptBytes() const {
  qsizetype bytes = 0;
  for (const Picture& picture : kept) bytes += picture.image.sizeInBytes() + picture.source.sizeInBytes();
  return bytes;
}

void KeptShadow::rest() {
  if (kept.empty()) return;
  Picture last = std::move(kept[std::min(shown, kept.size() - 1)]);
  last.source = QImage();
  kept.clear();
  kept.push_back(std::move(last));
  shown = 0;
}

namespace {

// The outline through `keep` where given, else worked out into `made`.
const KeptOutline::Outline& outlineOf(SurfaceKeep* keep, const PlateShape& own, const QRectF& rect,
                                      std::optional<KeptOutline::Outline>& made) {
  return keep ? keep->outline.of(own, rect) : made.emplace(KeptOutline::made(own, rect));
}

// The plate's glass: the material stands in as the solid plate colour
// under the tint. It casts the plate's shadow too.
void plateGlass(QPainter& p, const QPainterPath& path, const SurfacePaint::PlateInputs& in) {
  p.save();
  p.setOpacity(p.opacity() * PlateState::glassOpacity(in.plain, in.veil));
  if (!in.plain) p.fillPath(path, withAlpha(Theme::plateSolid(in.scheme), 0.55));
  p.fillPath(path, PlateState::glassTint(in.scheme, in.plain));
  p.restore();
}

}  // namespace

void plateShadow(QPainter& painter, const QRectF& rect, const PlateShape& shape, const PlateInputs& in,
                 SurfaceKeep* keep) {
  const PlateShape own = movedBy(shape, rect.topLeft());
  std::optional<KeptOutline::Outline> made;
  const KeptOutline::Outline& outline = outlineOf(keep, own, rect, made);
  const auto glass = [&](QPainter& p) { plateGlass(p, outline.path, in); };
  // Cast on the ground around the plate, not under its glass: seen through
  // the glass it would grey the plate's face, and every text on it with it.
  // The outline's contours never overlap, so with the odd-even rule a box
  // round the shadow and the outline leave all but the plate (a bite's
  // hole included) without path set operations.
  QPainterPath around = outline.path;
  around.setFillRule(Qt::OddEvenFill);
  around.addRect(rect.marginsAdded(shadowRoom(PlateLayout::shadowRadius, QPointF(0, PlateLayout::shadowY)) +
                                   QMarginsF(1, 1, 1, 1)));
  painter.save();
  painter.setClipPath(around, Qt::IntersectClip);
  if (keep) {
    const std::vector<double> inputs = {double(in.scheme), double(in.plain), in.veil};
    // The shadow last drawn with the bite a wheel step away along a plain
    // stretch.
    std::optional<KeptShadow::Moved> change;
    if (keep->shadowed) {
      if (const auto slide = slid(movedBy(*keep->shadowed, rect.topLeft()), own, rect))
        change = KeptShadow::Moved{shapeKey(*keep->shadowed, inputs), slide->run.first, slide->run.second, slide->by};
    }
    keep->shadowed = shape;
    keep->shadow.draw(painter, rect, PlateLayout::shadowColour(in.scheme), PlateLayout::shadowRadius,
                      QPointF(0, PlateLayout::shadowY), shapeKey(shape, inputs), own.plainRows(rect),
                      !shape.bites.empty(), glass, change ? &*change : nullptr);
  } else {
    shadowOf(painter, rect, PlateLayout::shadowColour(in.scheme), PlateLayout::shadowRadius,
             QPointF(0, PlateLayout::shadowY), glass);
  }
  painter.restore();
}

void plate(QPainter& painter, const QRectF& rect, const PlateShape& shape, const PlateInputs& in,
           const PlateState& state, double t, double date, SurfaceKeep* keep) {
  if (in.shadow) plateShadow(painter, rect, shape, in, keep);
  const PlateShape own = movedBy(shape, rect.topLeft());
  std::optional<KeptOutline::Outline> made;
  const KeptOutline::Outline& outline = outlineOf(keep, own, rect, made);
  const QPainterPath& path = outline.path;
  const auto glass = [&](QPainter& p) { plateGlass(p, path, in); };
  glass(painter);
  drawSparkle(painter, rect, path, state.sparkle(), PipeSparkle::plateReach, state.sparkle().opacity(t), date,
              in.scheme, in.stillness);
  if (const double cover = state.cover(t); cover > 0) {
    painter.fillPath(path, withAlpha(Theme::plateSolid(in.scheme), cover));
  }
  painter.fillPath(outline.edge, Theme::plateEdge(in.scheme));
}

void card(QPainter& painter, const QRectF& rect, const PlateShape& shape, ColorScheme scheme, bool stillness,
          const CardState& state, double t, double date, SurfaceKeep* keep) {
  const auto look = state.paint(scheme, t);
  const PlateShape own = movedBy(shape, rect.topLeft());
  std::optional<KeptOutline::Outline> made;
  const KeptOutline::Outline& outline = outlineOf(keep, own, rect, made);
  const QPainterPath& path = outline.path;
  const QPainterPath& edge = outline.edge;
  painter.save();
  painter.translate(rect.center());
  painter.scale(look.scale, look.scale);
  painter.translate(-rect.center());
  const auto body = [&](QPainter& p) {
    p.fillPath(path, look.base);
    p.fillPath(edge, look.edge);
  };
  if (keep) {
    // The shadows take only the body's alpha.
    const std::vector<double> key = shapeKey(shape, {look.base.alphaF(), look.edge.alphaF()});
    const auto rows = own.plainRows(rect);
    const bool bitten = !shape.bites.empty();
    keep->shadow.draw(painter, rect, look.liftShadow, CardState::liftShadowRadius, QPointF(0, CardState::liftShadowY),
                      key, rows, bitten, body);
    keep->glow.draw(painter, rect, look.glow, CardState::glowRadius, QPointF(0, 0), key, rows, bitten, body);
  } else {
    shadowOf(painter, rect, look.liftShadow, CardState::liftShadowRadius, QPointF(0, CardState::liftShadowY), body);
    shadowOf(painter, rect, look.glow, CardState::glowRadius, QPointF(0, 0), body);
  }
  if (look.ground.alpha() > 0) painter.fillPath(path, look.ground);
  painter.fillPath(path, look.base);
  drawSparkle(painter, rect, path, state.sparkle(), 260, look.sparkleOpacity, date, scheme, stillness);
  if (look.raisedInk.alphaF() > 0) painter.fillPath(path, look.raisedInk);
  if (look.washTint.alphaF() > 0) painter.fillPath(path, look.washTint);
  painter.fillPath(edge, look.edge);
  painter.restore();
}

namespace {

// A tile's symbol and title stand in this, centred together.
QRectF tileBody(const QRectF& rect) { return rect.adjusted(8, TileLook::padV, -8, -TileLook::padV); }

}  // namespace

TileTitle tileTitle(const QRectF& rect, const QString& title) {
  const QRectF body = tileBody(rect);
  const QRectF room(body.left(), body.top() + TileLook::symbolFrame + TileLook::spacing, body.width(),
                    std::max(body.height() - TileLook::symbolFrame - TileLook::spacing, 0.0));
  const BalancedLines lines(title, Theme::cardNote(), body.width());
  return {room, QSizeF(lines.width(), lines.height())};
}

void tile(QPainter& painter, const QRectF& rect, const QString& title, const SymbolPainter& symbol, bool filled,
          const SymbolPainter& seal, double sealLevel, ColorScheme scheme) {
  const TileLook look = TileLook::of(filled, scheme);
  const QPainterPath shape = continuousRoundedRect(rect, TileLook::corner);
  painter.fillPath(shape, look.fill);
  if (look.edge.alphaF() > 0) {
    const QPainterPath inner = continuousRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), TileLook::corner - 0.5);
    painter.strokePath(inner, QPen(look.edge, 1));
  }
  const QRectF body = tileBody(rect);
  const TileTitle text = tileTitle(rect, title);
  const double height = TileLook::symbolFrame + TileLook::spacing + text.needed.height();
  const double top = body.top() + std::max((body.height() - height) / 2, 0.0);
  const QRectF symbolBox(body.center().x() - TileLook::symbolFrame / 2, top, TileLook::symbolFrame,
                         TileLook::symbolFrame);
  if (symbol) symbol(painter, symbolBox.adjusted(2.5, 2.5, -2.5, -2.5), look.ink);
  painter.save();
  painter.setPen(look.ink);
  BalancedLines(title, Theme::cardNote(), body.width())
      .draw(painter,
            QRectF(body.left(), top + TileLook::symbolFrame + TileLook::spacing, body.width(), text.needed.height()),
            Qt::AlignHCenter);
  painter.restore();
  if (seal && sealLevel > 0) {
    const double s = TileLook::sealSize;
    const QRectF box(rect.right() - TileLook::sealPad - s, rect.top() + TileLook::sealPad, s, s);
    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(sealLevel, 0.0, 1.0));
    painter.translate(box.center());
    const double k = std::max(sealLevel, 0.00001);
    painter.scale(k, k);
    painter.translate(-box.center());
    seal(painter, box, look.seal);
    painter.restore();
  }
}

void closeButton(QPainter& painter, const QRectF& square, ColorScheme scheme) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Theme::card(scheme));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(square);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(withAlpha(Theme::accent(scheme), 0.7), 1));
  painter.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
  // The cross, about the size of a 13-point semibold glyph.
  const double arm = 4.2;
  const QPointF c = square.center();
  painter.setPen(QPen(Theme::accent(scheme), 1.9, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
  painter.drawLine(c + QPointF(arm, -arm), c + QPointF(-arm, arm));
  painter.restore();
}

void bubble(QPainter& painter, const Shaped& shape, QPointF anchor, double squeeze, const BubbleState& state, double t,
            ColorScheme scheme, const std::function<void(QPainter&, const QRectF&)>& control, BubbleKeep* keep) {
  for (const auto& glass : state.layers(shape, squeeze, t)) {
    if (!drawn(glass)) continue;
    painter.save();
    onGlass(painter, glass, anchor);
    const double corner = std::max(glass.radius, 0.0);
    const QPainterPath path = continuousRoundedRect(glass.rect, corner);
    // The glass: a light frosted fill with a faint rim, then the ground
    // tint as the panel opens.
    const QColor shade = QColor::fromRgbF(0, 0, 0, scheme == ColorScheme::dark ? 0.45f : 0.16f);
    // Unkept, drawn as a kept one is, so a kept glass and a fresh one are
    // the same picture.
    KeptRoundShadow once;
    (keep ? keep->shadow : once)
        .draw(painter, glass.rect, corner, shade, Bubbling::shadowRadius, QPointF(0, Bubbling::shadowY));
    painter.fillPath(path, withAlpha(Theme::plateSolid(scheme), 0.72));
    painter.fillPath(path, withAlpha(Theme::ground(scheme), 0.82 * glass.tint));
    const PlateShape rim{glass.radius, {}, 1.0 / 3.0};
    painter.fillPath(keep ? keep->rim.of(rim, glass.rect).edge : rim.edged(glass.rect, 1), Theme::plateEdge(scheme));
    if (control) glassControl(painter, shape, glass, control);
    painter.restore();
  }
}

void bubbleControl(QPainter& painter, const Shaped& shape, QPointF anchor, double squeeze, const BubbleState& state,
                   double t, const std::function<void(QPainter&, const QRectF&)>& control) {
  for (const auto& glass : state.layers(shape, squeeze, t)) {
    if (!drawn(glass) || glass.control <= 0) continue;
    painter.save();
    onGlass(painter, glass, anchor);
    glassControl(painter, shape, glass, control);
    painter.restore();
  }
}

void themed(QPainter& painter, const QRectF& bounds, const Themed& fade, double now,
            const std::function<void(QPainter&, ColorScheme)>& draw) {
  const double dark = fade.darkness(now);
  if (dark <= 0 || dark >= 1) {
    draw(painter, dark >= 1 ? ColorScheme::dark : ColorScheme::light);
    return;
  }
  draw(painter, ColorScheme::light);
  const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QImage layer((bounds.size() * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(scale);
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-bounds.topLeft());
    draw(p, ColorScheme::dark);
  }
  painter.save();
  painter.setOpacity(painter.opacity() * dark);
  painter.drawImage(bounds.topLeft(), layer);
  painter.restore();
}

}  // namespace SurfacePaint
