#include "shadow_checks.hpp"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace Screens {

namespace {

// The mean of the three channels of every pixel of a picture, read along
// its rows or, turned, along its columns, so one walk finds lines of both.
class Shades {
 public:
  explicit Shades(const QImage& picture) : image(picture), wide(picture.width()), high(picture.height()) {
    values.resize(std::size_t(wide) * std::size_t(high));
    for (int y = 0; y < high; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
      for (int x = 0; x < wide; ++x)
        values[std::size_t(y) * std::size_t(wide) + std::size_t(x)] = (qRed(row[x]) + qGreen(row[x]) + qBlue(row[x])) /
                                                                      3;
    }
  }
  void turn(bool columns) { turned = columns; }
  // Along a line, and across the lines.
  int length() const { return turned ? high : wide; }
  int depth() const { return turned ? wide : high; }
  int at(int along, int across) const {
    const int x = turned ? across : along;
    const int y = turned ? along : across;
    return values[std::size_t(y) * std::size_t(wide) + std::size_t(x)];
  }
  // Where a point along and across lies in the picture.
  QPoint point(int along, int across) const { return turned ? QPoint(across, along) : QPoint(along, across); }
  QRgb pixel(int along, int across) const {
    const QPoint at = point(along, across);
    return reinterpret_cast<const QRgb*>(image.constScanLine(at.y()))[at.x()];
  }

