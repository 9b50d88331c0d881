#include "visual/surface_paint.hpp"

#include "visual/blur.hpp"
#include "visual/pipe_views.hpp"

#include <QPainter>
#include <QPainterPathStroker>
#include <QTextOption>

#include <algorithm>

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

}  // namespace

namespace SurfacePaint {

void shadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius, QPointF offset) {
  if (colour.alphaF() <= 0) return;
  const QPainterPath moved = shape.translated(offset);
  Blur::drawBlurred(painter, moved.boundingRect(), radius / 2, [&](QPainter& p) { p.fillPath(moved, colour); });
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

void plate(QPainter& painter, const QRectF& rect, const PlateShape& shape, const PlateInputs& in,
           const PlateState& state, double t, double date) {
  const PlateShape own = movedBy(shape, rect.topLeft());
  const QPainterPath path = own.path(rect);
  // Glass: the material stands in as the solid plate colour under the tint.
  const auto glass = [&](QPainter& p) {
    p.save();
    p.setOpacity(p.opacity() * PlateState::glassOpacity(in.plain, in.veil));
    if (!in.plain) p.fillPath(path, withAlpha(Theme::plateSolid(in.scheme), 0.55));
    p.fillPath(path, PlateState::glassTint(in.scheme, in.plain));
    p.restore();
  };
  shadowOf(painter, rect, PlateLayout::shadowColour(in.scheme), PlateLayout::shadowRadius,
           QPointF(0, PlateLayout::shadowY), glass);
  glass(painter);
  drawSparkle(painter, rect, path, state.sparkle(), PipeSparkle::plateReach, state.sparkle().opacity(t), date,
              in.scheme, in.stillness);
  if (const double cover = state.cover(t); cover > 0) {
    painter.fillPath(path, withAlpha(Theme::plateSolid(in.scheme), cover));
  }
  painter.fillPath(own.edged(rect, 1), Theme::plateEdge(in.scheme));
}

void card(QPainter& painter, const QRectF& rect, const PlateShape& shape, ColorScheme scheme, bool stillness,
          const CardState& state, double t, double date) {
  const auto look = state.paint(scheme, t);
  const PlateShape own = movedBy(shape, rect.topLeft());
  const QPainterPath path = own.path(rect);
  painter.save();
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
  drawSparkle(painter, rect, path, state.sparkle(), 260, look.sparkleOpacity, date, scheme, stillness);
  if (look.raisedInk.alphaF() > 0) painter.fillPath(path, look.raisedInk);
  if (look.washTint.alphaF() > 0) painter.fillPath(path, look.washTint);
  painter.fillPath(edge, look.edge);
  painter.restore();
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
  const QRectF body = rect.adjusted(8, TileLook::padV, -8, -TileLook::padV);
  QFontMetricsF metrics(Theme::cardNote());
  const QRectF textBox =
      metrics.boundingRect(QRectF(0, 0, body.width(), 1e6), Qt::AlignHCenter | Qt::TextWordWrap, title);
  const double height = TileLook::symbolFrame + TileLook::spacing + textBox.height();
  const double top = body.top() + std::max((body.height() - height) / 2, 0.0);
  const QRectF symbolBox(body.center().x() - TileLook::symbolFrame / 2, top, TileLook::symbolFrame,
                         TileLook::symbolFrame);
  if (symbol) symbol(painter, symbolBox.adjusted(2.5, 2.5, -2.5, -2.5), look.ink);
  painter.save();
  painter.setFont(Theme::cardNote());
  painter.setPen(look.ink);
  painter.drawText(QRectF(body.left(), top + TileLook::symbolFrame + TileLook::spacing, body.width(), textBox.height()),
                   Qt::AlignHCenter | Qt::TextWordWrap, title);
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

void bubble(QPainter& painter, const Shaped& shape, QPointF anchor, double squeeze, const BubbleState& state,
            double t, ColorScheme scheme, const std::function<void(QPainter&, const QRectF&)>& control) {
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
    painter.fillPath(path, withAlpha(Theme::ground(scheme), 0.82 * glass.tint));
    painter.fillPath(PlateShape{glass.radius, {}, 1.0 / 3.0}.edged(glass.rect, 1), Theme::plateEdge(scheme));
    if (control && glass.control > 0) {
      // The control keeps the disc's size and stays centred on the glass,
      // so it travels with the glass while it fades out.
      QRectF at(QPointF(0, 0), shape.rect(Beat::resting).size());
      at.moveCenter(glass.rect.center());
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
  painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
  painter.restore();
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
