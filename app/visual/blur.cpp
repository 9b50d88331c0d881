#include "visual/blur.hpp"

#include <QPaintDevice>

#include "visual/mapped_pixels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

namespace Blur {

namespace {

// The rounded average (sum + window ÷ 2) ÷ window of every sum a box of
// `window` premultiplied levels can reach: a look-up costs far less than a
// division per channel and pixel.
std::vector<quint8> averages(int window) {
  const auto w = std::size_t(window), half = w / 2;
  std::vector<quint8> level(255 * w + 1);
  // Each level over the run of sums that round to it, without a division.
  std::size_t sum = 0;
  for (std::size_t v = 0; sum < level.size(); ++v) {
    const std::size_t end = std::min(level.size(), (v + 1) * w - half);
    std::fill(level.begin() + std::ptrdiff_t(sum), level.begin() + std::ptrdiff_t(end), quint8(v));
    sum = end;
  }
  return level;
}

// A pixel's four channels added to (or taken from) running sums. Always
// inlined: under the sanitizers their checks make each cost more than the
// inliner allows, and a call per pixel and channel would then take most of
// the blur's time.
[[gnu::always_inline]] inline void add(quint32* sum, quint32 p) {
  sum[0] += p >> 24;
  sum[1] += (p >> 16) & 0xFF;
  sum[2] += (p >> 8) & 0xFF;
  sum[3] += p & 0xFF;
}
[[gnu::always_inline]] inline void take(quint32* sum, quint32 p) {
  sum[0] -= p >> 24;
  sum[1] -= (p >> 16) & 0xFF;
  sum[2] -= (p >> 8) & 0xFF;
  sum[3] -= p & 0xFF;
}
[[gnu::always_inline]] inline quint32 averaged(const quint32* sum, const quint8* level) {
  return quint32(level[sum[0]]) << 24 | quint32(level[sum[1]]) << 16 | quint32(level[sum[2]]) << 8 | level[sum[3]];
}

// One running-sum box pass of width 2·r+1 along rows, on premultiplied
// pixels, edges treated as transparent.
void acrossPass(QImage& image, int r, const quint8* level) {
  const int w = image.width();
  std::vector<quint32> line(static_cast<std::size_t>(w));
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
    std::copy(row, row + w, line.begin());
    quint32 sum[4] = {0, 0, 0, 0};
    for (int i = 0; i <= r && i < w; ++i) add(sum, line[std::size_t(i)]);
    for (int i = 0; i < w; ++i) {
      row[i] = averaged(sum, level);
      if (i >= r) take(sum, line[std::size_t(i - r)]);
      if (i + r + 1 < w) add(sum, line[std::size_t(i + r + 1)]);
    }
  }
}

// The same along columns, a row at a time with a running sum per column:
// walking down each column in turn missed the cache on every pixel. The
// last r + 1 rows as they were before the pass are kept to take out.
void downPass(QImage& image, int r, const quint8* level) {
  const int w = image.width(), h = image.height();
  const auto width = std::size_t(w);
  std::vector<quint32> sums(4 * width, 0);
  std::vector<quint32> before(std::size_t(r + 1) * width);
  const auto row = [&](int y) { return reinterpret_cast<quint32*>(image.scanLine(y)); };
  for (int y = 0; y <= r && y < h; ++y) {
    const quint32* from = row(y);
    for (std::size_t x = 0; x < width; ++x) add(&sums[4 * x], from[x]);
  }
  for (int y = 0; y < h; ++y) {
    quint32* to = row(y);
    quint32* kept = &before[std::size_t(y % (r + 1)) * width];
    std::copy(to, to + w, kept);
    for (std::size_t x = 0; x < width; ++x) to[x] = averaged(&sums[4 * x], level);
    if (y >= r) {
      const quint32* gone = &before[std::size_t((y - r) % (r + 1)) * width];
      for (std::size_t x = 0; x < width; ++x) take(&sums[4 * x], gone[x]);
    }
    if (y + r + 1 < h) {
      const quint32* coming = row(y + r + 1);
      for (std::size_t x = 0; x < width; ++x) add(&sums[4 * x], coming[x]);
    }
  }
}

// The last few layers blurred and what became of them. A shadow or a glow
// is mostly drawn again unchanged, once per frame of whatever moves over it;
// comparing its pixels costs a small part of blurring them again.
struct Blurred {
  QImage source;
  double radius;
  QImage result;
};
constexpr qsizetype keptBytes = qsizetype(24) << 20;

std::deque<Blurred>& keptLayers() {
  thread_local std::deque<Blurred> kept;
  return kept;
}

QImage blurredOnce(QImage layer, double radius) {
  std::deque<Blurred>& kept = keptLayers();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->radius == radius && it->source == layer) {
      std::rotate(kept.begin(), it, it + 1);
      return kept.front().result;
    }
  }
  // Kept for drawing again, the blur goes into pixels of its own that go
  // back to the system whole when it is let go.
  QImage result = MappedPixels::copy(layer);
  blur(result, radius);
  const qsizetype bytes = 2 * result.sizeInBytes();
  if (bytes > keptBytes) return result;
  kept.push_front({std::move(layer), radius, result});
  qsizetype total = 0;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    total += 2 * it->result.sizeInBytes();
    if (total > keptBytes) {
      kept.erase(it, kept.end());
      break;
    }
  }
  return result;
}

