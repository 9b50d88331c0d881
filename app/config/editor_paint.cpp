#include "config/editor_paint.hpp"

#include <algorithm>
#include <cstdint>

namespace {

// `ink` as it shows on the first of `grounds`, made to read on each of
// them: they are all dark or all light in one scheme, so each step moves
// the ink the same way, away from every one of them.
QColor readableOnEach(const QColor& ink, const std::vector<QColor>& grounds) {
  QColor shown = readableOn(ink, grounds.front());
  for (int pass = 0; pass < 4; ++pass) {
    bool reads = true;
    for (const QColor& ground : grounds) {
      if (contrastRatio(shown, ground) >= 4.5) continue;
      shown = readableOn(shown, ground);
      reads = false;
    }
    if (reads) break;
  }
  return shown;
}

}  // namespace

EditorPalette EditorPalette::of(ColorScheme scheme, const QColor& tint, const std::vector<QColor>& grounds) {
  const std::vector<QColor> under = grounds.empty()
                                        ? std::vector<QColor>{laidOver(Theme::card(scheme), Theme::ground(scheme))}
                                        : grounds;
  const auto read = [&](const QColor& ink) { return readableOnEach(ink, under); };
  // Comments sit a step below the muted values, as a tertiary label does,
  // as far as they still read.
  QColor tertiary = Theme::ink(scheme);
  tertiary.setAlphaF(0.36f);
  QColor note = read(Theme::warn(scheme));
  note.setAlphaF(0.85f);
  std::vector<QColor> tunnels;
  for (const QColor& each : Theme::tunnelColours(scheme)) tunnels.push_back(read(each));
  const QColor selection = Theme::accent(scheme);
  return {read(tint),
          read(Theme::warn(scheme)),
          read(Theme::ink(scheme)),
          read(Theme::muted(scheme)),
          read(tertiary),
          std::move(tunnels),
          read(note),
          selection,
          readableOn(Theme::accentInk(scheme), selection)};
}

InkStyle EditorPalette::style(const Syntax::Ink& ink) const {
  using Kind = Syntax::Ink::Kind;
  switch (ink.kind) {
    case Kind::section: {
      if (ink.slot == 0 || tunnels.empty()) return {tint, true, false};
      return {tunnels[std::size_t(ink.slot) % tunnels.size()], true, false};
    }
    case Kind::comment: return {tertiary, false, false};
    case Kind::key: return {label, false, false};
    case Kind::value: return {secondary, false, false};
    default: return {warning, false, ink.struck()};
  }
}

std::vector<PaintRun> paintRuns(int textLength, const std::vector<Syntax::Span>& spans, const EditorPalette& palette) {
  if (textLength <= 0) return {};
  // One byte of colour (an index into `colours`) and one of flags per unit,
  // so many overlapping spans cost one pass over their units each.
  std::vector<QColor> colours{palette.label};
  std::vector<std::uint8_t> colour(std::size_t(textLength), 0);
  std::vector<std::uint8_t> flags(std::size_t(textLength), 0);
  constexpr std::uint8_t heading = 1, struck = 2;
  for (const Syntax::Span& span : spans) {
    if (span.range.length <= 0 || span.range.location < 0 || span.range.end() > textLength) continue;
    const InkStyle style = palette.style(span.ink);
    auto found = std::find(colours.begin(), colours.end(), style.foreground);
    if (found == colours.end()) found = colours.insert(colours.end(), style.foreground);
    const auto index = std::uint8_t(found - colours.begin());
    const std::uint8_t add = std::uint8_t((style.heading ? heading : 0) | (style.struck ? struck : 0));
    for (int u = span.range.location; u < span.range.end(); ++u) {
      colour[std::size_t(u)] = index;
      flags[std::size_t(u)] |= add;
    }
  }
  std::vector<PaintRun> runs;
  int start = 0;
  for (int u = 1; u <= textLength; ++u) {
    const auto s = std::size_t(start);
    if (u < textLength && colour[std::size_t(u)] == colour[s] && flags[std::size_t(u)] == flags[s]) continue;
    runs.push_back({{start, u - start}, {colours[colour[s]], (flags[s] & heading) != 0, (flags[s] & struck) != 0}});
    start = u;
  }
  return runs;
}

bool opensGap(int length, const std::vector<Syntax::Span>& spans) {
  return std::any_of(spans.begin(), spans.end(), [length](const Syntax::Span& span) {
    return span.ink.marked() && span.range.length > 0 && span.range.location >= 0 && span.range.end() <= length;
  });
}
