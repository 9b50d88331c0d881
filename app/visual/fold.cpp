#include "visual/fold.hpp"

#include <algorithm>
#include <cmath>

namespace Fold {

namespace {

// Whether `item` holds off the view's edge `side`.
bool holds(const Span& item, Edges side) {
  return item.holds == Edges::both || side == Edges::both || item.holds == side;
}

// The items that hold off the edge `side`, as runs of overlapping spans,
// top to bottom; empty ones left out. Spans that only touch stay apart: an
// edge between them cuts neither.
std::vector<Span> merged(const std::vector<Span>& items, Edges side) {
  std::vector<Span> sorted;
  for (const Span& item : items)
    if (item.bottom > item.top && holds(item, side)) sorted.push_back(item);
  std::sort(sorted.begin(), sorted.end(), [](const Span& a, const Span& b) { return a.top < b.top; });
  std::vector<Span> runs;
  for (const Span& item : sorted) {
    if (!runs.empty() && item.top < runs.back().bottom) runs.back().bottom = std::max(runs.back().bottom, item.bottom);
    else runs.push_back(item);
  }
  return runs;
}

}  // namespace

std::vector<Span> forView(std::vector<Span> items, double view) {
  std::erase_if(items, [view](const Span& item) { return item.whole && item.bottom - item.top > view; });
  return items;
}

bool cuts(const std::vector<Span>& items, double edge, Edges side) {
  return std::any_of(items.begin(), items.end(), [edge, side](const Span& item) {
    return holds(item, side) && item.top < edge && edge < item.bottom;
  });
}

double fall(const std::vector<Span>& items, double top, double most) {
  const double edge = top + most;
  if (!cuts(items, edge, Edges::bottom)) return most;
  // The edge stops in the middle of the space clear of everything, a card's
  // end included: the space between two cards, not the card's padding.
  const std::vector<Span> runs = merged(items, Edges::both);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!(runs[i].top < edge && edge < runs[i].bottom)) continue;
    // Stopping short shows nothing when no item above ends in the view.
    if (i == 0 || runs[i - 1].bottom <= top) return most;
    return (runs[i - 1].bottom + runs[i].top) / 2 - top;
  }
  return most;
}

double clearTop(const std::vector<Span>& items, double at, double lowest, double highest) {
  highest = std::max(lowest, highest);
  for (const Span& run : merged(items, Edges::top)) {
    if (!(run.top < at && at < run.bottom)) continue;
    return std::clamp(run.top >= lowest ? run.top : run.bottom, lowest, highest);
  }
  return std::clamp(at, lowest, highest);
}

double scrollTo(const std::vector<Span>& items, Span want, double current, double view, double lowest, double highest) {
  highest = std::max(lowest, highest);
  // Of a part taller than the view, what matters is its beginning.
  const bool whole = want.whole && want.bottom - want.top <= view;
  want.bottom = std::min(want.bottom, want.top + view);
  const auto within = [&](double offset) { return std::clamp(offset, lowest, highest); };
  double plain = current;
  if (want.top < current) plain = want.top;
  else if (want.bottom > current + view) plain = want.bottom - view;
  plain = within(plain);
  const auto clear = [&](double offset) {
    return !cuts(items, offset, Edges::top) && !cuts(items, offset + view, Edges::bottom);
  };
  if (clear(plain)) return plain;

  // Where an edge may fall: the spaces between the runs of the items it
  // must not cut, and before and after them all. An offset keeps both
  // edges clear when its top edge lies in one space and its bottom edge in
  // another (or the same); each such pair gives a stretch of offsets.
  constexpr double far = 1e12;
  const auto spacesFor = [&](Edges side) {
    const std::vector<Span> runs = merged(items, side);
    std::vector<Span> spaces{{-far, runs.empty() ? far : runs.front().top}};
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) spaces.push_back({runs[i].bottom, runs[i + 1].top});
    if (!runs.empty()) spaces.push_back({runs.back().bottom, far});
    return spaces;
  };
  const std::vector<Span> uppers = spacesFor(Edges::top);
  const std::vector<Span> lowers = spacesFor(Edges::bottom);
  const auto shown = [&](double offset) {
    return std::max(0.0, std::min(offset + view, want.bottom) - std::max(offset, want.top));
  };
  double best = plain;
  double bestShown = -1;
  for (const Span& upper : uppers) {
    for (const Span& lower : lowers) {
      const double from = std::max({upper.top, lower.top - view, lowest});
      const double to = std::min({upper.bottom, lower.bottom - view, highest});
      if (from > to) continue;
      // The offsets of the stretch that show most of `want`, and the one
      // of them nearest the plain move.
      for (const double offset : {std::clamp(plain, from, to), std::clamp(want.top, from, to),
                                  std::clamp(want.bottom - view, from, to), from, to}) {
        const double seen = shown(offset);
        if (whole && seen < want.bottom - want.top - 0.5) continue;
        const bool more = seen > bestShown + 0.5;
        const bool asMuchAndNearer = std::abs(seen - bestShown) <= 0.5 &&
                                     std::abs(offset - plain) < std::abs(best - plain);
        if (more || asMuchAndNearer) {
          best = offset;
          bestShown = seen;
        }
      }
    }
  }
  return best;
}

std::optional<double> showing(const std::vector<Span>& items, Span want, double most, double end) {
  // The top edge as high as lets the view reach down to the end of `want`,
  // or else just under one of the runs below that.
  std::vector<double> tops{std::max(0.0, want.bottom - most)};
  for (const Span& run : merged(items, Edges::top))
    if (run.bottom > tops.front()) tops.push_back(run.bottom);
  std::sort(tops.begin(), tops.end());
  for (const double top : tops) {
    if (top > want.top) break;
    if (cuts(items, top, Edges::top)) continue;
    if (top + fall(items, top, std::min(most, end - top)) >= want.bottom) return top;
  }
  return std::nullopt;
}

}  // namespace Fold
