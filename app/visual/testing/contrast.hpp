#pragma once
// WCAG's contrast ratio, for tests that hold colours to what a reader needs.

#include <QColor>

#include <algorithm>
#include <cmath>

#include "visual/theme.hpp"

namespace looptest {

// The ratio of `fg` laid over the opaque `bg`: 1 (none) to 21.
inline double contrast(const QColor& fg, const QColor& bg) {
  const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  const auto luminance = [&](const QColor& c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const QColor over = mixColour(bg, QColor::fromRgbF(fg.redF(), fg.greenF(), fg.blueF()), fg.alphaF());
  const double a = luminance(over), b = luminance(bg);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace looptest
