#include "visual/theme.hpp"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>
#include <array>

QColor Color(std::uint32_t hex) {
  return QColor::fromRgbF(float(((hex >> 16) & 0xFF) / 255.0), float(((hex >> 8) & 0xFF) / 255.0),
                          float((hex & 0xFF) / 255.0), 1.0f);
}

QColor Color(std::uint32_t hex, double opacity) {
  QColor c = Color(hex);
  c.setAlphaF(float(opacity));
  return c;
}

namespace {

// QFont keeps pixel sizes as whole numbers, so a fractional size (15.5)
// goes in as the point size that Qt draws at that many logical pixels on
// its 96-dpi logical grid.
double pointsForPixels(double pixels) { return pixels * 72.0 / 96.0; }

QColor pick(ColorScheme scheme, QColor light, QColor dark) { return scheme == ColorScheme::dark ? dark : light; }

QColor white(double opacity = 1) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
QColor black(double opacity = 1) { return QColor::fromRgbF(0, 0, 0, float(opacity)); }

QFont systemFont(double pixels, QFont::Weight weight) {
  QFont font = Theme::sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), pixels);
  font.setWeight(weight);
  return font;
}

}  // namespace

QFont Theme::sized(QFont font, double pixels) {
  font.setPointSizeF(pointsForPixels(pixels));
  return font;
}

QColor Theme::ground(ColorScheme s) { return pick(s, Color(0xE9EDF1), Color(0x0F141A)); }
QColor Theme::ink(ColorScheme s) { return pick(s, Color(0x11161B), Color(0xF2F5F8)); }
QColor Theme::muted(ColorScheme s) { return pick(s, Color(0x11161B, 0.60), Color(0xF2F5F8, 0.62)); }
QColor Theme::accent(ColorScheme s) { return pick(s, Color(0x006D92), Color(0x00C6AD)); }
QColor Theme::accentInk(ColorScheme s) { return pick(s, Color(0xFFFFFF), Color(0x0F141A)); }
QColor Theme::filter(ColorScheme s) { return pick(s, Color(0x8A86FF), Color(0x8179FF)); }
QColor Theme::warn(ColorScheme s) { return pick(s, Color(0xB45309), Color(0xFBBF24)); }
// Warn as a line of text: the light scheme's warn reads at 4.2:1 on the
// light glass, so words take it darker there; marks and washes keep warn.
QColor Theme::warnText(ColorScheme s) { return pick(s, Color(0x9A4507), Color(0xFBBF24)); }
QColor Theme::bad(ColorScheme s) { return pick(s, Color(0xB91C1C), Color(0xF87171)); }
QColor Theme::destructive(ColorScheme s) { return bad(s); }
QColor Theme::go(ColorScheme s) { return pick(s, Color(0x15803D), Color(0x4ADE80)); }
// White on the dark scheme's light green is 1.7:1; the ground reads there.
QColor Theme::goInk(ColorScheme s) { return pick(s, Color(0xFFFFFF), Color(0x0F141A)); }
QColor Theme::plate(ColorScheme s) { return pick(s, Color(0xFFFFFF, 0.78), Color(0x141A21, 0.78)); }
QColor Theme::plateSolid(ColorScheme s) { return pick(s, Color(0xFFFFFF), Color(0x141A21)); }
QColor Theme::plateEdge(ColorScheme s) { return pick(s, Color(0x11161B, 0.07), white(0.10)); }
QColor Theme::card(ColorScheme s) { return pick(s, Color(0xFFFFFF), white(0.05)); }
QColor Theme::cardEdge(ColorScheme s) { return pick(s, Color(0x11161B, 0.10), white(0.12)); }
QColor Theme::solidCard(ColorScheme s) { return pick(s, Color(0xF4F6F8), Color(0x1A2129)); }
// Over the alert's ground, 1.9:1 or more against the grounds and plates of
// the windows an alert stands over, where the ground alone is 1.2:1.
QColor Theme::alertEdge(ColorScheme s) { return pick(s, Color(0x11161B, 0.30), white(0.25)); }

QColor Theme::glowTint(ColorScheme s) {
  QColor c = accent(s);
  c.setAlphaF(s == ColorScheme::dark ? 0.08f : 0.05f);
  return c;
}

QColor Theme::glow(ColorScheme s) {
  QColor c = accent(s);
  c.setAlphaF(s == ColorScheme::dark ? 0.60f : 0.40f);
  return c;
}

Theme::Shadow Theme::markShadow(ColorScheme s) {
  if (s == ColorScheme::dark) return {black(0.42), 11, 7};
  return {Color(0x11161B, 0.24), 10, 6};
}

std::vector<QColor> Theme::tunnelColours(ColorScheme s) {
  static constexpr std::array<std::uint32_t, 7> light{0xB2001B, 0xD19000, 0x527600, 0x00C6AD,
                                                      0x006D92, 0x8A86FF, 0x950086};
  static constexpr std::array<std::uint32_t, 7> dark{0xBC001D, 0xC18500, 0x547A00, 0x00AA94,
                                                     0x007096, 0x8179FF, 0xA20093};
  const auto& table = s == ColorScheme::dark ? dark : light;
  std::vector<QColor> colours;
  colours.reserve(table.size());
  for (auto hex : table) colours.push_back(Color(hex));
  return colours;
}

QColor Theme::tunnelColour(ColorScheme s, std::size_t index) {
  auto colours = tunnelColours(s);
  return colours[index % colours.size()];
}

