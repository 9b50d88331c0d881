#include "status/spots_field.hpp"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "visual/blur.hpp"

namespace {

// a + (b − a) × f ÷ 256 on each channel of two premultiplied pixels, f in
// [0, 256]; two channels at a time, each product fitting 16 bits.
quint32 mix(quint32 a, quint32 b, quint32 f) {
  const quint32 g = 256 - f;
  const quint32 rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  const quint32 ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

// Where each of `to` output pixels samples a line of `from` pixels, centres
// aligned: the two neighbours and the weight of the second.
struct Tap {
  int first, second;
  quint32 weight;
};
std::vector<Tap> taps(int from, int to) {
  std::vector<Tap> out(static_cast<std::size_t>(to));
  for (int i = 0; i < to; ++i) {
    const double at = std::clamp((i + 0.5) * from / to - 0.5, 0.0, double(from - 1));
    const int first = int(at);
    out[std::size_t(i)] = {first, std::min(first + 1, from - 1), quint32(std::lround((at - first) * 256))};
  }
  return out;
}

// Each byte of `out` a mix of the bytes of `a` and `b`, (a × (256 − f) +
// b × f) ÷ 256: premultiplied channels mix on their own, so a row is mixed
// as bytes, which the compiler does many at a time.
void mixRows(const uchar* a, const uchar* b, quint32 f, uchar* out, std::size_t bytes) {
  const auto g = std::uint16_t(256 - f), h = std::uint16_t(f);
  for (std::size_t i = 0; i < bytes; ++i) out[i] = uchar(std::uint16_t(a[i] * g + b[i] * h) >> 8);
}

// Bilinear scaling of a premultiplied picture to `size` ÷ `block`, each
// pixel then filling a block × block square of `out`, whose pixels are
// kept from one call to the next while the size stays. Blocks of the
// screen's own scale cost a quarter of the filtering and look the same on
// a picture this soft. Each row of the picture is widened once; the rows
// of the result are then mixes of two widened rows.
void scaleUp(const QImage& from, QImage& out, QSize size, int block) {
  if (out.size() != size || out.format() != QImage::Format_ARGB32_Premultiplied) {
    out = QImage(size, QImage::Format_ARGB32_Premultiplied);
  }
  block = std::clamp(block, 1, std::max(1, std::min(size.width(), size.height())));
  const int w = size.width() / block, h = size.height() / block;
  const std::vector<Tap> across = taps(from.width(), w), down = taps(from.height(), h);
  const std::size_t width = std::size_t(size.width());
  std::vector<quint32> wide(std::size_t(from.height()) * width);
  for (int r = 0; r < from.height(); ++r) {
    const auto* line = reinterpret_cast<const quint32*>(from.constScanLine(r));
    quint32* target = wide.data() + std::size_t(r) * width;
    std::size_t x = 0;
    for (const Tap& column : across) {
      const quint32 pixel = mix(line[column.first], line[column.second], column.weight);
      for (int k = 0; k < block; ++k) target[x++] = pixel;
    }
    for (; x < width; ++x) target[x] = target[x - 1];
  }
  const std::size_t rowBytes = width * sizeof(quint32);
  const auto* rows = reinterpret_cast<const uchar*>(wide.data());
  for (int y = 0; y < size.height(); ++y) {
    uchar* target = out.scanLine(y);
    if (y % block != 0 || y / block >= h) {
      // The row above again, or the last one for rows the blocks leave over.
      std::memcpy(target, out.constScanLine(y - 1), rowBytes);
      continue;
    }
    const Tap& row = down[std::size_t(y / block)];
    mixRows(rows + std::size_t(row.first) * rowBytes, rows + std::size_t(row.second) * rowBytes, row.weight, target,
            rowBytes);
  }
}

}  // namespace

QSize SpotsField::pixelsOf(QSizeF size, qreal scale) {
  return {int(std::lround((size.width() + 2 * spread) * scale)),
          int(std::lround((size.height() + 2 * spread) * scale))};
}

SpotsField::SpotsField(QWidget* parent, Motion::Timeline& timeline) : QWidget(parent), timeline(timeline) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The field moves under cards: each frame would repaint them, the glass
  // and the blurred pane under it.
  if (parent) layer = new FrameBetween(this, [this](qreal scale) -> const QImage& { return frameAt(scale, 1); });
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
      glides.push_back(
          {spot.colour, Motion::Tween(spot.centre.x), Motion::Tween(spot.centre.y), Motion::Tween(spot.diameter)});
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

std::vector<DrawnSpot> SpotsField::drawnAt(double t) const {
  std::vector<DrawnSpot> spots;
  for (std::size_t i = 0; i < glides.size(); ++i) spots.push_back(drawn(i, t));
  return spots;
}

template <typename Bound>
bool SpotsField::movedBeyond(double t, Bound by) const {
  if (painted.size() != glides.size()) return true;
  for (std::size_t i = 0; i < glides.size(); ++i) {
    const DrawnSpot now = drawn(i, t);
    const DrawnSpot& then = painted[i];
    const double most = by(now, then);
    if (now.colour != then.colour || std::abs(now.centre.x - then.centre.x) > most ||
        std::abs(now.centre.y - then.centre.y) > most || std::abs(now.diameter - then.diameter) > most)
      return true;
  }
  return false;
}

bool SpotsField::movedSincePainted(double t, double by) const {
  return movedBeyond(t, [by](const DrawnSpot&, const DrawnSpot&) { return by; });
}

bool SpotsField::creptIntoSight(double t) const {
  return movedBeyond(t, [](const DrawnSpot& now, const DrawnSpot& then) {
    // A spot fades out over 0.55 of its drawn radius (0.8 of its diameter),
    // at most to 0.6 of its colour: a move shifts its picture by no more
    // than 153 levels per width of that fade.
    const double fade = 0.55 * 0.8 * std::max(now.diameter, then.diameter);
    return std::max(unseen, fade / 153);
  });
}

void SpotsField::frame() {
  const double now = timeline.now();
  const auto paint = [this] {
    if (layer) {
      layer->frame();
    } else {
      update();
    }
  };
  if (creptIntoSight(now)) {
    if (looksAsShown(now)) {
      // As good as painted: the next look waits for a further move.
      painted = drawnAt(now);
    } else {
      paint();
    }
    // Looked at for this frame alone: a later paint draws its own time.
    candidate = QImage();
  }
  bool running = false;
  for (const Glide& g : glides) running = running || g.x.running(now) || g.y.running(now) || g.diameter.running(now);
  if (!running) {
    // Where the glides end is painted, however close to the last frame.
    if (movedSincePainted(now, 0)) paint();
    next.reset();
    return;
  }
  next = timeline.after(1.0 / 30, [this] { frame(); });
}

QImage SpotsField::softPicture(QSizeF size, qreal scale, const std::vector<DrawnSpot>& spots, double opacity) {
  // The field is soft: draw it at an eighth of the screen's pixels each way,
  // with room around it for the blur to spread, and scale it up. Spots are
  // never smaller than about 22 small pixels across (45 on a scale-2
  // screen), and the blur hides the rest; at full size the blur alone
  // would cost more than a frame may.
  const QRectF whole = QRectF(QPointF(), size).adjusted(-spread, -spread, spread, spread);
  const double ratio = 0.125 * scale;
  QImage small(QSize(std::max(1, int(whole.width() * ratio)), std::max(1, int(whole.height() * ratio))),
               QImage::Format_ARGB32_Premultiplied);
  // The picture's own ratio each way, as its size is rounded to whole pixels.
  const double across = small.width() / whole.width(), down = small.height() / whole.height();
  // The field is clipped to its rounded rectangle as a whole, once: how
  // much of each small pixel lies inside it.
  thread_local QImage clip;
  thread_local QSizeF clipFor;
  if (clip.size() != small.size() || clipFor != size) {
    clip = QImage(small.size(), QImage::Format_Alpha8);
    clip.fill(0);
    QPainter p(&clip);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(across, down);
    p.translate(spread, spread);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(), size), Theme::cardRadius + 8, Theme::cardRadius + 8);
    p.fillPath(rounded, Qt::black);
    clipFor = size;
  }
  // Each spot a disc of its colour, solid to 0.45 of its radius (1.6 × its
  // diameter ÷ 2), then fading linearly to clear at the radius; a later
  // spot lies over the earlier ones. Each pixel takes the spots from the
  // top down and stops once they hide what lies below: with many tunnels
  // the discs pile up, and most of each pile never shows.
  struct Disc {
    double x, y, reach2, perReach;
    float colour[4];  // premultiplied, in the picture's byte order
    double top, bottom;
  };
  std::vector<Disc> discs;
  discs.reserve(spots.size());
  for (const DrawnSpot& spot : spots) {
    const double reach = 1.6 * spot.diameter / 2;
    if (reach <= 0) continue;
    const float alpha = float(spot.colour.alphaF());
    discs.push_back({spot.centre.x,
                     spot.centre.y,
                     reach * reach,
                     1 / reach,
                     {float(spot.colour.blueF()) * alpha, float(spot.colour.greenF()) * alpha,
                      float(spot.colour.redF()) * alpha, alpha},
                     spot.centre.y - reach,
                     spot.centre.y + reach});
  }
  // Faded to 0.6 of the field's opacity, as the spots are drawn.
  const float kept = float(0.6 * opacity);
  std::vector<const Disc*> onRow;
  for (int py = 0; py < small.height(); ++py) {
    const double y = (py + 0.5) / down - spread;
    onRow.clear();
    for (std::size_t i = discs.size(); i-- > 0;) {
      if (y > discs[i].top && y < discs[i].bottom) onRow.push_back(&discs[i]);
    }
    const uchar* inside = clip.constScanLine(py);
    auto* out = reinterpret_cast<quint32*>(small.scanLine(py));
    for (int px = 0; px < small.width(); ++px) {
      float sum[4] = {0, 0, 0, 0};
      float through = 1;  // how much of what lies below still shows
      if (inside[px] != 0) {
        const double x = (px + 0.5) / across - spread;
        for (const Disc* disc : onRow) {
          const double dx = x - disc->x, dy = y - disc->y, d2 = dx * dx + dy * dy;
          if (d2 >= disc->reach2) continue;
          const double t = std::sqrt(d2) * disc->perReach;
          const float strength = t <= 0.45 ? 1.f : float((1 - t) / 0.55);
          const float weight = through * strength;
          for (int c = 0; c < 4; ++c) sum[c] += weight * disc->colour[c];
          through *= 1 - strength * disc->colour[3];
          if (through < 1.f / 1024) break;
        }
      }
      const float k = kept * float(inside[px]);
      quint32 pixel = 0;
      for (int c = 0; c < 4; ++c) pixel |= quint32(std::lround(std::min(sum[c], 1.f) * k)) << (8 * c);
      out[px] = pixel;
    }
  }
  Blur::blur(small, 6 * ratio);
  return small;
}

