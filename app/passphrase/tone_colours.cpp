/*
 * Maps each Tone to the theme's colour for a scheme. EasedColour cross-fades between targets: set
 * restarts a 0-to-1 tween from the colour currently shown, and at mixes the two ends by the
 * tween's value.
 */
#include "passphrase/tone_colours.hpp"

QColor toneColour(Tone tone, ColorScheme scheme) {
  switch (tone) {
    case Tone::ink: return Theme::ink(scheme);
    case Tone::muted: return Theme::muted(scheme);
    case Tone::accent: return Theme::accent(scheme);
    case Tone::warn: return Theme::warn(scheme);
    case Tone::bad: return Theme::bad(scheme);
    case Tone::cardEdge: return Theme::cardEdge(scheme);
  }
  // Reached only for a value outside the enum's cases.
  return Theme::ink(scheme);
}

void EasedColour::set(const QColor& target, double now, double seconds, bool still) {
  if (known && target == to) return;
  if (!known || still) {
    from = to = target;
    progress.jump(1);
    known = true;
    return;
  }
  // Starting from the colour shown at now keeps a retarget in mid-ease from jumping.
  from = at(now);
  to = target;
  progress.jump(0);
  progress.set(1, now, Motion::Curve::easeOut(seconds));
}

QColor EasedColour::at(double now) const {
  // The ends exactly, not as mixed back from floating point.
  const double done = progress.value(now);
  if (done >= 1) return to;
  if (done <= 0) return from;
  return mixColour(from, to, done);
}
