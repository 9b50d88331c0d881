/*
 * Paints the app's surfaces as free functions in SurfacePaint: glass plates, cards, tiles, the
 * close button, the bubble and the grabber. Widgets host these painters, and the animated ones
 * read a Motion::Timeline at paint time. Each animated view keeps a state object whose changed
 * callback kicks a FrameClock, and the clock keeps repainting while its predicate reports motion.
 * PlateView lays out CardViews in a centred column and hands each one the plate's bites and its
 * frame in plate coordinates, so cards can step their content around the bites. Scheme changes
 * pass through Themed, and SurfacePaint::themed cross-fades by painting the light look and laying
 * the dark one over it.
 */
#include "visual/views.hpp"

#include "visual/blur.hpp"
#include "visual/pipe_views.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTextOption>

namespace {

// Bites are relative to the rect's top-left, so each one is shifted by offset to match a rect
// placed there; the rest of the shape is copied unchanged.
PlateShape movedBy(const PlateShape& shape, QPointF offset) {
  PlateShape moved = shape;
  for (auto& bite : moved.bites) bite = bite.movedBy(offset);
  return moved;
}

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(float(std::clamp(c.alphaF() * alpha, 0.0, 1.0)));
  return c;
}

// Draws the sparkle clipped to the shape and faded by opacity, translated so PipeSparkle paints in
// rect-local coordinates from (0, 0) over rect.size().
void drawSparkle(QPainter& painter, const QRectF& rect, const QPainterPath& clip, const SparkleControl& control,
                 double reach, double opacity, double date, ColorScheme scheme, bool stillness) {
  if (opacity <= 0) return;
  // save/restore keeps the clip, opacity and transform from leaking into later painting.
  painter.save();
  painter.setClipPath(clip, Qt::IntersectClip);
  painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
  painter.translate(rect.topLeft());
  PipeSparkle{control.walk(), control.landed(), reach}.draw(painter, rect.size(), date, scheme, stillness);
  painter.restore();
}

}  // namespace

namespace SurfacePaint {

void shadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius, QPointF offset) {
  // A fully transparent shadow would draw nothing, so the offscreen blur is skipped.
  if (colour.alphaF() <= 0) return;
  const QPainterPath moved = shape.translated(offset);
  // The blur gets half the given radius, over the moved path's bounds.
  Blur::drawBlurred(painter, moved.boundingRect(), radius / 2, [&](QPainter& p) { p.fillPath(moved, colour); });
}

// Blurs an offset copy of whatever source paints, then recolours it to the shadow colour while
// keeping the source's coverage.
void shadowOf(QPainter& painter, const QRectF& bounds, const QColor& colour, double radius, QPointF offset,
              const std::function<void(QPainter&)>& source) {
  if (colour.alphaF() <= 0) return;
  // Always through an offscreen layer, even unblurred, for the colouring.
  Blur::drawBlurred(painter, bounds.translated(offset), std::max(radius / 2, 0.01), [&](QPainter& p) {
    // save/restore undoes the offset before the SourceIn fill, whose rect already carries it.
    p.save();
    p.translate(offset);
    source(p);
    p.restore();
    // Keep the source's alpha, take the shadow's colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The fill rect grows by one pixel on each side, so antialiased source pixels at the very edge
    // of the bounds also take the colour.
    p.fillRect(bounds.translated(offset).adjusted(-1, -1, 1, 1), colour);
  });
}