// Where each pixel along one side of a stretched layer is taken from: the
// source pixel `from` and the one after it, the latter weighed `weight`
// in 256ths. `from` is `beyond` for a pixel past the source's end.
struct Taken {
  int from;
  quint32 weight;
};
std::vector<Taken> stretchedSide(int length, int sourceLength, int cut, double grown) {
  std::vector<Taken> out(std::size_t(std::max(length, 0)));
  for (int i = 0; i < length; ++i) {
    double at = i <= cut ? i : i < cut + grown ? cut : i - grown;
    int from = int(std::floor(at));
    auto weight = quint32(std::lround((at - from) * 256));
    if (weight == 256) {
      ++from;
      weight = 0;
    }
    out[std::size_t(i)] = {std::min(from, sourceLength), weight};
  }
  return out;
}

// Two premultiplied pixels mixed, the second weighed `weight` in 256ths:
// two channels a lane, each lane's sum under 65,536.
inline quint32 mixed(quint32 a, quint32 b, quint32 weight) {
  if (weight == 0) return a;
  const quint32 keep = 256 - weight;
  const quint32 redBlue = (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + 0x00800080u) >> 8) & 0x00FF00FFu;
  const quint32 alphaGreen = (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight + 0x00800080u) &
                             0xFF00FF00u;
  return redBlue | alphaGreen;
}

}  // namespace

// Three box passes of these widths have the variance of a Gaussian with
// this standard deviation (the usual successive-box approximation); the
// passes' half widths, in order.
std::array<int, 3> boxRadii(double sigma) {
  const int passes = 3;
  const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = std::round((12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) /
                              (-4 * lower - 4));
  std::array<int, 3> radii{};
  for (int i = 0; i < passes; ++i) radii[std::size_t(i)] = ((i < m ? lower : upper) - 1) / 2;
  return radii;
}

