#pragma once
// The two pipe views' drawing and timing: the window background
// (PipeGround) with its cross-fade between seeds and its dark-only halos,
// and the sparkle (PipeSparkle) behind plates and cards. Drawing goes to any
// QPainter so the widgets, the gallery and tests share it.

#include "visual/animation.hpp"
#include "visual/pipes.hpp"
#include "visual/theme.hpp"

#include <QImage>
#include <QPainter>
#include <QSizeF>

#include <cstdint>
#include <optional>

namespace PipeGround {

inline constexpr double pitch = 34;

// The network of the background for a view size and seed.
std::vector<Pipes::Pipe> field(QSizeF size, std::uint32_t seed);

// The ink of pipe `index`: its tunnel colour at the scheme's pipe-ink
// opacity, `darkness` of the way from the light scheme's to the dark
// scheme's (0 light, 1 dark), so a change of scheme cross-fades the ink.
QColor ink(std::size_t index, double darkness);

// One layer of the background for `seed`: halos (always in the dark
// scheme's colours, at `haloOpacity`) under the ink strokes at `darkness`.
void paintLayer(QPainter& painter, QSizeF size, std::uint32_t seed, double darkness, double haloOpacity);

// The background's animation state: the cross-fade from the old seed's
// network to the new one, and the halo canvas following the scheme.
class Fade {
 public:
  Fade(std::uint32_t seed, ColorScheme scheme);

  // A new seed: the old one fades out over Theme::fade with an ease-in-out;
  // a change during a fade starts it anew from the seed it replaces.
  void seedChanged(std::uint32_t seed, double now);
  // A new scheme: halos come in (ease-out 0.9 s after Theme::fade) for dark
  // and go (ease-in 0.2 s) for light.
  void schemeChanged(ColorScheme scheme, double now);
  // Seconds after a new scheme by which its halos have come in.
  static constexpr double schemeEase = Theme::fade + 0.9;
  // Forgets a finished fade; call before drawing.
  void settle(double now);

  std::uint32_t seed() const { return current; }
  std::optional<std::uint32_t> leaving() const { return old; }
  double over(double now) const { return overTween.value(now); }
  double haloOpacity(double now) const { return halos.value(now); }
  bool running(double now) const;

 private:
  std::uint32_t current;
  std::optional<std::uint32_t> old;
  Motion::Tween overTween{1};
  Motion::Tween halos;
  ColorScheme scheme;
};

// Both layers at the fade's state, each flattened before its opacity; the
// ink stands `darkness` of the way toward the dark scheme's.
void paint(QPainter& painter, QSizeF size, const Fade& fade, double darkness, double now);

}  // namespace PipeGround

// The sparkle: a fine network behind plates and cards with light pulsing
// along it while the content waits, one flash in the tunnel colours when it
// lands, then nothing.
struct PipeSparkle {
  static constexpr double plateReach = 1200;
  static constexpr double weight = Theme::pipeWeight * 14 / 34;
  static constexpr double bend = Theme::pipeBend * 14 / 34;
  static constexpr double pitch = 14;
  static constexpr double flare = 1.6;
  static constexpr double handover = 0.26;
  static constexpr double fading = 0.35;
  static constexpr double cycle = 3.4;

  std::uint32_t seed;
  // When the decorated content landed (seconds since 2001-01-01 UTC).
  std::optional<double> landed;
  double reach = 260;

  // One pipe's stroke: colour and opacity, and its bloom; opacity 0 means
  // not drawn.
  struct Stroke {
    QColor colour;
    double opacity;
    double bloom;
  };
  // The strokes of pipe `index` at `date` (muted first, then colour), as
  // drawn. Reduce Motion (`stillness`) holds the waiting pulse still.
  std::vector<Stroke> strokes(std::size_t index, double date, ColorScheme scheme, bool stillness) const;

  // Draws the sparkle over a canvas `size` wide at `date`.
  void draw(QPainter& painter, QSizeF size, double date, ColorScheme scheme, bool stillness) const;

  // True while a frame at `date` may differ from the next one: waiting and
  // moving, or landed less than `flare` ago.
  bool animating(double date, bool stillness) const;

  // Phase in [0, 1) of the shared 3.4 s cycle at `date`.
  static double phase(double date);
};
