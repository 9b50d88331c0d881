// One frame of the summary card's spots field, 560 x 160 points on a
// scale-2 screen: a handful of spots, and one per tunnel of 100.

#include <vector>

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "status/spots.hpp"
#include "status/spots_field.hpp"

namespace {

constexpr double fieldWidth = 560, fieldHeight = 160;

std::vector<DrawnSpot> spread(int count) {
  std::vector<double> radii;
  // Radii run from 294 × 0.3 = 88.2 at i = 0 up to 294 × 0.993 ≈ 291.9; the `i * 37 % 100` step
  // scatters them rather than growing with i.
  for (int i = 0; i < count; ++i) radii.push_back(fieldWidth * 1.05 * 0.5 * (0.3 + 0.7 * ((i * 37) % 100) / 100.0));
  Spots field;
  field.set(radii, fieldWidth, fieldHeight);
  // Forty steps of the field before reading positions, so the frame draws spots that have moved
  // from where `set` put them.
  for (int i = 0; i < 40; ++i) field.advance(fieldWidth, fieldHeight);
  std::vector<DrawnSpot> spots;
  for (int i = 0; i < count; ++i) {
    const QColor colour = QColor::fromHsvF(double(i % 7) / 7, 0.7, 0.9);
    spots.push_back({colour, 2 * field.radii()[i], field.positions()[i]});
  }
  return spots;
}

void SpotsFrame(benchmark::State& state) {
  const std::vector<DrawnSpot> spots = spread(int(state.range(0)));
  const double side = SpotsField::spread;
  // The image is the field plus a margin of `side` on every edge, doubled in pixels for the
  // scale-2 ratio set next.
  QImage screen(QSize(int(2 * (fieldWidth + 2 * side)), int(2 * (fieldHeight + 2 * side))),
                QImage::Format_ARGB32_Premultiplied);
  screen.setDevicePixelRatio(2);
  for (auto _ : state) {
    // Cleared each pass so every frame paints onto an empty image, not the last one.
    screen.fill(Qt::transparent);
    QPainter painter(&screen);
    // Shifts the field's origin inside the margin, leaving `side` points of room around it.
    painter.translate(side, side);
    SpotsField::paint(painter, QSizeF(fieldWidth, fieldHeight), spots, ColorScheme::light);
    painter.end();
    benchmark::DoNotOptimize(screen.constBits());
  }
}
// Process CPU time counts every thread the painter uses, not just this one.
BENCHMARK(SpotsFrame)->Arg(5)->Arg(100)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