 private:
  const QImage& image;
  int wide;
  int high;
  bool turned = false;
  std::vector<int> values;
};

// The measures of a shadow's cut, in levels of 255 and in device pixels at
// a scale of 1.
namespace Cut {
// A shade steps by this much or more from one line to the next...
constexpr int jump = 8;
// ...and by no more than this: a bigger step is the edge of a surface.
constexpr int most = 80;
// Beside the step the shade moves this little from pixel to pixel.
constexpr int calm = 2;
// A shadow's shade moves smoothly, by no more than this from one pixel to
// the next: a surface's edge line beside its shadow is no shadow.
constexpr int smooth = 5;
// The shadow's side grows lighter towards the line by at least this much
// over `reach` pixels: it was still fading where it stops. A level is what
// rounding alone moves a flat band (a pipe's) by.
constexpr double fading = 2.0;
constexpr int reach = 3;
// A shadow darkens what lies under it alike in every channel: the dark
// side's colour is the light side's scaled, each channel within this.
constexpr double hue = 6;
// Runs shorter than this are a glyph or a corner, not a line.
constexpr int run = 12;
// At the picture's own edge: how much lighter the edge is than `reach` *
// `edgeReach` pixels in, and the run along it.
constexpr double edgeFading = 3.0;
constexpr int edgeReach = 2;
constexpr int edgeRun = 24;
}  // namespace Cut

// The mean shade of each of `lines` over [from, end) along them.
std::array<double, 3> means(const Shades& shades, int from, int end, std::array<int, 3> lines) {
  std::array<double, 3> sums{};
  for (int i = from; i < end; ++i)
    for (std::size_t k = 0; k < lines.size(); ++k) sums[k] += shades.at(i, lines[k]);
  for (double& sum : sums) sum /= end - from;
  return sums;
}

// Whether line `dark` is line `light` darkened, over [from, end) along
// them: each channel's mean the light side's scaled alike, as a shadow's
// black does and a coloured surface (a tinted button, a glow) does not.
bool darkened(const Shades& shades, int from, int end, int dark, int light) {
  double d[3] = {}, l[3] = {};
  for (int i = from; i < end; ++i) {
    const QRgb a = shades.pixel(i, dark);
    const QRgb b = shades.pixel(i, light);
    d[0] += qRed(a), d[1] += qGreen(a), d[2] += qBlue(a);
    l[0] += qRed(b), l[1] += qGreen(b), l[2] += qBlue(b);
  }
  const double scale = (d[0] + d[1] + d[2]) / std::max(1.0, l[0] + l[1] + l[2]);
  for (int k = 0; k < 3; ++k)
    if (std::abs(d[k] - l[k] * scale) / (end - from) > Cut::hue) return false;
  return true;
}

struct Run {
  int line;  // across: the line after which the step lies (or the edge)
  int from;  // along
  int to;
  bool darkFirst;
  double dark;
  double light;
};

// Steps between line `c` and `c + 1` of `shades` that are a shadow's cut.
void stepsAt(const Shades& shades, int c, int scale, std::vector<Run>& found) {
  const int reach = Cut::reach * scale;
  const int minimum = Cut::run * scale;
  int start = -1;
  bool darkFirst = false;
  const auto close = [&](int end) {
    if (start < 0) return;
    const int length = end - start;
    const int from = start;
    start = -1;
    if (length < minimum) return;
    // The dark side's rows, from the line outward, averaged over the run.
    const int d0 = darkFirst ? c : c + 1;
    const int dk = darkFirst ? c - reach : c + 1 + reach;
    const int l0 = darkFirst ? c + 1 : c;
    if (dk < 0 || dk >= shades.depth()) return;
    const auto [near, far, light] = means(shades, from, end, {d0, dk, l0});
    if (near - far < Cut::fading || light - near > Cut::most || !darkened(shades, from, end, d0, l0)) return;
    found.push_back({c, from, end - 1, darkFirst, near, light});
  };
  for (int i = 1; i < shades.length(); ++i) {
    const int a = shades.at(i, c);
    const int b = shades.at(i, c + 1);
    const int step = b - a;
    bool cut = std::abs(step) >= Cut::jump;
    const bool first = step > 0;
    if (cut) {
      // The light side is flat ground beyond the line, and the line runs
      // calm along itself: no glyph, no pipe crossing.
      const int l0 = first ? c + 1 : c;
      const int out = first ? 1 : -1;
      const int l2 = l0 + 2 * out;
      cut = l2 >= 0 && l2 < shades.depth() && std::abs(shades.at(i, l0 + out) - shades.at(i, l0)) <= Cut::calm &&
            std::abs(shades.at(i, l2) - shades.at(i, l0 + out)) <= Cut::calm &&
            std::abs(shades.at(i - 1, c) - a) <= Cut::calm && std::abs(shades.at(i - 1, c + 1) - b) <= Cut::calm;
      // The dark side darkens smoothly away from the line, towards what
      // casts it.
      const int d0 = first ? c : c + 1;
      const int in = first ? -1 : 1;
      const int reach = Cut::reach * scale;
      for (int j = 0; cut && j < reach; ++j) {
        const int here = d0 + j * in;
        const int next = here + in;
        if (next < 0 || next >= shades.depth()) {
          cut = false;
          break;
        }
        const int lighter = shades.at(i, here) - shades.at(i, next);
        cut = lighter >= -1 && lighter <= Cut::smooth;
      }
    }
    if (cut && start >= 0 && first != darkFirst) close(i);
    if (cut && start < 0) {
      start = i;
      darkFirst = first;
    } else if (!cut) {
      close(i);
    }
  }
  close(shades.length());
}

// The picture's edge at line `edge` (0 or the last) where a shadow is still
// fading as the edge cuts it: darker inward, and calm along the edge.
void fadingAtEdge(const Shades& shades, int edge, int scale, std::vector<Run>& found) {
  const int inward = edge == 0 ? 1 : -1;
  const int one = edge + inward * Cut::reach * scale;
  const int two = edge + inward * Cut::reach * scale * Cut::edgeReach;
  if (two < 0 || two >= shades.depth()) return;
  const int minimum = Cut::edgeRun * scale;
  int start = -1;
  const auto close = [&](int end) {
    if (start < 0) return;
    const int from = std::exchange(start, -1);
    const int length = end - from;
    if (length < minimum) return;
    const auto [at, in, deep] = means(shades, from, end, {edge, one, two});
    if (at - deep >= Cut::edgeFading && in > deep && at > in) found.push_back({edge, from, end - 1, false, deep, at});
  };
  for (int i = 1; i < shades.length(); ++i) {
    const int at = shades.at(i, edge);
    const bool fadingHere = at > shades.at(i, one) && shades.at(i, one) >= shades.at(i, two) &&
                            std::abs(at - shades.at(i - 1, edge)) <= Cut::calm;
    if (fadingHere && start < 0) start = i;
    if (!fadingHere) close(i);
  }
  close(shades.length());
}

}  // namespace