// Paints a plate in this order: the shadow of the glass, the glass itself, the sparkle clipped to
// the plate, an opaque cover faded in by state.cover(t), and last the 1-pixel edge. Bites are
// first moved into widget coordinates.
void plate(QPainter& painter, const QRectF& rect, const PlateShape& shape, const PlateInputs& in,
           const PlateState& state, double t, double date) {
  const PlateShape own = movedBy(shape, rect.topLeft());
  const QPainterPath path = own.path(rect);
  // Glass: the material stands in as the solid plate colour under the tint.
  const auto glass = [&](QPainter& p) {
    p.save();
    // Glass opacity depends on plain and veil and is multiplied onto any opacity already set.
    p.setOpacity(p.opacity() * PlateState::glassOpacity(in.plain, in.veil));
    // When plain is set, the 55% solid underlay is skipped and only the tint is filled.
    if (!in.plain) p.fillPath(path, withAlpha(Theme::plateSolid(in.scheme), 0.55));
    p.fillPath(path, PlateState::glassTint(in.scheme, in.plain));
    p.restore();
  };
  shadowOf(painter, rect, PlateLayout::shadowColour(in.scheme), PlateLayout::shadowRadius,
           QPointF(0, PlateLayout::shadowY), glass);
  glass(painter);
  drawSparkle(painter, rect, path, state.sparkle(), PipeSparkle::plateReach, state.sparkle().opacity(t), date,
              in.scheme, in.stillness);
  // The cover's value doubles as the solid colour's alpha; at zero nothing is filled.
  if (const double cover = state.cover(t); cover > 0) {
    painter.fillPath(path, withAlpha(Theme::plateSolid(in.scheme), cover));
  }
  // The edge is drawn last so neither the sparkle nor the cover hides it.
  painter.fillPath(own.edged(rect, 1), Theme::plateEdge(in.scheme));
}

// Paints a card scaled about its centre by look.scale. First come two shadows, lift then glow,
// both cast from the base fill plus edge. Then the base, sparkle, raised ink, wash tint and edge
// follow.
void card(QPainter& painter, const QRectF& rect, const PlateShape& shape, ColorScheme scheme, bool stillness,
          const CardState& state, double t, double date) {
  const auto look = state.paint(scheme, t);
  const PlateShape own = movedBy(shape, rect.topLeft());
  const QPainterPath path = own.path(rect);
  painter.save();
  // Translate to the centre, scale, translate back: everything until restore, shadows included,
  // shares this transform.
  painter.translate(rect.center());
  painter.scale(look.scale, look.scale);
  painter.translate(-rect.center());
  const QPainterPath edge = own.edged(rect, 1);
  const auto body = [&](QPainter& p) {
    p.fillPath(path, look.base);
    p.fillPath(edge, look.edge);
  };
  shadowOf(painter, rect, look.liftShadow, CardState::liftShadowRadius, QPointF(0, CardState::liftShadowY), body);
  shadowOf(painter, rect, look.glow, CardState::glowRadius, QPointF(0, 0), body);
  painter.fillPath(path, look.base);
  // The card sparkle uses a fixed reach of 260, where the plate uses PipeSparkle::plateReach.
  drawSparkle(painter, rect, path, state.sparkle(), 260, look.sparkleOpacity, date, scheme, stillness);
  // Overlays with zero alpha are skipped.
  if (look.raisedInk.alphaF() > 0) painter.fillPath(path, look.raisedInk);
  if (look.washTint.alphaF() > 0) painter.fillPath(path, look.washTint);
  // The edge is filled again after the overlays so they never cover it.
  painter.fillPath(edge, look.edge);
  painter.restore();
}

