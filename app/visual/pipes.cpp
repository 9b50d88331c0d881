/*
 * Builds pipe networks from a seed by hashing grid cells, turns a pipe into a path with rounded
 * corners, and supplies the scatter and easing numbers the animations share. field() reads only
 * its arguments through hash() and mix(), so the same inputs rebuild the same network. PipeSeed
 * holds the background's seed: again() draws a new non-zero value from its source and emits
 * changed only when the value moved.
 */
#include "visual/pipes.hpp"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>

namespace Pipes {

std::uint32_t hash(std::initializer_list<std::uint32_t> words) {
  std::uint32_t h = 2166136261u;
  for (auto word : words) {
    h ^= word;
    h *= 16777619u;
  }
  return h;
}

std::uint32_t mix(std::uint32_t x) { return x ^ (x >> 15); }

std::vector<Pipe> field(double width, double height, double pitch, std::uint32_t seed) {
  // Written as !(x > 0) so that NaN sizes and pitches also give an empty network.
  if (!(width > 0) || !(height > 0) || !(pitch > 0)) return {};
  const double fc = std::floor(width / pitch), fr = std::floor(height / pitch);
  // Huge sizes give infinite counts, which isfinite rejects before the conversion to long.
  if (!(fc >= 4) || !(fr >= 4) || !std::isfinite(fc) || !std::isfinite(fr)) return {};
  const long columns = long(fc), rows = long(fr);
  // Example: width 150 at pitch 34 gives floor(4.41) = 4 columns and a margin of (150 − 136) / 2 =
  // 7 on each side, which centres the grid.
  const double marginX = (width - double(columns) * pitch) * 0.5;
  const double marginY = (height - double(rows) * pitch) * 0.5;

  // One flag per cell, row-major; a taken cell is not reused, so no two pipes share a cell.
  std::vector<bool> taken(std::size_t(columns * rows), false);
  auto inside = [&](long c, long r) { return c >= 0 && r >= 0 && c < columns && r < rows; };
  auto free = [&](long c, long r) { return inside(c, r) && !taken[std::size_t(r * columns + c)]; };
  auto take = [&](long c, long r) { taken[std::size_t(r * columns + c)] = true; };
  auto h = [seed](long c, long r, std::uint32_t salt) {
    return mix(hash({std::uint32_t(c), std::uint32_t(r), salt, seed}));
  };
  static constexpr std::array<std::array<int, 2>, 4> directions{{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};

  std::vector<Pipe> pipes;
  for (long r = 0; r < rows; ++r) {
    for (long c = 0; c < columns; ++c) {
      if (!free(c, r)) continue;
      // About one free cell in nine starts a pipe, chosen by that cell's hash; visiting cells row
      // by row fixes the pipes' order.
      if (h(c, r, 1) % 9 != 0) continue;
      long dx = directions[h(c, r, 2) & 3][0], dy = directions[h(c, r, 2) & 3][1];
      take(c, r);
      std::vector<std::array<long, 2>> points{{c, r}};
      // Each pipe tries 3 to 6 segments; k salts each turn (30, 31, …) and, as k − 20, each
      // segment's length.
      int segments = 3 + int(h(c, r, 3) & 3);
      std::uint32_t k = 30;
      long c0 = c, r0 = r;
      while (segments > 0) {
        long nc = c0 + dx, nr = r0 + dy;
        if (!free(nc, nr)) break;
        take(nc, nr);
        long ec = nc, er = nr;
        // A segment is one cell when the second cell is blocked; otherwise it runs to `length`
        // cells (2 to 5) or until blocked. Example: length 4 adds steps 3 and 4, four cells in
        // all.
        if (free(nc + dx, nr + dy)) {
          nc += dx;
          nr += dy;
          take(nc, nr);
          ec = nc;
          er = nr;
          const long length = 2 + long(h(c0, r0, k - 20) & 3);
          for (long step = 3; step <= length; ++step) {
            if (!free(ec + dx, er + dy)) break;
            ec += dx;
            er += dy;
            take(ec, er);
          }
        }
        points.push_back({ec, er});
        c0 = ec;
        r0 = er;
        // A quarter turn to one side or the other, picked by one hash bit of the segment's end
        // cell.
        if (h(c0, r0, k) & 1) {
          std::tie(dx, dy) = std::pair{dy, -dx};
        } else {
          std::tie(dx, dy) = std::pair{-dy, dx};
        }
        ++k;
        --segments;
      }
      // A pipe that could not leave its start is dropped, but its start cell stays taken.
      if (points.size() < 2) continue;
      Pipe pipe;
      pipe.reserve(points.size());
      for (auto [pc, pr] : points) {
        pipe.emplace_back(marginX + (double(pc) + 0.5) * pitch, marginY + (double(pr) + 0.5) * pitch);
      }
      pipes.push_back(std::move(pipe));
    }
  }
  return pipes;
}

QPainterPath rounded(const Pipe& pipe, double bend) {
  QPainterPath path;
  if (pipe.empty()) return path;
  path.moveTo(pipe.front());
  for (std::size_t i = 1; i < pipe.size(); ++i) {
    const QPointF corner = pipe[i];
    if (i + 1 == pipe.size()) {
      path.lineTo(corner);
      break;
    }
    const QPointF in = pipe[i - 1] - corner, out = pipe[i + 1] - corner;
    const double inLength = std::hypot(in.x(), in.y()), outLength = std::hypot(out.x(), out.y());
    // Example: legs 34 and 68 with bend 10 give radius min(17, 10) = 10; the curve starts 10
    // before the corner and ends 10 after it, with the corner as its control point.
    const double radius = std::min(std::min(inLength, outLength) / 2, bend);
    // A zero-length leg puts the curve's end on the corner itself rather than dividing by zero.
    const QPointF before = inLength > 0 ? corner + in * (radius / inLength) : corner;
    const QPointF after = outLength > 0 ? corner + out * (radius / outLength) : corner;
    path.lineTo(before);
    path.quadTo(corner, after);
  }
  return path;
}

}  // namespace Pipes

namespace Pulse {

double scatter(std::uint64_t index, std::uint64_t seed) {
  std::uint64_t x = (index + seed) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  // Keeping the top 53 bits makes the quotient exact in a double and strictly below 1.
  return double(x >> 11) / 9007199254740992.0;  // 2^53
}

double smoothstep(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3 - 2 * x);
}

// At x = 0.2 the inner value peaks at 1; at x = 0.6 it is 0.5, and smoothstep(0.5) = 0.5; past 1
// it clamps to 0.
double flare(double x) { return smoothstep(x < 0.2 ? x / 0.2 : 1 - (x - 0.2) / 0.8); }

}  // namespace Pulse

PipeSeed& PipeSeed::shared() {
  // Made on the first call and never deleted, so references to it stay valid for the whole run.
  static PipeSeed* instance = new PipeSeed();
  return *instance;
}

PipeSeed::PipeSeed(std::function<std::uint32_t()> draw) : draw(std::move(draw)) {
  // An empty source falls back to Qt's global generator.
  if (!this->draw) this->draw = [] { return QRandomGenerator::global()->generate(); };
  current = fresh();
}

// A source that only ever gives 0 keeps this loop from returning.
std::uint32_t PipeSeed::fresh() {
  // Rejecting 0 keeps the draw uniform over the remaining values.
  for (;;) {
    if (auto value = draw(); value != 0) return value;
  }
}

void PipeSeed::drawWith(std::function<std::uint32_t()> next) {
  draw = std::move(next);
  // The new source's first non-zero value becomes the seed at once, and changed fires if it
  // differs.
  again();
}

void PipeSeed::again() {
  const auto old = current;
  current = fresh();
  // A source that repeats one value therefore signals nothing after the first seed.
  if (current != old) emit changed(old, current);
}
