/*
 * Draws a background field of rounded pipes, and a sparkling strip of them. PipeGround builds
 * pipes from a size and seed, strokes them in inks blended between the light and dark schemes, and
 * can add blurred halos in dark colours beneath them. Fade follows the seed and scheme, and
 * paint() cross-fades a leaving seed's flattened layer into the current one while the halos ease
 * in or out. PipeSparkle gives each pipe strokes from a looping glow, or, once landed, a flare
 * that passes from that glow to the pipe's colour and fades; draw() blurs their bloom grouped by
 * radius, then strokes them sharp on top.
 */
#include "visual/pipe_views.hpp"

#include "visual/blur.hpp"

#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <map>

namespace PipeGround {

std::vector<Pipes::Pipe> field(QSizeF size, std::uint32_t seed) {
  return Pipes::field(size.width(), size.height(), pitch, seed);
}

namespace {

QPen pipePen(QColor colour, double opacity, double width) {
  // Scales the colour's own alpha by `opacity`, clamped to 0..1: an ink alpha of 0.5 at opacity
  // 0.6 strokes at 0.3.
  colour.setAlphaF(float(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
  QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  pen.setMiterLimit(10);
  return pen;
}

// One layer, flattened to an image at the painter's device scale.
QImage flattened(const QPainter& painter, QSizeF size, std::uint32_t seed, double darkness, double haloOpacity) {
  // A painter with no device draws at scale 1; at ratio 2 a 300x200 size makes a 600x400 image
  // that draws back at 300x200.
  const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  // A new QImage's pixels are not set, so the fill keeps the gaps between pipes see-through.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  paintLayer(p, size, seed, darkness, haloOpacity);
  return image;
}

}  // namespace

QColor ink(std::size_t index, double darkness) {
  auto at = [index](ColorScheme s) {
    QColor c = Theme::tunnelColour(s, index);
    c.setAlphaF(float(Theme::pipeInk(s)));
    return c;
  };
  // Outside 0..1 one scheme's ink is taken as is; in between, the light and dark inks are mixed by
  // `darkness`.
  if (darkness <= 0) return at(ColorScheme::light);
  if (darkness >= 1) return at(ColorScheme::dark);
  return mixColour(at(ColorScheme::light), at(ColorScheme::dark), darkness);
}

void paintLayer(QPainter& painter, QSizeF size, std::uint32_t seed, double darkness, double haloOpacity) {
  const auto pipes = field(size, seed);
  std::vector<QPainterPath> paths;
  paths.reserve(pipes.size());
  // Each path is rounded once, then reused by every halo pass and by the sharp strokes.
  for (const auto& pipe : pipes) paths.push_back(Pipes::rounded(pipe, Theme::pipeBend));
  const QRectF bounds(QPointF(0, 0), size);

  if (haloOpacity > 0) {
    const auto darkColours = Theme::tunnelColours(ColorScheme::dark);
    painter.save();
    painter.setOpacity(painter.opacity() * haloOpacity);
    // Each halo is its own blurred pass with its own radius, width and alpha; pipe i takes dark
    // colour i modulo the palette, so with 5 colours pipe 7 takes colour 2.
    for (const auto& halo : Theme::pipeHalos(ColorScheme::dark)) {
      Blur::drawBlurred(painter, bounds, halo.blur, [&](QPainter& p) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
          p.strokePath(paths[i], pipePen(darkColours[i % darkColours.size()], halo.alpha, halo.width));
        }
      });
    }
    painter.restore();
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    painter.strokePath(paths[i], pipePen(ink(i, darkness), 1, Theme::pipeWeight));
  }
}

Fade::Fade(std::uint32_t seed, ColorScheme scheme)
    : current(seed), halos(scheme == ColorScheme::dark ? 1 : 0), scheme(scheme) {}

void Fade::seedChanged(std::uint32_t seed, double now) {
  if (seed == current) return;
  // A seed arriving mid-fade drops the seed that was leaving, and the fade restarts from 0.
  old = current;
  current = seed;
  overTween.jump(0);
  overTween.set(1, now, Motion::Curve::easeInOut(Theme::fade));
}

void Fade::schemeChanged(ColorScheme next, double now) {
  if (next == scheme) return;
  scheme = next;
  if (next == ColorScheme::dark) {
    // Going dark, the halos wait out the seed fade's length and ease in over what is left of
    // schemeEase; going light, they ease out in 0.2 s.
    halos.set(1, now, Motion::Curve::easeOut(schemeEase - Theme::fade).delayed(Theme::fade));
  } else {
    halos.set(0, now, Motion::Curve::easeIn(0.2));
  }
}

void Fade::settle(double now) {
  // Once the fade is over the leaving seed goes, so paint() draws a single layer.
  if (old && !overTween.running(now)) {
    old.reset();
    overTween.jump(1);
  }
}

bool Fade::running(double now) const { return overTween.running(now) || halos.running(now); }

void paint(QPainter& painter, QSizeF size, const Fade& fade, double darkness, double now) {
  // With no leaving seed the current layer is drawn whole; mid-fade at over 0.3 the leaving layer
  // draws at 0.7 with the current one at 0.3 on top.
  const double over = fade.leaving() ? fade.over(now) : 1.0;
  const double halo = fade.haloOpacity(now);
  auto layer = [&](std::uint32_t seed, double opacity) {
    if (opacity <= 0) return;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    // Flattened first, a layer takes its opacity as a whole, so pipes that cross within it do not
    // add their alpha.
    painter.drawImage(QPointF(0, 0), flattened(painter, size, seed, darkness, halo));
    painter.restore();
  };
  if (auto leaving = fade.leaving()) layer(*leaving, 1 - over);
  layer(fade.seed(), over);
}

}  // namespace PipeGround