// Lays out a tile in four steps. It fills the shape and adds an inner one-pixel rim when the edge
// colour is visible. The symbol and the word-wrapped title then form one block, centred vertically
// in the padded body. The seal goes last, in the top-right corner.
void tile(QPainter& painter, const QRectF& rect, const QString& title, const SymbolPainter& symbol, bool filled,
          const SymbolPainter& seal, double sealLevel, ColorScheme scheme) {
  const TileLook look = TileLook::of(filled, scheme);
  const QPainterPath shape = continuousRoundedRect(rect, TileLook::corner);
  painter.fillPath(shape, look.fill);
  if (look.edge.alphaF() > 0) {
    // The rim path is inset half a pixel, with a half-pixel smaller corner, so the 1-pixel stroke
    // lies wholly inside the fill.
    const QPainterPath inner = continuousRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), TileLook::corner - 0.5);
    painter.strokePath(inner, QPen(look.edge, 1));
  }
  const QRectF body = rect.adjusted(8, TileLook::padV, -8, -TileLook::padV);
  QFontMetricsF metrics(Theme::cardNote());
  // The title is measured with the same font, width and flags it is drawn with, in an effectively
  // unbounded height, so the block height matches the drawn text.
  const QRectF textBox =
      metrics.boundingRect(QRectF(0, 0, body.width(), 1e6), Qt::AlignHCenter | Qt::TextWordWrap, title);
  const double height = TileLook::symbolFrame + TileLook::spacing + textBox.height();
  // When the block is taller than the body, the offset is clamped so the block starts at the
  // body's top; e.g. a body of 76 and a block of 90 give (76 - 90) / 2 = -7, clamped to 0.
  const double top = body.top() + std::max((body.height() - height) / 2, 0.0);
  const QRectF symbolBox(body.center().x() - TileLook::symbolFrame / 2, top, TileLook::symbolFrame,
                         TileLook::symbolFrame);
  // The symbol draws 2.5 inside its frame on each side.
  if (symbol) symbol(painter, symbolBox.adjusted(2.5, 2.5, -2.5, -2.5), look.ink);
  painter.save();
  painter.setFont(Theme::cardNote());
  painter.setPen(look.ink);
  painter.drawText(QRectF(body.left(), top + TileLook::symbolFrame + TileLook::spacing, body.width(), textBox.height()),
                   Qt::AlignHCenter | Qt::TextWordWrap, title);
  painter.restore();
  // seal may be the leaving seal here, so it keeps drawing while the level falls toward 0.
  if (seal && sealLevel > 0) {
    const double s = TileLook::sealSize;
    const QRectF box(rect.right() - TileLook::sealPad - s, rect.top() + TileLook::sealPad, s, s);
    painter.save();
    // The level sets both opacity and scale about the box centre, so the seal grows and fades in
    // together.
    painter.setOpacity(painter.opacity() * std::clamp(sealLevel, 0.0, 1.0));
    painter.translate(box.center());
    const double k = std::max(sealLevel, 0.00001);
    painter.scale(k, k);
    painter.translate(-box.center());
    seal(painter, box, look.seal);
    painter.restore();
  }
}

// Draws a filled disc, a 1-pixel accent ring at 70% alpha inset half a pixel, and an X with round
// caps whose arms reach 4.2 from the centre along each diagonal.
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

void bubble(QPainter& painter, const Shaped& shape, QPointF anchor, double squeeze, const BubbleState& state,
            double t, ColorScheme scheme, const std::function<void(QPainter&, const QRectF&)>& control) {
  // Each glass layer that state.layers returns for this moment is scaled about anchor and faded by
  // its own opacity; layers that are invisible, zero-scale or empty are skipped.
  for (const auto& glass : state.layers(shape, squeeze, t)) {
    if (glass.opacity <= 0 || glass.scale <= 0 || glass.rect.isEmpty()) continue;
    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(glass.opacity, 0.0, 1.0));
    painter.translate(anchor);
    painter.scale(glass.scale, glass.scale);
    painter.translate(-anchor);
    const QPainterPath path = continuousRoundedRect(glass.rect, std::max(glass.radius, 0.0));
    // The glass: a light frosted fill with a faint rim, then the ground
    // tint as the panel opens.
    SurfacePaint::shadow(painter, path, QColor::fromRgbF(0, 0, 0, scheme == ColorScheme::dark ? 0.45f : 0.16f), 18,
                         QPointF(0, 6));
    painter.fillPath(path, withAlpha(Theme::plateSolid(scheme), 0.72));
    // glass.tint scales the ground tint's alpha, up to 0.82 at full tint.
    painter.fillPath(path, withAlpha(Theme::ground(scheme), 0.82 * glass.tint));
    painter.fillPath(PlateShape{glass.radius, {}, 1.0 / 3.0}.edged(glass.rect, 1), Theme::plateEdge(scheme));
    if (control && glass.control > 0) {
      // The control keeps the disc's size and stays centred on the glass,
      // so it travels with the glass while it fades out.
      QRectF at(QPointF(0, 0), shape.rect(Beat::resting).size());
      at.moveCenter(glass.rect.center());
      // The control's opacity multiplies the layer's, so the control fades both with the glass and
      // on its own.
      painter.setOpacity(painter.opacity() * glass.control);
      control(painter, at);
    }
    painter.restore();
  }
}

void grabber(QPainter& painter, double width, ColorScheme scheme) {
  const QRectF capsule = Grabber::capsuleRect(width);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Grabber::colour(scheme));
  // The corner radius is half the capsule's height, so its ends are fully round.
  painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
  painter.restore();
}