void SpotsField::picture(QImage& out, QSizeF size, qreal scale, const std::vector<DrawnSpot>& spots, ColorScheme scheme,
                         double opacity) {
  if (spots.empty()) {
    const QSize pixels = pixelsOf(size, scale);
    if (out.size() != pixels || out.format() != QImage::Format_ARGB32_Premultiplied) {
      out = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    painter.translate(spread, spread);
    // The glow, reaching a little past the card.
    const QRectF glow = QRectF(QPointF(), size).adjusted(6 - 2, 4 - 1, -6 + 2, -8 + 4);
    Blur::drawBlurred(painter, QRectF(QPointF(), size), 9, [&](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(Theme::glow(scheme));
      p.drawRoundedRect(glow, Theme::cardRadius, Theme::cardRadius);
    });
    return;
  }
  scaledUp(softPicture(size, scale, spots, opacity), out, size, scale);
}

void SpotsField::scaledUp(const QImage& soft, QImage& out, QSizeF size, qreal scale) {
  const QSize pixels = pixelsOf(size, scale);
  // Scaled by hand into a picture of the screen's own pixels: a painter's
  // scaling of it costs several times more.
  const int block = scale >= 1 && scale == std::floor(scale) ? int(scale) : 1;
  scaleUp(soft, out, pixels, block);
  out.setDevicePixelRatio(scale);
}

void SpotsField::paint(QPainter& painter, QSizeF size, const std::vector<DrawnSpot>& spots, ColorScheme scheme) {
  static QImage big;
  picture(big, size, painter.device()->devicePixelRatioF(), spots, scheme, painter.opacity());
  painter.save();
  painter.setOpacity(1);
  painter.drawImage(QPointF(-spread, -spread), big);
  painter.restore();
}

void SpotsField::paintEvent(QPaintEvent*) {
  // On the screen the layer over the cards composes the field between
  // what lies under it and the cards.
  if (layer && layer->composes(redirected(nullptr))) return;
  QPainter painter(this);
  paintNow(painter);
}

bool SpotsField::looksAsShown(double t) {
  if (shown.isNull() || glides.size() != painted.size()) return false;
  candidate = softPicture(fieldSize(), shownScale, drawnAt(t), shownOpacity);
  candidateAt = t;
  const QImage& next = candidate;
  if (next.size() != shown.size()) return false;
  for (int y = 0; y < next.height(); ++y) {
    const auto* a = reinterpret_cast<const quint32*>(next.constScanLine(y));
    const auto* b = reinterpret_cast<const quint32*>(shown.constScanLine(y));
    for (int x = 0; x < next.width(); ++x) {
      for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int((a[x] >> shift) & 0xFF) - int((b[x] >> shift) & 0xFF)) > unseenLevels) return false;
      }
    }
  }
  return true;
}

const QImage& SpotsField::frameAt(qreal scale, double opacity) {
  // The soft picture just looked at for this frame, if it is this one: the
  // frame shows the spots as they stood when looked at, a moment ago.
  const bool looked = !candidate.isNull() && shownScale == scale && shownOpacity == opacity;
  painted = drawnAt(looked ? candidateAt : timeline.now());
  const std::vector<DrawnSpot>& spots = painted;
  if (spots.empty()) {
    shown = QImage();
    picture(frameImage, fieldSize(), scale, spots, scheme, opacity);
    return frameImage;
  }
  shownScale = scale;
  shownOpacity = opacity;
  shown = looked ? std::move(candidate) : softPicture(fieldSize(), scale, spots, opacity);
  candidate = QImage();
  scaledUp(shown, frameImage, fieldSize(), scale);
  return frameImage;
}

void SpotsField::paintNow(QPainter& painter) {
  frameAt(painter.device()->devicePixelRatioF(), painter.opacity());
  painter.save();
  painter.setOpacity(1);
  painter.drawImage(QPointF(0, 0), frameImage);
  painter.restore();
}
