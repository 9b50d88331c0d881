#pragma once
// The pipe motif: a repeatable network of right-angled polylines on a square
// grid, the shared seed of the window background, and the scattering and
// easing helpers shared by the sparkle and the block mark.

#include <QObject>
#include <QPainterPath>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <vector>

namespace Pipes {

using Pipe = std::vector<QPointF>;

// The network for a `width` × `height` area at grid `pitch`, from `seed`:
// polylines through cell centres, in the order their start cells were
// visited. The same arguments always give the same network; no two pipes
// share a cell; every pipe has at least two points. A size or pitch that is
// not greater than 0 (or NaN), or fewer than 4 columns or rows, gives none.
std::vector<Pipe> field(double width, double height, double pitch, std::uint32_t seed);

// The pipe as a path whose inner corners are rounded with quadratic curves:
// radius half the shorter adjoining leg, at most `bend`.
QPainterPath rounded(const Pipe& pipe, double bend);

// The generator's word hash: FNV-1a over whole 32-bit words, wrapping.
std::uint32_t hash(std::initializer_list<std::uint32_t> words);
// x XOR (x >> 15).
std::uint32_t mix(std::uint32_t x);

}  // namespace Pipes

namespace Pulse {

// A repeatable number in [0, 1) for an index (not negative) and a seed:
// SplitMix64 over (index + seed) × the golden-ratio constant.
double scatter(std::uint64_t index, std::uint64_t seed);
// x clamped to [0, 1], then x² (3 − 2x).
double smoothstep(double x);
// Rises 0 → 1 over the first fifth of [0, 1], falls back over the rest,
// smoothstepped.
double flare(double x);

}  // namespace Pulse

// The one seed of the window background; a new seed gives a new network.
class PipeSeed : public QObject {
  Q_OBJECT
 public:
  // The shared instance, made on first use with a fresh random seed.
  static PipeSeed& shared();

  // `draw` gives raw 32-bit values; a fresh seed is the first non-zero one.
  explicit PipeSeed(std::function<std::uint32_t()> draw = {});

  std::uint32_t seed() const { return current; }
  // Draws a new seed, uniform in 1…4294967295, and announces it when it
  // differs from the old one.
  void again();
  // Draws from `draw` from now on, and a first seed from it at once: a
  // run that must draw the same pipes every time (pictures to compare)
  // gives a generator of a fixed seed.
  void drawWith(std::function<std::uint32_t()> draw);

 signals:
  void changed(std::uint32_t from, std::uint32_t to);

 private:
  std::uint32_t fresh();
  std::function<std::uint32_t()> draw;
  std::uint32_t current;
};