// Cross-fades two renderings. At either end it draws once with that scheme. In between it draws
// light directly, then draws dark into a transparent offscreen image and lays that image over at
// opacity equal to the darkness. E.g. darkness 0.3 shows the light look with the dark one at 30%
// on top.
void themed(QPainter& painter, const QRectF& bounds, const Themed& fade, double now,
            const std::function<void(QPainter&, ColorScheme)>& draw) {
  const double dark = fade.darkness(now);
  if (dark <= 0 || dark >= 1) {
    draw(painter, dark >= 1 ? ColorScheme::dark : ColorScheme::light);
    return;
  }
  draw(painter, ColorScheme::light);
  // The image is sized in device pixels, plus one pixel for rounding, and tagged with the ratio so
  // it draws at logical size; with no device the ratio is taken as 1.
  const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QImage layer((bounds.size() * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(scale);
  layer.fill(Qt::transparent);
  {
    // Scoped so this painter finishes on the image before drawImage reads it.
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    // Shifting by -bounds.topLeft() puts the top-left of bounds at the image origin.
    p.translate(-bounds.topLeft());
    draw(p, ColorScheme::dark);
  }
  painter.save();
  painter.setOpacity(painter.opacity() * dark);
  painter.drawImage(bounds.topLeft(), layer);
  painter.restore();
}

}  // namespace SurfacePaint

// ---- PlateView ---------------------------------------------------------

PlateView::PlateView(QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent),
      timeline(timeline),
      state(timeline),
      frames(this, [this] { return state.animating(this->timeline.now()) || themed.running(this->timeline.now()); }) {
  // The frame clock keeps ticking while the plate state animates or a scheme fade runs.
  outerLayout = new QVBoxLayout(this);
  // The outer margins reserve shadowRoom for the shadow plus the plate's padding; resizeEvent
  // widens the side margins later.
  const QMarginsF m = shadowRoom + PlateLayout::padding;
  outerLayout->setContentsMargins(int(m.left()), int(m.top()), int(m.right()), int(m.bottom()));
  // The content column sits at the top; resizeEvent keeps it at most 520
  // wide, centred.
  auto* holder = new QWidget(this);
  column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  // The cards keep room for their glow inside their widgets.
  column->setSpacing(int(PlateLayout::spacing - CardView::glowRoom.top() - CardView::glowRoom.bottom()));
  // Content sits at the top; the room below stays empty.
  outerLayout->addWidget(holder);
  outerLayout->addStretch(1);
  state.changed = [this] { frames.kick(); };
}

void PlateView::setScheme(ColorScheme next) {
  scheme = next;
  // Before the plate is first shown the scheme is taken as it stands.
  if (appeared) {
    themed.set(next, timeline.now());
  } else {
    themed = Themed(next);
  }
  // findChildren searches recursively, so every CardView descendant gets the scheme, not only
  // direct children.
  for (auto* card : findChildren<CardView*>()) card->setScheme(next);
  frames.kick();
}

void PlateView::setAccess(Motion::Access access) {
  state.setAccess(access);
  for (auto* card : findChildren<CardView*>()) card->setAccess(access);
  // Cards already hold the new access, so handing the plate down again lets each one recompute its
  // flow margins, which depend on reduceMotion.
  handDown();
  update();
}

void PlateView::setBites(std::vector<Bite> next) {
  bites = std::move(next);
  // Cards read the bites through the plate context, so it is handed down again.
  handDown();
  update();
}

void PlateView::setContext(const PlateContext& context) {
  // context() answers with this view's own bites, so only plateBehind and attentive from the given
  // context take effect.
  outer = context;
  state.setBehind(context.plateBehind);
  handDown();
}

void PlateView::setSparkling(bool value) {
  sparkling = value;
  // Before the first show the flag is only stored; showEvent passes it to state.appear.
  if (appeared) state.setSparkling(value);
}

void PlateView::setFlares(bool value) {
  flares = value;
  state.setFlares(value);
}

void PlateView::setSpacing(double spacing) {
  // As in the constructor the glow room is subtracted, floored at 0 so a spacing smaller than the
  // glow room cannot go negative.
  column->setSpacing(int(std::max(spacing - CardView::glowRoom.top() - CardView::glowRoom.bottom(), 0.0)));
}

void PlateView::setItemAlignment(Qt::Alignment alignment) {
  column->setAlignment(alignment);
  // Items already in the column are realigned one by one, as well as the layout itself.
  for (int i = 0; i < column->count(); ++i) column->itemAt(i)->setAlignment(alignment);
}

void PlateView::setVeil(double value) {
  veil = value;
  update();
}

void PlateView::setHolding(std::optional<double> value) {
  holding = value;
  // Minimum height is the content minimum for holding plus vertical padding and shadow room,
  // rounded up so the content never gets less than it asked for.
  setMinimumHeight(int(std::ceil(PlateLayout::minimumContentHeight(holding) + PlateLayout::padding.top() +
                                 PlateLayout::padding.bottom() + shadowRoom.top() + shadowRoom.bottom())));
}

PlateContext PlateView::context() const { return {bites, outer.plateBehind, outer.attentive}; }

// The plate is the widget rect minus the shadow room.
QRectF PlateView::plateRect() const { return QRectF(rect()).marginsRemoved(shadowRoom); }

QRectF PlateView::frameInPlate(const QWidget* descendant) const {
  // Maps the descendant's origin into this widget, then makes it relative to the plate's top-left,
  // giving its frame in plate coordinates.
  const QPoint topLeft = descendant->mapTo(this, QPoint(0, 0));
  return QRectF(QPointF(topLeft) - plateRect().topLeft(), QSizeF(descendant->size()));
}

void PlateView::handDown() {
  const PlateContext context = this->context();
  // Each card gets the same context but its own frame.
  for (auto* card : findChildren<CardView*>()) card->setPlate(context, frameInPlate(card), this);
}

void PlateView::resizeEvent(QResizeEvent* event) {
  const QMarginsF m = shadowRoom + PlateLayout::padding;
  const double room = width() - m.left() - m.right();
  // Content is capped at maxContentWidth by splitting the excess into extra left and right
  // margins; e.g. room of 700 with a cap of 520 adds 90 on each side.
  const int extra = int(std::max(room - PlateLayout::maxContentWidth, 0.0) / 2);
  outerLayout->setContentsMargins(int(m.left()) + extra, int(m.top()), int(m.right()) + extra, int(m.bottom()));
  QWidget::resizeEvent(event);
  // Cards are handed their frames again after the resize.
  handDown();
}

void PlateView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The appear animation runs only on the first show, with the sparkling, flare and plateBehind
  // values stored so far.
  if (!appeared) {
    appeared = true;
    state.appear(sparkling, flares, outer.plateBehind);
  }
  handDown();
}