QStringList checkShadows(const QImage& picture, const QString& name, const std::vector<QRect>& frames,
                         const QImage& backdrop, const std::vector<QRect>& blurred, const QImage& unveiled,
                         const std::vector<QRect>& veiled) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const int scale = std::max(1, int(std::lround(picture.devicePixelRatio())));
  Shades shades(image);
  const QImage ground = backdrop.size() == image.size() ? backdrop.convertToFormat(QImage::Format_RGB32) : QImage();
  std::optional<Shades> bare;
  if (!ground.isNull()) bare.emplace(ground);
  const QImage clearImage = unveiled.size() == image.size() ? unveiled.convertToFormat(QImage::Format_RGB32) : QImage();
  std::optional<Shades> clear;
  if (!clearImage.isNull()) clear.emplace(clearImage);
  // Whether a run lies under a fold's fade and the picture without the
  // fade shows no cut shadow along it: the fade, clear at the fold line
  // and whole at the view's edge, lays a gradient over a flat control
  // that ends inside it (a switch under the fold), and the control's own
  // edge then ends that gradient as a cut would. A shadow cut under the
  // fade is cut without it too.
  const auto fadesAlone = [&](const Run& run) {
    if (!clear) return false;
    const QRect span = QRect(shades.point(run.from, run.line), shades.point(run.to, run.line + 1)).normalized();
    const bool under = std::any_of(veiled.begin(), veiled.end(), [&](const QRect& band) {
      return QRect(band.topLeft() * scale, band.size() * scale).contains(span);
    });
    if (!under) return false;
    std::vector<Run> without;
    stepsAt(*clear, run.line, scale, without);
    return std::none_of(without.begin(), without.end(), [&](const Run& other) {
      return other.darkFirst == run.darkFirst && other.from <= run.to && other.to >= run.from;
    });
  };
  // Whether the backdrop alone steps the same way across the run's line:
  // the step is its own (a pipe's edge), there before any frame.
  const auto backdrops = [&](const Run& run) {
    if (!bare) return false;
    double step = 0;
    for (int i = run.from; i <= run.to; ++i) step += bare->at(i, run.line + 1) - bare->at(i, run.line);
    step /= run.to - run.from + 1;
    return (run.darkFirst ? step : -step) >= Cut::jump / 2.0;
  };
  QStringList found;
  for (const bool columns : {false, true}) {
    shades.turn(columns);
    if (bare) bare->turn(columns);
    if (clear) clear->turn(columns);
    // The edges of the frames across this walk's lines, in device pixels:
    // the line after which each lies, its reach along, and whether the
    // frame's inside comes first.
    struct Edge {
      int line;
      int from;
      int to;
      bool insideFirst;
    };
    std::vector<Edge> edges;
    for (const QRect& frame : frames) {
      const QRect device(frame.topLeft() * scale, frame.size() * scale);
      const int near = columns ? device.left() : device.top();
      const int far = columns ? device.right() : device.bottom();
      const int from = columns ? device.top() : device.left();
      const int to = columns ? device.bottom() : device.right();
      edges.push_back({near - 1, from, to, false});
      edges.push_back({far, from, to, true});
    }
    // Where a run lies, and its shades, for a finding.
    const auto along = [&](const Run& run) {
      const QPoint from = shades.point(run.from, run.line);
      const QPoint to = shades.point(run.to, run.line);
      return QStringLiteral("%1 -> %2 along %3,%4-%5,%6 (device pixels)")
          .arg(int(std::lround(run.dark)))
          .arg(int(std::lround(run.light)))
          .arg(from.x())
          .arg(from.y())
          .arg(to.x())
          .arg(to.y());
    };
    std::vector<Run> runs;
    for (int c = 0; c + 1 < shades.depth(); ++c) stepsAt(shades, c, scale, runs);
    for (const Run& run : runs) {
      const bool drawnInside = std::any_of(edges.begin(), edges.end(), [&](const Edge& edge) {
        return edge.line == run.line && edge.insideFirst == run.darkFirst && run.from >= edge.from - 1 &&
               run.to <= edge.to + 1;
      });
      if (!drawnInside || backdrops(run) || fadesAlone(run)) continue;
      found << QStringLiteral("%1 has a shadow cut by a straight line between %2 %3 and %4: the shade jumps %5")
                   .arg(name, columns ? QStringLiteral("columns") : QStringLiteral("rows"))
                   .arg(run.line)
                   .arg(run.line + 1)
                   .arg(along(run));
    }
    runs.clear();
    for (const int edge : {0, shades.depth() - 1}) fadingAtEdge(shades, edge, scale, runs);
    for (const Run& run : runs) {
      const QRect span = QRect(shades.point(run.from, run.line), shades.point(run.to, run.line));
      const bool inBlur = std::any_of(blurred.begin(), blurred.end(), [&](const QRect& area) {
        return QRect(area.topLeft() * scale, area.size() * scale).contains(span);
      });
      if (inBlur) continue;
      found << QStringLiteral("%1 has a shadow cut by its own edge: the shade still fades %2").arg(name, along(run));
    }
  }
  return found;
}