double Theme::pipeInk(ColorScheme s) { return s == ColorScheme::dark ? 0.9 : 0.18; }

std::vector<Theme::Halo> Theme::pipeHalos(ColorScheme s) {
  if (s != ColorScheme::dark) return {};
  return {{28.8, 0.22, 16}, {15.2, 0.5, 5}};
}

Theme::Gradient Theme::groundGradient(ColorScheme s) {
  if (s == ColorScheme::dark) return {Color(0x0F141A), Color(0x171E26)};
  return {Color(0xFFFFFF), Color(0xE9EDF1)};
}

#define BRAMBLECOT_FONT(name, size, weight)             \
  const QFont& Theme::name() {                          \
    static const QFont font = systemFont(size, weight); \
    return font;                                        \
  }

BRAMBLECOT_FONT(title, 24, QFont::Bold)
BRAMBLECOT_FONT(brand, 20, QFont::Bold)
BRAMBLECOT_FONT(tag, 15.5, QFont::Normal)
BRAMBLECOT_FONT(cardTitle, cardTitleSize, QFont::DemiBold)
BRAMBLECOT_FONT(cardNote, 13, QFont::Normal)
BRAMBLECOT_FONT(cta, 15, QFont::DemiBold)
BRAMBLECOT_FONT(meta, 12, QFont::Normal)
#undef BRAMBLECOT_FONT

const QFont& Theme::mono() {
  static const QFont font = [] {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Some platforms (the offscreen one among them) answer the fixed-font
    // query with a proportional face; ask fontconfig for a monospace one.
    if (!QFontInfo(f).fixedPitch()) {
      f = QFont(QStringLiteral("monospace"));
      f.setStyleHint(QFont::Monospace);
    }
    f.setFixedPitch(true);
    f = Theme::sized(f, 12);
    return f;
  }();
  return font;
}

QPalette Theme::palette(ColorScheme scheme, QPalette palette) {
  const QColor ink = Theme::ink(scheme);
  const QColor muted = Theme::muted(scheme);
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    palette.setColor(group, QPalette::Window, Theme::ground(scheme));
    palette.setColor(group, QPalette::WindowText, disabled ? muted : ink);
    palette.setColor(group, QPalette::Base, Theme::solidCard(scheme));
    palette.setColor(group, QPalette::AlternateBase, Theme::card(scheme));
    palette.setColor(group, QPalette::Text, disabled ? muted : ink);
    palette.setColor(group, QPalette::Button, Theme::plateSolid(scheme));
    palette.setColor(group, QPalette::ButtonText, disabled ? muted : ink);
    palette.setColor(group, QPalette::Highlight, Theme::accent(scheme));
    palette.setColor(group, QPalette::HighlightedText, Theme::accentInk(scheme));
    palette.setColor(group, QPalette::PlaceholderText, muted);
    palette.setColor(group, QPalette::ToolTipBase, Theme::solidCard(scheme));
    palette.setColor(group, QPalette::ToolTipText, ink);
  }
  return palette;
}

QColor mixColour(const QColor& a, const QColor& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  // Premultiplied, so a fade toward a faint colour does not drag its hue
  // across the opaque one.
  const double aa = a.alphaF(), ba = b.alphaF();
  const double alpha = aa + (ba - aa) * t;
  if (alpha <= 0) return QColor::fromRgbF(0, 0, 0, 0);
  auto channel = [&](double x, double y) {
    return float(std::clamp((x * aa + (y * ba - x * aa) * t) / alpha, 0.0, 1.0));
  };
  return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()), channel(a.blueF(), b.blueF()),
                          float(alpha));
}

QColor laidOver(const QColor& over, const QColor& under) {
  const QColor opaque = QColor::fromRgbF(over.redF(), over.greenF(), over.blueF());
  return mixColour(QColor::fromRgbF(under.redF(), under.greenF(), under.blueF()), opaque, over.alphaF());
}

namespace {

// Relative luminance, sRGB (IEC 61966-2-1) as WCAG 2 takes it.
double luminance(const QColor& colour) {
  const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

}  // namespace

double contrastRatio(const QColor& ink, const QColor& ground) {
  const double a = luminance(laidOver(ink, ground)), b = luminance(ground);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor& ink, const QColor& ground, double least) {
  // As drawn, in 8 bits a channel: the contrast is that of what shows.
  const auto inEightBits = [](const QColor& colour) { return QColor(colour.rgb()); };
  const QColor start = inEightBits(laidOver(ink, ground));
  if (contrastRatio(start, ground) >= least) return start;
  const bool darker = contrastRatio(Qt::black, ground) >= contrastRatio(Qt::white, ground);
  const double hue = std::max(start.hslHueF(), 0.0f);
  const double saturation = start.hslSaturationF();
  const auto ofLightness = [&](double lightness) {
    return inEightBits(QColor::fromHslF(float(hue), float(saturation), float(lightness)));
  };
  // The lightness nearest the colour's own that reads: between it, which
  // does not, and the far end, which reads best.
  double fails = start.lightnessF();
  double reads = darker ? 0.0 : 1.0;
  for (int step = 0; step < 24; ++step) {
    const double middle = (fails + reads) / 2;
    (contrastRatio(ofLightness(middle), ground) >= least ? reads : fails) = middle;
  }
  return ofLightness(reads);
}