void PlateView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double now = timeline.now();
  // During a scheme fade the plate is drawn once per scheme, with the accessibility flags and veil
  // passed as plate inputs.
  SurfacePaint::themed(painter, rect(), themed, now, [&](QPainter& p, ColorScheme s) {
    SurfacePaint::PlateInputs in{s, state.accessibility().reduceTransparency, state.accessibility().reduceMotion,
                                 veil};
    SurfacePaint::plate(p, plateRect(), PlateShape{Theme::plateRadius, bites, 1.0 / 3.0}, in, state, now,
                        timeline.date());
  });
}

// ---- CardView ------------------------------------------------------------

CardView::CardView(QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent),
      timeline(timeline),
      state(timeline),
      frames(this, [this] { return state.animating(this->timeline.now()) || themed.running(this->timeline.now()); }) {
  column = new QVBoxLayout(this);
  // The column's margins hold the glow room plus the card padding, so content starts inside the
  // card outline.
  const QMarginsF m = glowRoom + CardState::padding;
  column->setContentsMargins(int(m.left()), int(m.top()), int(m.right()), int(m.bottom()));
  column->setSpacing(8);
  state.changed = [this] { frames.kick(); };
}

void CardView::setLook(const CardLook& look) {
  // A look set before the first show waits in pending for state.show; after that each look goes
  // straight to state.update.
  pending = look;
  if (appeared) state.update(look);
}

