/*
 * Turns tunnel states into the painted tiles of the block mark. lit picks each tunnel's state,
 * gridSide and rects lay out a square grid of at least 3×3, tints picks colours for up tiles, and
 * tiles joins these, giving the spare squares scattered low alphas. breath and flare move any
 * tile's alpha over time from fixed seeds, so a frame depends only on its inputs and the seconds
 * shown. Nothing is kept between calls.
 */
#include "shell/menubar/blocks.hpp"

#include "visual/pipes.hpp"
#include "visual/theme.hpp"

#include <algorithm>
#include <cmath>

namespace Blocks {

double alpha(Lit lit) {
  switch (lit) {
    case Lit::up: return 1.0;
    case Lit::associated: return 0.68;
    case Lit::off: return 0.46;
  }
  // Reached only for a value outside the enumerators; it falls back to the dimmest resting alpha.
  return 0.46;
}

RGB RGB::of(const QColor& colour) {
  // An invalid colour has no channels to convert, so it maps to black.
  if (!colour.isValid()) return black;
  // The 16-bit channels in double, so 8-bit tokens come out as n / 255 exactly.
  const QRgba64 rgb = colour.toRgb().rgba64();
  return {rgb.red() / 65535.0, rgb.green() / 65535.0, rgb.blue() / 65535.0};
}

// Linear blend: t = 0 gives this colour and t = 1 gives other; t is not clamped, so values outside
// [0, 1] extrapolate.
RGB RGB::toward(const RGB& other, double t) const {
  return {red + t * (other.red - red), green + t * (other.green - green), blue + t * (other.blue - blue)};
}

QColor RGB::color() const {
  const auto channel = [](double v) {
    // Values above 1 clamp to 1, and the rest round to 16 bits: 0.5 gives lround(32767.5) = 32768.
    if (!(v > 0)) return quint16(0);  // NaN too
    return quint16(std::lround(std::min(v, 1.0) * 65535.0));
  };
  return QColor(QRgba64::fromRgba64(channel(red), channel(green), channel(blue), 65535));
}

Lit lit(const Proto::TunnelState& tunnel) {
  using Proto::Reason;
  // actuallyUp wins over every reason. Excepted and awaiting-config tunnels show as associated,
  // and term-ended or default-route-held ones as off, whatever they want; for the other reasons
  // the desired state decides.
  if (tunnel.actuallyUp) return Lit::up;
  switch (tunnel.reason) {
    case Reason::excepted:
    case Reason::awaitingConfig: return Lit::associated;
    case Reason::termEnded:
    case Reason::defaultRouteHeld: return Lit::off;
    case Reason::auto_:
    case Reason::byHand:
    case Reason::override:
    case Reason::stoodDown: break;
  }
  return tunnel.desiredUp ? Lit::associated : Lit::off;
}

int gridSide(long long count) {
  if (count <= 0) return least;
  // 10 tunnels give √10 ≈ 3.16, rounded up to a 4×4 grid; 5 gives 3 by the floor of least.
  return std::max(least, int(std::ceil(std::sqrt(double(count)))));
}

double side(double length, long long count) {
  const int n = gridSide(count);
  // n tiles plus n − 1 gaps of gap × side fill length: a 3×3 grid in length 18 gives 18 / 3.52 ≈
  // 5.11.
  return length / ((n - 1) * gap + n);
}

std::vector<QRectF> rects(const QRectF& in, long long count, bool topDown) {
  if (count <= 0) return {};
  const int n = gridSide(count);
  // The side comes from the shorter edge so the grid stays square; a zero, negative or NaN
  // rectangle fails the next check and gives no squares.
  const double s = std::min(in.width(), in.height()) / ((n - 1) * gap + n);
  if (!(s > 0)) return {};
  // extent is the grid's full width and height, used to centre it on both axes, so the slack of a
  // wide rectangle is split left and right.
  const double extent = s * n + s * gap * (n - 1);
  const double originX = in.x() + (in.width() - extent) * 0.5;
  const double originY = in.y() + (in.height() - extent) * 0.5;
  const double step = s * (1 + gap);
  std::vector<QRectF> out;
  out.reserve(std::size_t(n) * std::size_t(n));
  // Every cell of the n×n grid is made, spares included; with topDown false the row index is
  // mirrored, so for n = 3 the rows run 2, 1, 0.
  for (int i = 0; i < n * n; ++i) {
    const int column = i % n;
    const int row = topDown ? i / n : n - 1 - i / n;
    out.emplace_back(originX + step * column, originY + step * row, s, s);
  }
  return out;
}

std::vector<RGB> tints(const std::vector<std::int64_t>& slotNumbers, const std::vector<Lit>& states, bool dark,
                       const RGB& ground) {
  std::vector<RGB> palette;
  for (const QColor& colour : Theme::tunnelColours(dark ? ColorScheme::dark : ColorScheme::light)) {
    palette.push_back(RGB::of(colour));
  }
  std::vector<RGB> out;
  out.reserve(states.size());
  for (std::size_t i = 0; i < states.size(); ++i) {
    // Non-up tiles, and every tile when the scheme's palette is empty, take ground.
    if (states[i] != Lit::up || palette.empty()) {
      out.push_back(ground);
      continue;
    }
    std::uint64_t k = i;
    if (i < slotNumbers.size()) {
      // The magnitude in unsigned arithmetic, so the most negative slot has one too.
      const std::int64_t slot = slotNumbers[i];
      k = slot < 0 ? 0 - std::uint64_t(slot) : std::uint64_t(slot);
    }
    // Slot −5 in a palette of 4 gives 5 % 4 = 1; without a slot, position 5 would pick the same
    // entry.
    out.push_back(palette[k % palette.size()]);
  }
  return out;
}

std::vector<Tile> tiles(const QRectF& in, const std::vector<Lit>& states, const std::optional<std::vector<RGB>>& tints,
                        const RGB& ground, const RGB& behind, std::optional<double> blink, bool topDown) {
  // An empty state list gives no squares at all, so not even spare tiles are drawn.
  const std::vector<QRectF> squares = rects(in, (long long)states.size(), topDown);
  std::vector<Tile> out;
  out.reserve(squares.size());
  for (std::size_t i = 0; i < squares.size(); ++i) {
    const bool tunnel = i < states.size();
    // Spare tiles get an alpha in [0.2, 0.3) fixed by their index, so they differ across the grid
    // but stay put between frames.
    double a = tunnel ? alpha(states[i]) : groundLow + (groundHigh - groundLow) * scatter(i, spareSeed);
    if (blink) a = breath(a, i, *blink);
    if (tints) {
      // Only an up tunnel with a tint of its own uses it. Blending by alpha makes the tile opaque:
      // a = 1 gives the full colour, a = 0.46 stops short of half-way from behind.
      const bool own = tunnel && states[i] == Lit::up && i < tints->size();
      const RGB& base = own ? (*tints)[i] : ground;
      out.push_back({squares[i], behind.toward(base, a), 1});
    } else {
      out.push_back({squares[i], black, a});
    }
  }
  return out;
}

double breath(double rest, std::size_t index, double secs) {
  // Speed runs from 0.66 to 1.34 by the tile's speed scatter and phase starts at its phase
  // scatter, so tiles breathe out of step; at speed 1 a tile makes 2 / 3.6 ≈ 0.56 breaths a
  // second.
  const double speed = (1 - blinkDrift) + 2 * blinkDrift * scatter(index, speedSeed);
  const double phase = scatter(index, phaseSeed) + secs * (blinkTurns / blinkSecs) * speed;
  const double f = std::fmod(phase, 1.0);
  const double level = blinkDip + (1 - blinkDip) * flare(f);
  // The level runs from blinkDip to 1, so rest 0.46 dips to 0.138; the floor only lifts results
  // below min(rest, 0.05).
  return std::max(rest * level, std::min(rest, blinkFloor));
}

double smoothstep(double x) {
  // NaN is turned to 0 here before the shared curve sees it.
  if (std::isnan(x)) return 0;
  return Pulse::smoothstep(x);
}

// With rise 0.2, x = 0.1 maps to 0.5 on the way up and x = 0.6 to 1 − 0.4 / 0.8 = 0.5 on the way
// down, each then eased.
double flare(double x) { return smoothstep(x < rise ? x / rise : 1 - (x - rise) / (1 - rise)); }

double scatter(std::uint64_t index, std::uint64_t seed) { return Pulse::scatter(index, seed); }

}  // namespace Blocks
