#pragma once
// A change of colour scheme that cross-fades instead of snapping: every
// colour a view resolves through Themed moves from its old-scheme value to
// its new-scheme value with an ease-in-out over Theme::fade seconds.

#include "visual/animation.hpp"
#include "visual/theme.hpp"

#include <QColor>

class Themed {
 public:
  static constexpr double duration = Theme::fade;

  explicit Themed(ColorScheme scheme) : to(scheme), fromDark(weight(scheme)) {}

  // The scheme changes at `now`; a change during a fade starts from the
  // colours on screen at that moment.
  void set(ColorScheme scheme, double now);
  ColorScheme scheme() const { return to; }

  // A token (a function of the scheme) resolved at `now`.
  template <class Token>
  QColor colour(Token token, double now) const {
    const double dark = darkness(now);
    if (dark <= 0) return token(ColorScheme::light);
    if (dark >= 1) return token(ColorScheme::dark);
    return mixColour(token(ColorScheme::light), token(ColorScheme::dark), dark);
  }

  // How far the colours on screen stand toward the dark variants, 0 to 1.
  // Colours mix linearly, so any on-screen colour is a blend of its two
  // variants by this one weight.
  double darkness(double now) const;
  bool running(double now) const { return now - start < duration; }

 private:
  static double weight(ColorScheme s) { return s == ColorScheme::dark ? 1 : 0; }
  ColorScheme to;
  double fromDark;
  double start = -1e300;
};