void CardView::setScheme(ColorScheme next) {
  scheme = next;
  // As on the plate, only a shown card fades; before that the scheme applies at once.
  if (appeared) {
    themed.set(next, timeline.now());
  } else {
    themed = Themed(next);
  }
  frames.kick();
}

void CardView::setAccess(Motion::Access value) {
  // The stored access drives the flow margins and the sparkle's stillness.
  access = value;
  state.setAccess(value);
}

void CardView::setPlate(const PlateContext& context, const QRectF& frameInPlate, const PlateView* plateView) {
  plate = context;
  owner = plateView;
  // The card's outline lies room() inside the widget.
  state.place(frameInPlate.marginsRemoved(room()));
  // Step the content sideways around the bites it lies under.
  const QRectF content = settled(frameInPlate.marginsRemoved(room() + CardState::padding));
  // Extra side margins that keep the content clear of the plate's bites, added on top of room and
  // padding.
  const QMarginsF flow = flowingAround(plate.plateBites, content, access.reduceMotion);
  const QMarginsF m = room() + CardState::padding + flow;
  column->setContentsMargins(int(std::round(m.left())), int(m.top()), int(std::round(m.right())), int(m.bottom()));
  update();
}

void CardView::remeasure() {
  // owner is null until a PlateView has handed this card a plate, and until then nothing is
  // re-measured.
  if (owner) setPlate(plate, owner->frameInPlate(this), owner);
}

void CardView::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Moving or resizing the card changes its frame in the plate, so it re-measures.
  remeasure();
}

void CardView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  remeasure();
}

QRectF CardView::cardRect() const { return QRectF(rect()).marginsRemoved(room()); }

void CardView::setShadowRoom(const QMarginsF& next) {
  // Only the change in shadow room is applied to the column margins, so flow margins already set
  // are kept; e.g. a left room going from 4 to 10 adds 6.
  const QMarginsF change = next - shadowRoom;
  shadowRoom = next;
  const QMargins m = column->contentsMargins();
  column->setContentsMargins(int(std::round(m.left() + change.left())), int(std::round(m.top() + change.top())),
                             int(std::round(m.right() + change.right())), int(std::round(m.bottom() + change.bottom())));
  update();
}

void CardView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!appeared) {
    appeared = true;
    // The first show starts the card with the look stored while it was hidden.
    state.show(pending);
  }
}

void CardView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double now = timeline.now();
  SurfacePaint::themed(painter, rect(), themed, now, [&](QPainter& p, ColorScheme s) {
    // The card shape is built from the plate's bites and painted per scheme, with reduceMotion as
    // stillness.
    SurfacePaint::card(p, cardRect(), state.shape(plate.plateBites), s, access.reduceMotion, state, now,
                       timeline.date());
  });
}

// ---- TileButton ----------------------------------------------------------

TileButton::TileButton(const QString& title, SymbolPainter symbol, QWidget* parent, Motion::Timeline& timeline)
    : QAbstractButton(parent),
      timeline(timeline),
      symbol(std::move(symbol)),
      frames(this, [this] { return sealLevel.running(this->timeline.now()); }) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
}

void TileButton::setFilled(bool value) {
  filled = value;
  update();
}

void TileButton::setSeal(SymbolPainter next) {
  const bool had = bool(seal);
  if (next) {
    seal = std::move(next);
  } else {
    // A removed seal moves to leavingSeal so painting can keep showing it while sealLevel falls.
    leavingSeal = seal;
    seal = nullptr;
  }
  if (had != bool(seal)) sealLevel.set(seal ? 1 : 0, timeline.now(), Motion::Curve::easeOut(0.25));
  frames.kick();
}

void TileButton::setScheme(ColorScheme next) {
  scheme = next;
  update();
}

QSize TileButton::sizeHint() const { return QSize(120, 92); }

bool TileButton::hitButton(const QPoint& pos) const {
  // The pixel's centre, half a pixel in, is tested against the same rounded shape the tile fills.
  return continuousRoundedRect(QRectF(rect()), TileLook::corner).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void TileButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double level = sealLevel.value(timeline.now());
  // The current seal wins while present; otherwise the leaving seal is drawn at the falling level.
  SurfacePaint::tile(painter, rect(), text(), symbol, filled, seal ? seal : leavingSeal, level, scheme);
}

