#pragma once
// The theme's colour for each tone the passphrase models name, and a colour
// that eases from one tone to the next.

#include "passphrase/passphrase_tone.hpp"
#include "visual/animation.hpp"
#include "visual/theme.hpp"

#include <QColor>

QColor toneColour(Tone tone, ColorScheme scheme);

class EasedColour {
 public:
  explicit EasedColour(QColor start = {}) : from(start), to(start) {}
  // Eases from wherever it stands at `now` to `target` over `seconds`
  // (ease-out); a first colour, or no motion, is taken at once.
  void set(const QColor& target, double now, double seconds, bool still = false);
  QColor at(double now) const;
  bool running(double now) const { return progress.running(now); }
  const QColor& target() const { return to; }

 private:
  QColor from;
  QColor to;
  Motion::Tween progress{1};
  bool known = false;
};
