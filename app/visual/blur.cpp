#include "visual/blur.hpp"

#include <QPaintDevice>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

namespace Blur {

namespace {

// One running-sum box pass of width 2·r+1 along rows (or columns when
// `vertical`), on premultiplied pixels, edges treated as transparent.
void boxPass(QImage& image, int r, bool vertical) {
  if (r <= 0) return;
  const int w = image.width(), h = image.height();
  const int lines = vertical ? w : h, length = vertical ? h : w;
  const int stride = int(image.bytesPerLine() / 4);
  auto* bits = reinterpret_cast<quint32*>(image.bits());
  std::vector<quint32> line(static_cast<std::size_t>(length));
  const int window = 2 * r + 1;
  // (sum + window ÷ 2) ÷ window as a multiply and a shift: sums stay below
  // 2^24 here, where this reciprocal gives exactly the quotient, and a
  // division per channel and pixel was most of the blur's time.
  const std::uint64_t reciprocal = ((std::uint64_t{1} << 48) + std::uint64_t(window) - 1) / std::uint64_t(window);
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> quint32& {
      return vertical ? bits[i * stride + l] : bits[l * stride + i];
    };
    for (int i = 0; i < length; ++i) line[std::size_t(i)] = at(i);
    long sum[4] = {0, 0, 0, 0};
    auto add = [&](int i, int sign) {
      if (i < 0 || i >= length) return;
      const quint32 p = line[std::size_t(i)];
      sum[0] += sign * long((p >> 24) & 0xFF);
      sum[1] += sign * long((p >> 16) & 0xFF);
      sum[2] += sign * long((p >> 8) & 0xFF);
      sum[3] += sign * long(p & 0xFF);
    };
    for (int i = -r; i <= r; ++i) add(i, 1);
    for (int i = 0; i < length; ++i) {
      auto channel = [&](int k) {
        return quint32((std::uint64_t(sum[k] + window / 2) * reciprocal) >> 48) & 0xFF;
      };
      at(i) = (channel(0) << 24) | (channel(1) << 16) | (channel(2) << 8) | channel(3);
      add(i - r, -1);
      add(i + r + 1, 1);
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
  QImage source = layer;
  blur(layer, radius);
  const qsizetype bytes = 2 * layer.sizeInBytes();
  if (bytes > keptBytes) return layer;
  kept.push_front({std::move(source), radius, layer});
  qsizetype total = 0;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    total += 2 * it->result.sizeInBytes();
    if (total > keptBytes) {
      kept.erase(it, kept.end());
      break;
    }
  }
  return layer;
}

}  // namespace

namespace {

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

}  // namespace

void blur(QImage& image, double radius) {
  if (!(radius > 0) || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  for (const int r : boxRadii(radius)) {
    boxPass(image, r, false);
    boxPass(image, r, true);
  }
}

int reach(double radius) {
  if (!(radius > 0)) return 0;
  const auto radii = boxRadii(radius);
  return radii[0] + radii[1] + radii[2];
}

void forgetKept() { keptLayers().clear(); }

void drawBlurred(QPainter& painter, const QRectF& bounds, double radius,
                 const std::function<void(QPainter&)>& draw) {
  if (!(radius > 0)) {
    draw(painter);
    return;
  }
  const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const Layer layer = blurredLayer(bounds, radius, scale, draw);
  if (!layer.image.isNull()) painter.drawImage(layer.at, layer.image);
}

Layer blurredLayer(const QRectF& bounds, double radius, qreal scale, const std::function<void(QPainter&)>& draw) {
  const double pad = std::ceil(radius * 3);
  const QRectF area = bounds.adjusted(-pad, -pad, pad, pad);
  const QSize pixels((area.size() * scale).toSize() + QSize(1, 1));
  if (pixels.isEmpty()) return {};
  QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.translate(-area.topLeft());
    draw(p);
  }
  layer = blurredOnce(std::move(layer), radius * scale);
  layer.setDevicePixelRatio(scale);
  return {std::move(layer), area.topLeft()};
}

}  // namespace Blur