QStringList checkCast(const QImage& picture, const QString& name, const QRect& plate, const QImage& backdrop) {
  if (backdrop.size() != picture.size()) return {};
  const int scale = std::max(1, int(std::lround(picture.devicePixelRatio())));
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const QImage bare = backdrop.convertToFormat(QImage::Format_RGB32);
  // Thin strips a few points off the plate's sides and bottom, away from
  // its corners: the shadow is deepest there and nothing else of the plate
  // draws there.
  const int third = plate.height() / 3;
  const std::array<QRect, 3> strips = {
      QRect(plate.left() - 10, plate.top() + third, 6, third), QRect(plate.right() + 5, plate.top() + third, 6, third),
      QRect(plate.left() + plate.width() / 4, plate.bottom() + 4, plate.width() / 2, 8)};
  const QRect whole(QPoint(0, 0), picture.size() / scale);
  std::optional<double> deepest;
  for (const QRect& strip : strips) {
    if (strip.isEmpty() || !whole.contains(strip)) continue;
    const QRect device(strip.topLeft() * scale, strip.size() * scale);
    double darker = 0;
    for (int y = device.top(); y <= device.bottom(); ++y)
      for (int x = device.left(); x <= device.right(); ++x)
        darker += qGray(bare.pixel(x, y)) - qGray(image.pixel(x, y));
    darker /= double(device.width()) * device.height();
    deepest = std::max(deepest.value_or(darker), darker);
  }
  // A cast shadow darkens the ground there by tens of levels in light and
  // by ten or so in dark; noise and rounding by none.
  constexpr double least = 3;
  if (!deepest || *deepest >= least) return {};
  return {QStringLiteral("%1 has a plate at %2,%3 %4x%5 that casts no shadow: beside and below it the ground is "
                         "%6 levels darker than the ground alone")
              .arg(name)
              .arg(plate.x())
              .arg(plate.y())
              .arg(plate.width())
              .arg(plate.height())
              .arg(*deepest, 0, 'f', 1)};
}

}  // namespace Screens
