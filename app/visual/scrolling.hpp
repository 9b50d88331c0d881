#pragma once
// Scroll areas over the window's backdrop, and the one scroll indicator
// every area of the app shows.

#include "visual/animation.hpp"
#include "visual/fold.hpp"
#include "visual/theme.hpp"

#include <QMarginsF>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAbstractScrollArea;
class QScrollArea;
class QScrollBar;
class QWidget;

namespace Scrolling {

// How `area` brings a part of its content into sight, where it places its
// view itself (a plate, a sheet, a list of rows, each with its edges
// between items and its fold): reveal() asks it. Else the area shows the
// part as any scroll area does.
void revealWith(QAbstractScrollArea* area, std::function<void(QWidget* part)> reveal);
// Brings `part` whole into sight in each area that holds it, innermost
// first: where the keyboard takes the focus, the eye must follow.
void reveal(QWidget* part);

// Puts `content` in `area` with the backdrop behind showing through the
// area, its viewport and the content. QScrollArea::setWidget() turns the
// content's own fill back on, which paints the style's flat window colour
// over the backdrop; so the fill goes off after the content is in.
void holdSeeThrough(QScrollArea* area, QWidget* content);

// Two turns of the event loop on, once the layouts between them have
// settled, scrolls each scroll area around `widget` (innermost first) just
// far enough that it shows whole with `margin` around it (an area with its
// own reveal, as that shows it): a refusal that appears below where the
// user is working is brought to where they look.
// Nothing happens if the widget is gone or hidden by then.
void bringIntoView(QWidget* widget, int margin);

// Draws `bar` as a thin indicator in the scheme's ink, rather than the
// desktop style's trough and arrows (which stay light in the dark scheme).
void inkBar(QScrollBar* bar, ColorScheme scheme);

// Marks `widget` as one item a view's edge must not cut, though it holds
// others: a box drawn around a field, whose edge a cut through its
// padding would slice with it.
void holdWhole(QWidget* widget);
bool heldWhole(const QWidget* widget);

// Marks `widget` as a part that, brought into sight, shows whole where the
// view can hold it, before the view's edges keep clear of what lies around
// it (a refusal with the Save… under it): Fold::scrollTo's `want` held
// whole. It is no item of its own for the edges.
void revealWhole(QWidget* widget);
bool revealedWhole(const QWidget* widget);

// Marks `widget` as a card whose outline lies `room` inside its edges:
// its rounded ends, and the padding inside them, go with its first and
// last rows (items()).
void holdEnds(QWidget* widget, const QMarginsF& room);

// Marks `widget` as a heading: the start of what follows it goes with it,
// so a view's lower edge never leaves it alone at the fold.
void markHeading(QWidget* widget);
bool isHeading(const QWidget* widget);

// Marks `widget` as what its page is for (its Add, its Save…): kept in
// sight at rest, in a footer where the page is taller than its room. Given
// `part`, it is what that part of a page is for (a sheet in a row of a
// list), kept in sight while the part is.
void markMainAction(QWidget* widget, QWidget* part = nullptr);
bool isMainAction(const QWidget* widget);
// The part `widget`'s action is for; none for a whole page's.
QWidget* mainActionOf(const QWidget* widget);

// The items of `content` a view's edge must not cut at rest, as spans in
// `content`'s coordinates: each shown control (a button, a text field or
// editor, a box, a widget held whole) whole, and each shown widget that
// holds none (a label, a rule, a code) whole; a widget that holds others
// is only where they are, but for a card's rounded edges, which go with
// its first and last rows.
std::vector<Fold::Span> items(const QWidget* content);
// Lays out `content` and every shown widget in it now, at the sizes they
// have, rather than when their turn comes: their items then stand where
// they will be drawn.
void layOutNow(QWidget* content);

// Moves a scroll bar to a value over `seconds`, easing out, a step a frame
// on the timeline; a new move takes over from where the bar stands. `done`
// runs once the bar has arrived. A scroll made by anything else on the
// way ends it there, `done` unrun.
class Glide {
 public:
  Glide(QScrollBar* bar, Motion::Timeline& timeline) : bar(bar), timeline(timeline) {}
  void to(double value, double seconds, std::function<void()> done = {});
  // The content moved `by` under the view, the bar moved with it by its
  // owner: the glide goes on from there to its target moved as much,
  // rather than giving way as to someone else's scroll.
  void shift(double by);
  // Whether it is on its way.
  bool moving() const { return next != nullptr; }

 private:
  void step();
  QScrollBar* bar;
  Motion::Timeline& timeline;
  double from = 0;
  double target = 0;
  double start = 0;
  double time = 0;
  // The value it last gave the bar.
  int placed = 0;
  std::function<void()> arrived;
  std::unique_ptr<Motion::Ticket> next;
};

// Thin ink indicators laid over the edges of an area's viewport in place
// of its own scroll bars: the content keeps the area's whole width and
// height, and no desktop scroll bar or corner box shows. Each mirrors the
// area's own bar (which the area keeps off), so moving it scrolls the
// content; it shows as ScrollerRest says, hidden at rest. It lives as long
// as the area.
struct Placing {
  Qt::Orientations along = Qt::Vertical;
  // Kept clear at both ends of each indicator: the round corners of the
  // surface the area lies in.
  int ends = 0;
};

class Indicators : public QObject {
  Q_OBJECT
 public:
  Indicators(QAbstractScrollArea* area, ColorScheme scheme, Placing placing = {},
             Motion::Timeline& timeline = Motion::eventLoop());
  ~Indicators() override;

  void setScheme(ColorScheme scheme);
  // Shows each indicator a moment, as a move of the content would, where
  // there is more to see: a view opened on content longer than itself
  // says so.
  void flash();
  // The indicator along each edge; none where the area is not indicated.
  QScrollBar* vertical() const;
  QScrollBar* horizontal() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class One;
  void place();
  QPointer<QAbstractScrollArea> area;
  Placing placing;
  std::unique_ptr<One> down;
  std::unique_ptr<One> across;
};

}  // namespace Scrolling