// ---- BareButton ----------------------------------------------------------

BareButton::BareButton(std::function<void(QPainter&, const QRectF&)> label, QWidget* parent,
                       Motion::Timeline& timeline)
    : QAbstractButton(parent),
      timeline(timeline),
      label(std::move(label)),
      dipping(timeline),
      frames(this, [this] { return dipping.animating(this->timeline.now()) || dipping.sunk(); }) {
  // Press and release feed the dip state, and frames keep running while it animates or stays sunk.
  dipping.changed = [this] { frames.kick(); };
  connect(this, &QAbstractButton::pressed, this, [this] { dipping.pressedChanged(true); });
  connect(this, &QAbstractButton::released, this, [this] { dipping.pressedChanged(false); });
}

void BareButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The label is scaled about the button's centre by the dip scale but still receives the unscaled
  // rect.
  const double k = dipping.scale(timeline.now());
  const QRectF r = rect();
  painter.translate(r.center());
  painter.scale(k, k);
  painter.translate(-r.center());
  if (label) label(painter, r);
}

// ---- BubbleView ----------------------------------------------------------

BubbleView::BubbleView(QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent),
      timeline(timeline),
      state(timeline),
      frames(this, [this] {
        const bool busy = state.animating(this->timeline.now());
        // Each frame check arranges again once the animation has stopped, so masks and child
        // visibility settle on the final state.
        if (!busy) arrange();
        return busy;
      }) {
  // The close button paints with the bubble's scheme as read at paint time.
  close = new BareButton([this](QPainter& p, const QRectF& r) { SurfacePaint::closeButton(p, r, scheme); }, this,
                         timeline);
  close->setAccessibleName(QStringLiteral("Close"));
  close->setToolTip(QStringLiteral("Close"));
  close->resize(int(Bubbling::closeSize), int(Bubbling::closeSize));
  close->hide();
  // A click on close both closes the state directly and emits openRequested(false).
  connect(close, &QAbstractButton::clicked, this, [this] {
    setOpen(false);
    emit openRequested(false);
  });
  // State changes rearrange the children and mask, then kick the frames.
  state.changed = [this] {
    arrange();
    frames.kick();
  };
}

void BubbleView::setPlacement(const BubblePlacement& next) {
  placement = next;
  arrange();
  update();
}

void BubbleView::setOpen(bool open) { state.setOpen(open); }
void BubbleView::setShowing(bool showing) { state.setShowing(showing); }

void BubbleView::setScheme(ColorScheme next) {
  scheme = next;
  update();
}

void BubbleView::setAccess(Motion::Access access) { state.setAccess(access); }

void BubbleView::setControl(std::function<void(QPainter&, const QRectF&)> next) {
  control = std::move(next);
  update();
}

void BubbleView::setSurface(QWidget* next) {
  surface = next;
  if (surface) surface->setParent(this);
  arrange();
}

void BubbleView::setPinned(QWidget* next) {
  pinned = next;
  if (pinned) pinned->setParent(this);
  arrange();
}

Shaped BubbleView::shape() const { return BubbleGeometry::shape(placement, size()); }

