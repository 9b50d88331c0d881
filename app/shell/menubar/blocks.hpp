#pragma once
// The block mark: the tile-grid emblem of the menu-bar icon. One tile per
// tunnel in the daemon's order, padded with spare tiles to a square grid; a
// tile's brightness tells its tunnel's state, tunnels that carry traffic may
// take their tunnel colour, and every tile can breathe at its own phase and
// speed. Pure functions only: the same input always gives the same tiles,
// so the mark can be redrawn 30 times a second without state of its own.
// Nothing here draws; the status item paints the tiles.

#include <QColor>
#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "proto/status.hpp"

namespace Blocks {

// The state of one tile, brightest first.
enum class Lit { up, associated, off };

// The resting alpha of a state: 1.0, 0.68, 0.46.
double alpha(Lit lit);

// An opaque colour as sRGB channels from 0 to 1.
struct RGB {
  double red = 0;
  double green = 0;
  double blue = 0;

  // The colour's sRGB channels; a colour that cannot be given in sRGB
  // (an invalid one) is black.
  static RGB of(const QColor& colour);
  // Each channel moved from this colour toward `other` by `t`.
  RGB toward(const RGB& other, double t) const;
  // The colour for painting, alpha 1.
  QColor color() const;

  bool operator==(const RGB&) const = default;
};

inline constexpr RGB black{0, 0, 0};           // ground of a light bar
inline constexpr RGB white{1, 1, 1};           // ground of a dark bar
inline constexpr RGB barDark{0.2, 0.2, 0.21};  // the bar behind the mark, dark
inline constexpr RGB barLight{0.95, 0.95, 0.96};
inline constexpr RGB harness{1.0, 0.72, 0.0};  // amber ground in harness mode

// One tile to paint.
struct Tile {
  QRectF rect;
  RGB colour;
  double alpha = 1;
};

inline constexpr double gap = 0.26;       // between tiles, of a tile's side
inline constexpr double rounding = 0.24;  // corner radius, of a tile's side
inline constexpr int least = 3;           // the grid is never smaller than 3×3
inline constexpr double groundLow = 0.2;  // alphas of spare tiles: [low, high)
inline constexpr double groundHigh = 0.3;
inline constexpr double rise = 0.2;         // part of a breath spent brightening
inline constexpr double blinkDip = 0.3;     // lowest level of a breath, of the rest
inline constexpr double blinkFloor = 0.05;  // a breath never dips below this
inline constexpr double blinkTurns = 2;     // breaths per blinkSecs at speed 1
inline constexpr double blinkSecs = 3.6;
inline constexpr double blinkDrift = 0.34;  // speeds run over 1 ± blinkDrift

// Fixed seeds of the per-position values.
inline constexpr std::uint64_t spareSeed = 4332550;
inline constexpr std::uint64_t phaseSeed = 5332553;
inline constexpr std::uint64_t speedSeed = 6332557;

// The state a tunnel's tile shows.
Lit lit(const Proto::TunnelState& tunnel);

// The grid side for `count` tunnels: max(3, ⌈√count⌉); 3 for a count of 0
// or less.
int gridSide(long long count);

// The side of one tile when the grid for `count` tunnels fills `length`.
double side(double length, long long count);

// The tile squares of the grid for `count` tunnels in `in`, centred on the
// shorter side, row by row from the first row. With `topDown` false the
// rows are mirrored, so in a space whose y grows upwards the first row is
// still the top one. None for a count of 0 or less, or an empty rectangle.
std::vector<QRectF> rects(const QRectF& in, long long count, bool topDown);

// One colour per state: the tunnel colour (by the absolute value of the
// tunnel's slot, or by position where no slot is given) for an up tile,
// `ground` for the others.
std::vector<RGB> tints(const std::vector<std::int64_t>& slotNumbers, const std::vector<Lit>& states, bool dark,
                       const RGB& ground);

// Every tile to paint, spare tiles included. With `tints` the mark is
// coloured: each tile is `behind` blended toward its colour by its alpha and
// painted opaque. Without, each tile is black at its alpha. `blink`, when
// given, is the seconds of breathing shown so far.
std::vector<Tile> tiles(const QRectF& in, const std::vector<Lit>& states, const std::optional<std::vector<RGB>>& tints,
                        const RGB& ground, const RGB& behind, std::optional<double> blink, bool topDown);

// The alpha of tile `index` after `secs` seconds of breathing, from its
// resting alpha `rest`: never below min(rest, blinkFloor).
double breath(double rest, std::size_t index, double secs);

// The breathing curve: 0 → 1 over the first `rise` of [0, 1], back to 0 at
// 1, eased by smoothstep.
double flare(double x);
// x clamped to [0, 1] (NaN counts as 0), then x² (3 − 2x).
double smoothstep(double x);
// The shared repeatable scatter: a value in [0, 1) for an index and a seed.
double scatter(std::uint64_t index, std::uint64_t seed);

}  // namespace Blocks