double PipeSparkle::phase(double date) {
  double m = std::fmod(date, cycle);
  // Negative dates wrap too: with a cycle of 4, date -1 gives 0.75.
  if (m < 0) m += cycle;
  return m / cycle;
}

std::vector<PipeSparkle::Stroke> PipeSparkle::strokes(std::size_t index, double date, ColorScheme scheme,
                                                      bool stillness) const {
  const QColor muted = Theme::muted(scheme);
  const double peak = 0.22 + 0.33 * Pulse::scatter(index, 9332550);
  const double offset = Pulse::scatter(index, 9332547);
  auto glow = [&](double p) {
    const double x = p + offset;
    // The glow sits at 0.05 where the flare is 0 and reaches the pipe's own peak where it is 1;
    // the offset puts each pipe out of step.
    return 0.05 + Pulse::flare(x - std::floor(x)) * (peak - 0.05);
  };
  std::vector<Stroke> out;
  if (!landed) {
    const double opacity = stillness ? 0.34 : glow(phase(date));
    if (opacity > 0) out.push_back({muted, opacity, 1});
    return out;
  }
  // Landed: for `handover` seconds the level eases from the glow frozen at the landing phase up to
  // top, then falls to 0 over 1.34 s; the colour comes in over 0.55 s as the muted stroke goes.
  const double age = date - *landed;
  if (age >= flare) return out;
  const double g = glow(phase(*landed));
  const double top = 1 - 0.18 * Pulse::scatter(index, 9332553);
  const double level = age < handover ? g + (top - g) * Pulse::smoothstep(age / handover)
                                      : top * Pulse::smoothstep(1 - std::min((age - handover) / 1.34, 1.0));
  const double colourIn = Pulse::smoothstep(std::min(age / 0.55, 1.0));
  // Bloom widens the blur with the level: 1 at level 0, 1.9 at level 1.
  const double bloom = 1 + (1.9 - 1) * level;
  if (colourIn < 1) {
    const double m = g * (1 - colourIn);
    if (m > 0) out.push_back({muted, m, bloom});
  }
  const double c = level * colourIn;
  if (c > 0) out.push_back({Theme::tunnelColour(scheme, index), c, bloom});
  return out;
}

bool PipeSparkle::animating(double date, bool stillness) const {
  if (!landed) return !stillness;
  return date - *landed < flare;
}

void PipeSparkle::draw(QPainter& painter, QSizeF size, double date, ColorScheme scheme, bool stillness) const {
  // The negated test also turns away a NaN width.
  if (!(size.width() > 0)) return;
  if (landed && date - *landed >= flare) return;
  const auto pipes = Pipes::field(size.width(), reach, pitch, seed);
  struct Drawn {
    QPainterPath path;
    Stroke stroke;
  };
  std::vector<Drawn> drawn;
  for (std::size_t i = 0; i < pipes.size(); ++i) {
    const auto path = Pipes::rounded(pipes[i], bend);
    for (const auto& stroke : strokes(i, date, scheme, stillness)) drawn.push_back({path, stroke});
  }
  if (drawn.empty()) return;
  auto pen = [](QColor colour, double opacity, double width) {
    colour.setAlphaF(float(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    QPen p(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setMiterLimit(10);
    return p;
  };
  // Blur is linear and the pipes never share a cell, so the bloom layers of
  // pipes with (nearly) the same radius are blurred together.
  std::map<long, std::vector<const Drawn*>> byRadius;
  // Keys are quarter-pixels: bloom 1.5 at weight 2 gives 4.8, key round(19.2) = 19, a blur of
  // 4.75.
  for (const auto& d : drawn) byRadius[std::lround(d.stroke.bloom * weight * 1.6 * 4)].push_back(&d);
  const QRectF bounds(0, 0, size.width(), reach);
  for (const auto& [quarter, group] : byRadius) {
    Blur::drawBlurred(painter, bounds, double(quarter) / 4, [&](QPainter& p) {
      for (const auto* d : group) {
        // Bloom strokes are 2.2 times weight times bloom wide, with opacity raised by bloom and
        // capped at 1.
        p.strokePath(d->path, pen(d->stroke.colour, std::min(d->stroke.bloom * d->stroke.opacity * 0.85, 1.0),
                                  d->stroke.bloom * weight * 2.2));
      }
    });
  }
  // The sharp strokes go last, at plain weight, over every blurred group.
  for (const auto& d : drawn) painter.strokePath(d.path, pen(d.stroke.colour, std::min(d.stroke.opacity, 1.0), weight));
}
