#include "status/spots_field.hpp"

#include <QPainterPath>
#include <QRadialGradient>

#include "visual/blur.hpp"

SpotsField::SpotsField(QWidget* parent, Motion::Timeline& timeline) : QWidget(parent), timeline(timeline) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SpotsField::setScheme(ColorScheme value) {
  scheme = value;
  update();
}

void SpotsField::setSpots(const std::vector<DrawnSpot>& spots) {
  const double now = timeline.now();
  if (spots.size() != glides.size()) {
    glides.clear();
    for (const DrawnSpot& spot : spots) {
      glides.push_back({spot.colour, Motion::Tween(spot.centre.x), Motion::Tween(spot.centre.y),
                        Motion::Tween(spot.diameter)});
    }
    update();
    return;
  }
  // Tweens start from the value drawn now, not from the last target, so a
  // step every 0.25 s never jumps.
  const auto glide = Motion::Curve::easeInOut(0.5);
  for (std::size_t i = 0; i < spots.size(); ++i) {
    glides[i].colour = spots[i].colour;
    glides[i].x.set(spots[i].centre.x, now, glide);
    glides[i].y.set(spots[i].centre.y, now, glide);
    glides[i].diameter.set(spots[i].diameter, now, glide);
  }
  if (!next) frame();
}

DrawnSpot SpotsField::drawn(std::size_t i, double t) const {
  const Glide& g = glides[i];
  return {g.colour, g.diameter.value(t), {g.x.value(t), g.y.value(t)}};
}

void SpotsField::frame() {
  update();
  const double now = timeline.now();
  bool running = false;
  for (const Glide& g : glides) running = running || g.x.running(now) || g.y.running(now) || g.diameter.running(now);
  if (!running) {
    next.reset();
    return;
  }
  next = timeline.after(1.0 / 30, [this] { frame(); });
}

void SpotsField::paint(QPainter& painter, QSizeF size, const std::vector<DrawnSpot>& spots, ColorScheme scheme) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (spots.empty()) {
    // The glow, reaching a little past the card.
    const QRectF glow = QRectF(QPointF(), size).adjusted(6 - 2, 4 - 1, -6 + 2, -8 + 4);
    Blur::drawBlurred(painter, QRectF(QPointF(), size), 9, [&](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(Theme::glow(scheme));
      p.drawRoundedRect(glow, Theme::cardRadius, Theme::cardRadius);
    });
    painter.restore();
    return;
  }
  // The field is soft: draw it at a quarter of its pixels and scale up,
  // with room around it for the blur to spread.
  const QRectF whole = QRectF(QPointF(), size).adjusted(-spread, -spread, spread, spread);
  const double ratio = 0.25 * painter.device()->devicePixelRatioF();
  QImage small(QSize(std::max(1, int(whole.width() * ratio)), std::max(1, int(whole.height() * ratio))),
               QImage::Format_ARGB32_Premultiplied);
  small.fill(Qt::transparent);
  {
    QPainter p(&small);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(ratio, ratio);
    p.translate(spread, spread);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(), size), Theme::cardRadius + 8, Theme::cardRadius + 8);
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    for (const DrawnSpot& spot : spots) {
      const double half = 1.6 * spot.diameter / 2;
      if (half <= 0) continue;
      QRadialGradient gradient(QPointF(spot.centre.x, spot.centre.y), half);
      QColor clear = spot.colour;
      clear.setAlphaF(0);
      gradient.setColorAt(0, spot.colour);
      gradient.setColorAt(0.45, spot.colour);
      gradient.setColorAt(1, clear);
      p.setBrush(gradient);
      p.drawEllipse(QPointF(spot.centre.x, spot.centre.y), half, half);
    }
  }
  Blur::blur(small, 6 * ratio);
  painter.setOpacity(painter.opacity() * 0.6);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(whole, small);
  painter.restore();
}

void SpotsField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double now = timeline.now();
  std::vector<DrawnSpot> spots;
  for (std::size_t i = 0; i < glides.size(); ++i) spots.push_back(drawn(i, now));
  painter.translate(spread, spread);
  paint(painter, fieldSize(), spots, scheme);
}
