/*
 * Turns the daemon's tunnel list into the menu-bar mark and builds the mark's menu. seen() reduces
 * the daemon's answer to a lit level and slot number per tunnel. Mark::refresh compares that with
 * what was last drawn and returns whether to redraw and whether to start or stop the breathing
 * timer. picture() turns a Drawn, plus harness mode, greyscale and the breath time, into tiles to
 * paint. versionFacts, tone, menu and menuAt build the version line and the entries, and place the
 * menu against the tray icon.
 */
#include "shell/menubar/status_item_look.hpp"
#include "visual/symbol_names.hpp"

#include <algorithm>
#include <utility>

namespace StatusLook {

using Blocks::Lit;

// Its slot list is empty, while seen() gives one number per tunnel, so the first refresh after the
// daemon answers always differs from it and draws.
Drawn first(bool dark) { return {std::vector<Lit>(7, Lit::off), {}, dark}; }

Colours colours(bool harness, bool dark) {
  const Blocks::RGB behind = dark ? Blocks::barDark : Blocks::barLight;
  if (harness) return {Blocks::harness, behind};
  return {dark ? Blocks::white : Blocks::black, behind};
}

bool coloured(bool greyscale, bool harness, const std::vector<Lit>& lit) {
  if (greyscale) return false;
  return harness || std::ranges::find(lit, Lit::up) != lit.end();
}

Picture picture(const Drawn& drawn, bool harness, bool greyscale, std::optional<double> blink) {
  const Colours c = colours(harness, drawn.dark);
  std::optional<std::vector<Blocks::RGB>> tints;
  // Tints are computed only for a coloured mark; leaving them empty is what makes the picture
  // monochrome below.
  if (coloured(greyscale, harness, drawn.lit)) {
    tints = Blocks::tints(drawn.slotNumbers, drawn.lit, drawn.dark, c.ground);
  }
  Picture out;
  out.monochrome = !tints;
  // The radius follows the tile size for this count: up to nine tunnels use a 3-grid tile of
  // 18/3.52 ≈ 5.11, which is then scaled by Blocks::rounding.
  out.radius = Blocks::side(side, (long long)drawn.lit.size()) * Blocks::rounding;
  // Images here grow downwards, so the first row is the top one as it is.
  out.tiles = Blocks::tiles(QRectF(0, 0, side, side), drawn.lit, tints, c.ground, c.behind, blink, true);
  // Without tints Blocks::tiles gives black tiles, so a dark bar needs them repainted white;
  // alphas are left as they are.
  if (out.monochrome) {
    const Blocks::RGB ink = drawn.dark ? Blocks::white : Blocks::black;
    for (auto& tile : out.tiles) tile.colour = ink;
  }
  return out;
}

Seen seen(const std::optional<Proto::State>& state, const std::vector<Proto::TunnelState>& tunnels) {
  Seen out;
  // Before the daemon answers, the tunnel list is ignored and the result is an empty Seen with
  // anyUp false.
  if (!state) return out;
  out.lit.reserve(tunnels.size());
  out.slotNumbers.reserve(tunnels.size());
  for (const auto& tunnel : tunnels) {
    const Lit lit = Blocks::lit(tunnel);
    out.lit.push_back(lit);
    out.slotNumbers.push_back(std::int64_t(tunnel.slot));
    if (lit == Lit::up) out.anyUp = true;
  }
  return out;
}

Mark::Steps Mark::refresh(std::optional<Seen> seen, bool showing, bool stillness, bool dark) {
  Steps steps;
  // With no new sight, anyUp_ keeps the last answer, so breathing then follows showing and
  // stillness alone.
  if (seen) anyUp_ = seen->anyUp;
  const bool wanted = showing && anyUp_ && !stillness;
  if (wanted && !breathing_) {
    breathing_ = true;
    steps.startBreathing = true;
  } else if (!wanted && breathing_) {
    breathing_ = false;
    blinkAt_ = 0;
    steps.stopBreathing = true;
    steps.draw = true;  // the still image
  }
  if (!seen) {
    // The tunnels are unchanged, so only a change of bar darkness needs a repaint; draw may
    // already be set by a stop.
    if (dark != drawn_.dark) {
      drawn_.dark = dark;
      steps.draw = true;
    }
    return steps;
  }
  // Made from a list of every tunnel: moved, not copied.
  Drawn now{std::move(seen->lit), std::move(seen->slotNumbers), dark};
  // Drawn compares lit levels, slot numbers and darkness, so a change in any one of them redraws.
  if (now != drawn_) {
    drawn_ = std::move(now);
    steps.draw = true;
  }
  return steps;
}

bool Mark::frameTick() {
  if (!breathing_) return false;
  // Advances by a fixed frame, not elapsed time; 45 ticks give the floating-point sum of 45
  // additions of 1/30.
  blinkAt_ += frame;
  return true;
}

std::optional<double> Mark::blink() const {
  if (!breathing_) return std::nullopt;
  return blinkAt_;
}

namespace {

std::optional<std::string> fetchPart(const Fetch& fetch) {
  using Kind = Fetch::Kind;
  switch (fetch.kind) {
    case Kind::downloading: return fetch.attempt <= 1 ? "downloading…" : "downloading again…";
    case Kind::opened: return "image opened";
    case Kind::failed: return "download failed: " + fetch.why;
    case Kind::verifying: return "verifying…";
    case Kind::preparing: return "checking the new app…";
    case Kind::ready: return "ready to install";
    case Kind::idle: break;
  }
  return std::nullopt;
}

}  // namespace

VersionFacts versionFacts(const VersionIn& in) {
  const std::string version = in.version.empty() ? "?" : in.version;
  std::optional<std::string> stale;
  // The daemon is stale only when both versions are known, the shipped one is non-empty and they
  // differ. For example, shipped 1.2 and reported 1.1 add "daemon 1.1 still running".
  if (in.daemonVersion && in.wanted && !in.wanted->empty() && *in.daemonVersion != *in.wanted) {
    stale = in.daemonVersion;
  }

  std::vector<std::string> parts;
  if (in.newer) parts.push_back(*in.newer + " is available");
  if (stale) parts.push_back("daemon " + *stale + " still running");
  if (auto part = fetchPart(in.fetch)) parts.push_back(*part);

  VersionFacts facts;
  facts.title = "Version " + version;
  // The first part follows an em dash and later ones a semicolon: "Version 1.2 — 2.0 is available;
  // daemon 1.0 still running".
  for (std::size_t i = 0; i < parts.size(); ++i) facts.title += (i == 0 ? " — " : "; ") + parts[i];

  // The mark goes first to a newer version, then to a stale daemon, then to a read manifest; with
  // none of these there is no mark. Only the newer case can be downloadable, and only when the
  // fetch model allows a start.
  if (in.newer) {
    facts.mark = Symbols::icloudAndArrowDown;
    facts.downloadable = in.fetch.canStart();
  } else if (stale) {
    facts.mark = Symbols::warning;
  } else if (in.manifestKnown) {
    facts.mark = Symbols::checkmarkCircle;
  }
  return facts;
}

Tone tone(const std::optional<std::string>& mark) {
  if (!mark) return Tone::label;
  if (*mark == Symbols::checkmarkCircle) return Tone::go;
  if (*mark == Symbols::icloudAndArrowDown) return Tone::accent;
  if (*mark == Symbols::warning) return Tone::warn;
  return Tone::label;
}

std::vector<Entry> menu(const VersionFacts& facts) {
  using K = Entry::Kind;
  return {
      {K::checkForUpdates, checkForUpdates, ""},
      {K::settings, settings, ","},
      {K::separator, "", ""},
      {K::quit, quit, "q"},
      {K::separator, "", ""},
      {K::version, facts.title, ""},
  };
}

QPoint menuAt(const QRect& icon, QPoint pointer, QSize menu, const QRect& screen) {
  // An empty rect, a zero-size point included, means the tray gave no place, so the pointer is
  // used.
  if (icon.isEmpty()) return pointer;
  const int below = icon.y() + icon.height();
  const bool fitsBelow = below + menu.height() <= screen.y() + screen.height();
  const bool fitsAbove = icon.y() - menu.height() >= screen.y();
  // The menu goes above only when below overflows and above fits. With a screen height of 800, a
  // menu of 150 and an icon at y 627 of height 24: 651 + 150 = 801 overflows and 627 − 150 = 477
  // fits, so the result is (x, 477).
  if (!fitsBelow && fitsAbove) return QPoint(icon.x(), icon.y() - menu.height());
  return QPoint(icon.x(), below);
}

}  // namespace StatusLook