// Places the close button 16 in from the panel's right and 12 down from its top, then the pinned
// widget 8 to its left and centred on it vertically, then the surface below the band. Last it sets
// click-through and the mask.
void BubbleView::arrange() {
  const double now = timeline.now();
  const Shaped s = shape();
  const bool present = state.contentPresent(now);
  const bool settledOpen = state.isOpen() && !state.animating(now);
  const QRect panel = s.panel.toAlignedRect();
  const QRectF closeBox(s.panel.right() - 16 - Bubbling::closeSize, s.panel.top() + 12, Bubbling::closeSize,
                        Bubbling::closeSize);
  close->move(closeBox.topLeft().toPoint());
  // The close button and pinned widget show whenever content is present, even while the state
  // animates.
  close->setVisible(present);
  close->raise();
  if (pinned) {
    pinned->adjustSize();
    pinned->move(int(closeBox.left() - 8 - pinned->width()),
                 int(closeBox.center().y() - pinned->height() / 2.0));
    pinned->setVisible(present);
  }
  if (surface) {
    surface->setGeometry(panel.adjusted(0, int(Bubbling::band), 0, 0));
    // Only once the panel has grown is the surface shown; it is painted
    // through the growing window while the glass moves.
    surface->setVisible(settledOpen);
  }
  // When the state takes no clicks, the whole widget lets mouse events pass through.
  setAttribute(Qt::WA_TransparentForMouseEvents, !state.takesClicks());
  // Clicks outside the disc or the panel fall through to the pane below.
  if (state.animating(now)) {
    // No mask while animating, so the moving glass is neither clipped nor cut off from clicks.
    clearMask();
  } else if (state.isOpen()) {
    // Open and settled, only the panel takes clicks and paints.
    setMask(QRegion(panel));
  } else {
    // Closed, the mask is an ellipse around the disc at its squeezed size, widened by 24 on every
    // side; e.g. a 60 disc at scale 0.8 draws 48 across and gets a 96 mask.
    const QRectF disc = s.rect(Beat::resting);
    const double k = BubbleGeometry::squeezeScale(placement.squeeze);
    const QRectF drawn(disc.center() - QPointF(disc.width() * k / 2, disc.height() * k / 2), disc.size() * k);
    setMask(QRegion(drawn.toAlignedRect().adjusted(-24, -24, 24, 24), QRegion::Ellipse));
  }
}

void BubbleView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void BubbleView::mousePressEvent(QMouseEvent* event) {
  // While open, every press is swallowed so it does not reach the pane below.
  if (state.isOpen()) {
    event->accept();
    return;
  }
  const Shaped s = shape();
  const QRectF disc = s.rect(Beat::resting);
  const QPointF d = event->position() - disc.center();
  // Closed, a press within the squeezed disc's radius asks to open, e.g. up to 24 from the centre
  // for width 60 at scale 0.8; other presses are ignored and pass to the parent.
  if (std::hypot(d.x(), d.y()) <= disc.width() / 2 * BubbleGeometry::squeezeScale(placement.squeeze)) {
    emit openRequested(true);
    event->accept();
  } else {
    event->ignore();
  }
}

void BubbleView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double now = timeline.now();
  const Shaped s = shape();
  const QPointF fraction = BubbleGeometry::anchor(s.origin, size());
  // The anchor comes back as a fraction of the widget size and is scaled to pixels here.
  const QPointF anchor(fraction.x() * width(), fraction.y() * height());
  SurfacePaint::bubble(painter, s, anchor, placement.squeeze, state, now, scheme, control);
  // While the panel grows or shrinks, its band with the close button shows
  // through the growing window.
  if (state.contentPresent(now) && state.animating(now)) {
    // The window gives the growing opening's rect, radius, scale and opacity; the painting below
    // is clipped to it.
    const auto window = state.window(s, placement.squeeze, now);
    painter.save();
    painter.setOpacity(std::clamp(window.opacity, 0.0, 1.0));
    painter.translate(anchor);
    painter.scale(window.scale, window.scale);
    painter.translate(-anchor);
    painter.setClipPath(continuousRoundedRect(window.rect, std::max(window.radius, 0.0)));
    if (surface) {
      // The surface widget waits hidden until the panel settles; meanwhile
      // its picture grows in through the window.
      const QRect area = s.panel.toAlignedRect().adjusted(0, int(Bubbling::band), 0, 0);
      // The hidden surface is resized to the settled area so its grab matches what it will show
      // once revealed.
      if (surface->size() != area.size()) surface->resize(area.size());
      painter.drawPixmap(area.topLeft(), surface->grab());
    }
    // The close button is painted at the same box where arrange places the real one.
    SurfacePaint::closeButton(painter,
                              QRectF(s.panel.right() - 16 - Bubbling::closeSize, s.panel.top() + 12,
                                     Bubbling::closeSize, Bubbling::closeSize),
                              scheme);
    painter.restore();
  }
}

// ---- GrabberView ---------------------------------------------------------

GrabberView::GrabberView(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QString());
  setMinimumHeight(int(Grabber::band));
}

void GrabberView::setScheme(ColorScheme next) {
  scheme = next;
  update();
}

void GrabberView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The capsule is laid out from the widget's width alone.
  SurfacePaint::grabber(painter, width(), scheme);
}
