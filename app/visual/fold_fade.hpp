#pragma once
// The lower edge of a scrolled view while its content runs on below it.
//
// A view that stopped short of what its edge would cut left a band of empty
// glass under its last item, which reads as the end of the page while what
// the page is for waited below. So the view takes all of its room, and its
// content shows whole down to the fold line (between two items), then fades
// out from there to the edge: the next item shows partly, fading, and says
// that there is more. Nothing is drawn cut off by a hard edge.
//
// The fade is a veil over the view's band under the fold, of what lies
// behind the view there (the glass of its plate, sheet or bubble and the
// backdrop under it, as those draw themselves, without their children),
// ever less clear towards the edge. An opacity effect over the view would
// draw its rows' own effects (a row fading in, a dimmed tile) wrongly or
// not at all.

#include "visual/fold.hpp"

#include <QWidget>

#include <optional>
#include <vector>

class QAbstractScrollArea;
class QScrollArea;

class FoldFade : public QWidget {
  Q_OBJECT
 public:
  // The least height of the fade: what lies past the fold shows, fading,
  // at least this far.
  static constexpr double least = 28;

  // Fades the lower edge of `area`'s view, once a line is set.
  explicit FoldFade(QAbstractScrollArea* area);
  ~FoldFade() override;

  // The fold line in the viewport's coordinates: the content shows whole
  // above it and fades out under it. None: nothing lies below, no fade.
  void setLine(std::optional<double> line);
  std::optional<double> line() const { return line_; }

  // The fold line of a view of the content from `top`, `view` high, over
  // content `end` tall whose items are `items` (Fold, in the content's
  // coordinates): the view's lower edge moved up by at least `fade` and
  // into the space between two items (Fold::fall), measured from the
  // view's top; where what it would cut ends inside the view, under that
  // instead, the fade shorter. None when no item runs on past the view.
  static std::optional<double> lineOf(const std::vector<Fold::Span>& items, double top, double view, double end,
                                      double fade = least);

  // The opacity the content is drawn at `along` the way from the fold
  // line (0) to the view's edge (1): it stays nearly whole at first, so
  // the item under the line reads, and is gone at the edge.
  static double opacity(double along);

  // The fold line `area` shows at rest, in its viewport's coordinates;
  // none when it fades nothing.
  static std::optional<int> of(const QAbstractScrollArea* area);

  // A fade that follows `area` on its own: the line found again from the
  // items of its content (Scrolling::items) whenever the view moves, grows
  // or its content is laid out anew. For an area that places nothing of
  // its own at rest (a column of cards).
  static FoldFade* follow(QScrollArea* area);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();
  // The fade is the area's child: it never outlives it.
  QAbstractScrollArea* area_;
  QWidget* viewport_;
  std::optional<double> line_;
};
