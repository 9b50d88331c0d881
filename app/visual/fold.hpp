#pragma once
// Where the edges of a scrolled view fall on its content at rest: between
// the things a user reads or presses, never through one. A line of words
// sliced at the fold, or a button half under it, reads as broken and hides
// what lies past it; a fold in the space between two of them shows whole
// things only. The content is given as the spans its items take, top to
// bottom in the content's coordinates, in any order; they may overlap.
// Some spans hold off one edge only: the rounded end of a card and the
// padding inside it may lie past the view's lower edge, under a whole row,
// but shown alone at the view's top edge they are a sliver of a card.

#include <optional>
#include <vector>

namespace Fold {

// Which of a view's edges an item holds off.
enum class Edges { both, top, bottom };

struct Span {
  double top = 0;
  double bottom = 0;
  Edges holds = Edges::both;
  // Held whole only where the view can show it whole (a card): taller, it
  // is held by its rows alone.
  bool whole = false;
  Span moved(double by) const { return {top + by, bottom + by, holds, whole}; }
  bool operator==(const Span&) const = default;
};

// `items` as a view `view` tall holds them: without the spans held whole
// that are taller than it.
std::vector<Span> forView(std::vector<Span> items, double view);

// Whether a view's edge at `edge` runs through one of `items`; an edge that
// only touches an item's end cuts nothing. `side`: which edge of the view
// it is (either, for `both`).
bool cuts(const std::vector<Span>& items, double edge, Edges side = Edges::both);

// The height, at most `most`, of a view of the content from `top` whose
// lower edge cuts no item: `most` when it cuts none there; else the edge
// moved up into the middle of the space between the items it would cut and
// the ones above them. When no item above them ends in the view (one item
// fills it), `most`: stopping short would show nothing.
double fall(const std::vector<Span>& items, double top, double most);

// Where a view's top edge at `at` comes to rest: `at` when it cuts
// nothing there, else moved up to the top of what it cuts, so that shows
// whole, or, where that lies above `lowest`, down past it. Kept between
// `lowest` and `highest`. The view's lower edge is `fall`'s to place.
double clearTop(const std::vector<Span>& items, double at, double lowest, double highest);

// The scroll offset, between `lowest` and `highest`, at which a view
// `view` tall, now at `current`, brings `want` into sight: it moves as
// little as shows `want` whole, or as much of its beginning as the view
// holds when it is taller. Where an edge there would cut an item, the
// offset whose edges cut none and that shows most of that (the nearest of
// those) instead; where none does, the first. A `want` held whole
// (Span::whole) that the view can hold is shown whole, before the edges:
// where no offset whose edges cut nothing shows it whole, the plain move,
// its edges through what lies around it.
double scrollTo(const std::vector<Span>& items, Span want, double current, double view, double lowest, double highest);

// The least offset at which a view of content `end` tall shows all of
// `want`: its top edge between items, its height at most `most` and, like
// `fall`'s, stopped short of what its lower edge would cut. None when no
// offset does.
std::optional<double> showing(const std::vector<Span>& items, Span want, double most, double end);

}  // namespace Fold