void blur(QImage& image, double radius) {
  if (!(radius > 0) || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  for (const int r : boxRadii(radius)) {
    if (r <= 0) continue;
    const std::vector<quint8> level = averages(2 * r + 1);
    acrossPass(image, r, level.data());
    downPass(image, r, level.data());
  }
}

int reach(double radius) {
  if (!(radius > 0)) return 0;
  const auto radii = boxRadii(radius);
  return radii[0] + radii[1] + radii[2];
}

void forgetKept() { keptLayers().clear(); }

void drawBlurred(QPainter& painter, const QRectF& bounds, double radius, const std::function<void(QPainter&)>& draw) {
  if (!(radius > 0)) {
    draw(painter);
    return;
  }
  const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const Layer layer = blurredLayer(bounds, radius, scale, draw);
  if (!layer.image.isNull()) painter.drawImage(layer.at, layer.image);
}

namespace {

// The layer blurredLayer blurs, drawn and not yet blurred, and where it goes.
Layer drawnLayer(const QRectF& bounds, double radius, qreal scale, const std::function<void(QPainter&)>& draw) {
  const double pad = std::ceil(radius * 3);
  const QRectF area = bounds.adjusted(-pad, -pad, pad, pad);
  const QSize pixels((area.size() * scale).toSize() + QSize(1, 1));
  if (pixels.isEmpty()) return {};
  // Transparent as it comes.
  QImage layer = MappedPixels::image(pixels, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.translate(-area.topLeft());
    draw(p);
  }
  // Its ratio set before the blur is kept, so the picture handed out need
  // not be copied to take it.
  layer.setDevicePixelRatio(scale);
  return {std::move(layer), area.topLeft()};
}

}  // namespace

Layer blurredLayer(const QRectF& bounds, double radius, qreal scale, const std::function<void(QPainter&)>& draw) {
  Layer layer = drawnLayer(bounds, radius, scale, draw);
  if (layer.image.isNull()) return {};
  return {blurredOnce(std::move(layer.image), radius * scale), layer.at};
}

Layer blurredAnew(const QRectF& bounds, double radius, qreal scale, const std::function<void(QPainter&)>& draw) {
  Layer layer = drawnLayer(bounds, radius, scale, draw);
  blur(layer.image, radius * scale);
  return layer;
}

Layer stretchedLayer(const Layer& small, const QRectF& smallBounds, const QRectF& bounds, double radius, qreal scale,
                     QPointF middle) {
  if (small.image.isNull()) return {};
  // The geometry blurredLayer gives the layer over `bounds`.
  const double pad = std::ceil(radius * 3);
  const QRectF area = bounds.adjusted(-pad, -pad, pad, pad);
  const QSize pixels((area.size() * scale).toSize() + QSize(1, 1));
  if (pixels.isEmpty()) return {};
  QImage source = small.image.format() == QImage::Format_ARGB32_Premultiplied
                      ? small.image
                      : small.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int width = source.width(), height = source.height();
  const std::vector<Taken> across = stretchedSide(pixels.width(), width, int(std::floor((pad + middle.x()) * scale)),
                                                  (bounds.width() - smallBounds.width()) * scale);
  const std::vector<Taken> down = stretchedSide(pixels.height(), height, int(std::floor((pad + middle.y()) * scale)),
                                                (bounds.height() - smallBounds.height()) * scale);
  // Transparent as it comes.
  QImage out = MappedPixels::image(pixels, QImage::Format_ARGB32_Premultiplied);
  // A source row with one transparent pixel past its end, for what lies
  // beyond it.
  std::vector<quint32> line(std::size_t(width) + 2, 0);
  const auto row = [&](int y) { return reinterpret_cast<const quint32*>(source.constScanLine(y)); };
  std::optional<Taken> last;
  for (int y = 0; y < pixels.height(); ++y) {
    const Taken& taken = down[std::size_t(y)];
    auto* to = reinterpret_cast<quint32*>(out.scanLine(y));
    if (taken.from >= height) break;
    // Through the gap, every row is the one at the cut.
    if (last && last->from == taken.from && last->weight == taken.weight) {
      std::memcpy(to, out.constScanLine(y - 1), std::size_t(pixels.width()) * 4);
      continue;
    }
    last = taken;
    const quint32* first = row(taken.from);
    const quint32* next = taken.weight > 0 && taken.from + 1 < height ? row(taken.from + 1) : nullptr;
    for (int x = 0; x < width; ++x) {
      line[std::size_t(x)] = taken.weight == 0 ? first[x] : mixed(first[x], next ? next[x] : 0, taken.weight);
    }
    for (int x = 0; x < pixels.width(); ++x) {
      const Taken& at = across[std::size_t(x)];
      to[x] = mixed(line[std::size_t(at.from)], line[std::size_t(at.from) + 1], at.weight);
    }
  }
  out.setDevicePixelRatio(scale);
  return {std::move(out), area.topLeft()};
}

}  // namespace Blur
