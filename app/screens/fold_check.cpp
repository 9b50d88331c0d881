#include "fold_check.hpp"

#include "screen_checks.hpp"
#include "visual/bubble_view.hpp"
#include "visual/card_view.hpp"
#include "visual/fold_fade.hpp"
#include "visual/plate_view.hpp"
#include "visual/scrolling.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace Screens {

namespace {

bool bearsText(const QWidget* widget) {
  // A box drawn around a field is one control with it: a fold through
  // its padding slices its edge.
  if (Scrolling::heldWhole(widget)) return true;
  // A label laid out unseen (its text clear) only holds room.
  if (auto* label = qobject_cast<const QLabel*>(widget))
    return !label->text().trimmed().isEmpty() && label->palette().color(label->foregroundRole()).alpha() > 0;
  if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
      qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
      qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget))
    return true;
  // A widget that draws its words itself (a rule's word, what a code
  // carries) names them for accessibility; a holder of other widgets is
  // judged by what it holds.
  if (widget->accessibleName().trimmed().isEmpty()) return false;
  const auto children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  return std::none_of(children.begin(), children.end(), [](const QWidget* child) { return child->isVisible(); });
}

// What a fold must not cut: words, a control, a card.
bool subject(const QWidget* widget) { return bearsText(widget) || qobject_cast<const CardView*>(widget); }

// A heading: marked so, or a label all in capitals (a section's name).
bool heading(const QWidget* widget) {
  if (Scrolling::isHeading(widget)) return true;
  auto* label = qobject_cast<const QLabel*>(widget);
  if (!label || !bearsText(label)) return false;
  // Words in capitals, not a code (an account's id mixes in digits).
  const QString text = label->text().trimmed();
  const auto letters = std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
  const bool words = std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetter() || c.isSpace(); });
  return letters >= 2 && words && text == text.toUpper();
}

// The scroll area whose viewport `widget` lies in, nearest first, and the
// viewport itself; none when no area between it and `window` holds it.
std::pair<const QAbstractScrollArea*, const QWidget*> holder(const QWidget* widget, const QWidget* window) {
  for (const QWidget* each = widget->parentWidget(); each && each != window; each = each->parentWidget()) {
    auto* area = qobject_cast<const QAbstractScrollArea*>(each->parentWidget());
    if (area && area->viewport() == each) return {area, each};
  }
  return {nullptr, nullptr};
}

// The part of `widget` its parents let it draw, in `window`'s coordinates;
// with `within`, only those inside that one cut it.
QRect drawn(const QWidget* widget, const QWidget* window, const QWidget* within = nullptr) {
  QRect rect = widget->rect();
  bool cutting = true;
  for (const QWidget* each = widget; each != window && each->parentWidget(); each = each->parentWidget()) {
    rect.translate(each->pos());
    if (each->parentWidget() == within) cutting = false;
    if (cutting) rect &= each->parentWidget()->rect();
  }
  return rect;
}

// A subject as a user reads its edges, drawn inside the content it lies
// in: a card by its outline, not the room it keeps for its glow.
QRect outline(const QWidget* widget, const QWidget* window, const QWidget* viewport) {
  QRect whole = drawn(widget, window, viewport);
  if (auto* card = qobject_cast<const CardView*>(widget)) whole = whole.marginsRemoved(card->room().toMargins());
  return whole;
}

// The surface a view lies on, as drawn in `window`: the plate's glass, a
// sheet, a bubble's open panel; none when it lies on none of them.
std::optional<QRect> surfaceOf(const QWidget* from, const QWidget* window) {
  for (const QWidget* each = from; each && each != window; each = each->parentWidget()) {
    const QPoint at = each->mapTo(window, QPoint(0, 0));
    if (auto* plate = qobject_cast<const PlateView*>(each)) return plate->plateRect().toAlignedRect().translated(at);
    if (auto* bubble = qobject_cast<const BubbleView*>(each))
      return bubble->shape().panel.toAlignedRect().translated(at);
    if (qobject_cast<const QDialog*>(each)) return QRect(at, each->size());
  }
  return std::nullopt;
}

// A view as a user sees it at rest, in the window's coordinates.
struct View {
  const QAbstractScrollArea* area = nullptr;
  const QWidget* viewport = nullptr;
  // Cut by whatever holds the area, a bubble's panel included.
  QRect rect;
  // Where the content stops showing whole: the fold line of a fade, or
  // the view's lower edge.
  int fold = 0;
  bool faded = false;
  // How far down the content still reads: under a fade, where it has not
  // yet faded past reading; else the view's lower edge.
  int reads = 0;
};

// How far past a fold line at `line` the content still reads (drawn at a
// third or more) over a fade down to `edge`: FoldFade::opacity, 1 - t²,
// falls to a third at t = √(2/3).
double readable(double line, double edge) { return line + (edge - line) * std::sqrt(2.0 / 3.0); }

View viewOf(const QAbstractScrollArea* area, const QWidget* viewport, const QWidget* window) {
  View view{area, viewport, drawn(viewport, window)};
  if (const std::optional<QRect> surface = surfaceOf(area, window)) view.rect &= *surface;
  const int edge = view.rect.bottom() + 1;
  view.fold = edge;
  view.reads = edge;
  if (const std::optional<int> line = FoldFade::of(area)) {
    const int at = viewport->mapTo(window, QPoint(0, *line)).y();
    if (at < edge) {
      view.fold = at;
      view.faded = true;
      view.reads = int(readable(at, edge));
    }
  }
  return view;
}

QString where(const QRect& rect) { return QStringLiteral("%1,%2").arg(rect.x()).arg(rect.y()); }

bool listed(const QAbstractScrollArea* area, const QStringList& lists) { return lists.contains(area->objectName()); }

// Whether `rect` stands whole in sight: inside the window, and above the
// fold of each view holding `widget`. Else the words that say where not.
std::optional<QString> outOfSight(const QWidget* widget, const QWidget* window) {
  const QRect whole(widget->mapTo(window, QPoint(0, 0)), widget->size());
  for (const QWidget* each = widget; each && each != window;) {
    const auto [area, viewport] = holder(each, window);
    if (!area) break;
    const View view = viewOf(area, viewport, window);
    if (whole.top() < view.rect.top() - 1 || whole.bottom() + 1 > view.fold + 1 ||
        whole.left() < view.rect.left() - 1 || whole.right() > view.rect.right() + 1) {
      const QRect shows = whole & view.rect.adjusted(0, 0, 0, view.fold - view.rect.bottom() - 1);
      return QStringLiteral("%1x%2 of its %3x%4 above the %5 of %6's view, at %7")
          .arg(std::max(shows.width(), 0))
          .arg(std::max(shows.height(), 0))
          .arg(whole.width())
          .arg(whole.height())
          .arg(view.faded ? QStringLiteral("fold") : QStringLiteral("edge"), describe(area), where(whole));
    }
    each = area;
  }
  if (!QRect(QPoint(), window->size()).adjusted(-1, -1, 1, 1).contains(whole))
    return QStringLiteral("past its window's edge, at %1").arg(where(whole));
  return std::nullopt;
}

}  // namespace

QStringList checkFolds(QWidget* window, const QStringList& lists) {
  QStringList found;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget->window() != window || !subject(widget) || !seen(widget, window)) continue;
    const auto [area, viewport] = holder(widget, window);
    if (!area || !seen(viewport, window) || listed(area, lists)) continue;
    const View view = viewOf(area, viewport, window);
    const QRect whole = outline(widget, window, viewport);
    const QRect shows = whole & view.rect;
    // A pixel either way is anti-aliasing, not a cut.
    if (shows.width() < 2 || shows.height() < 2) continue;
    // What is taller than the view it lies in cannot be shown whole.
    const bool top = whole.top() < view.rect.top() - 1 && whole.height() <= view.rect.height();
    const bool fold = whole.top() < view.fold - 1 && whole.bottom() + 1 > view.fold + 1 &&
                      whole.height() <= view.fold - view.rect.top();
    // A card all of it in sight that the fold line passed over, up above
    // it, fades out whole though nothing of it runs on past the edge.
    if (!top && !fold && view.faded && qobject_cast<const CardView*>(widget) && whole.top() >= view.fold - 1 &&
        whole.top() > view.rect.top() && whole.bottom() <= view.rect.bottom()) {
      found << QStringLiteral("%1 lies whole in %2's view at rest but under its fold line, faded out whole, at %3")
                   .arg(describe(widget), describe(area), where(shows));
      continue;
    }
    if (!top && !fold) continue;
    const QRect seenWhole = whole & view.rect.adjusted(0, 0, 0, view.fold - view.rect.bottom() - 1);
    found << QStringLiteral("%1 is cut by the %2 of %3's view at rest: %4x%5 of its %6x%7 show, at %8")
                 .arg(describe(widget),
                      top          ? QStringLiteral("top edge")
                      : view.faded ? QStringLiteral("fold line")
                                   : QStringLiteral("edge"),
                      describe(area))
                 .arg(std::max(seenWhole.width(), 0))
                 .arg(std::max(seenWhole.height(), 0))
                 .arg(whole.width())
                 .arg(whole.height())
                 .arg(where(shows));
  }
  return found;
}

QStringList checkBands(QWidget* window, const QStringList& lists) {
  QStringList found;
  for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
    if (area->window() != window || listed(area, lists) || !seen(area->viewport(), window)) continue;
    // A text editor or a list of its own kind is a control, not a view of
    // a page.
    if (bearsText(area)) continue;
    const QScrollBar* bar = area->verticalScrollBar();
    if (bar->value() >= bar->maximum()) continue;
    const View view = viewOf(area, area->viewport(), window);
    if (view.rect.height() < 2) continue;
    int lowest = view.rect.top();
    bool waits = false;
    for (QWidget* widget : area->viewport()->findChildren<QWidget*>()) {
      if (!subject(widget) || !seen(widget, window)) continue;
      const QRect whole = outline(widget, window, area->viewport());
      waits = waits || whole.bottom() + 1 > view.reads;
      if (whole.top() >= view.reads || whole.bottom() < view.rect.top()) continue;
      // An item that begins where the content still reads shows, fading,
      // as far as it runs under the fade: the next item partly in view.
      lowest = std::max(lowest, std::min(whole.bottom() + 1, view.faded ? view.rect.bottom() + 1 : view.reads));
    }
    // A range that runs on over nothing hides nothing.
    if (!waits) continue;
    // The edge of the surface under the view, or the footer between them.
    int edge = view.rect.bottom() + 1;
    if (const std::optional<QRect> surface = surfaceOf(area, window)) {
      edge = std::max(edge, surface->bottom() + 1);
      for (QWidget* footer : window->findChildren<QWidget*>()) {
        if (footer->objectName() != QLatin1String("footing") && footer->objectName() != QLatin1String("sheetFooter"))
          continue;
        if (!seen(footer, window)) continue;
        const QRect at(footer->mapTo(window, QPoint(0, 0)), footer->size());
        if (at.top() >= view.rect.bottom() - 1 && at.top() < edge && surface->intersects(at)) edge = at.top();
      }
    }
    const int band = edge - lowest;
    if (band <= bandMost) continue;
    found << QStringLiteral(
                 "%1's view ends above %2 px of empty glass while its content runs on below: its last "
                 "item shows down to y %3, the %4 is at y %5")
                 .arg(describe(area))
                 .arg(band)
                 .arg(lowest)
                 .arg(edge == view.rect.bottom() + 1 ? QStringLiteral("view's edge") : QStringLiteral("surface's edge"))
                 .arg(edge);
  }
  return found;
}

QStringList checkHeadings(QWidget* window, const QStringList& lists) {
  QStringList found;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget->window() != window || !heading(widget) || !seen(widget, window)) continue;
    const auto [area, viewport] = holder(widget, window);
    if (!area || !seen(viewport, window) || listed(area, lists)) continue;
    const View view = viewOf(area, viewport, window);
    const QRect title = outline(widget, window, viewport);
    // Only a heading that stands whole above the fold is left alone there.
    if (title.top() < view.rect.top() || title.bottom() + 1 > view.fold) continue;
    // What it heads: the first thing under it.
    std::optional<QRect> next;
    for (QWidget* other : viewport->findChildren<QWidget*>()) {
      if (other == widget || !subject(other) || !seen(other, window) || other->isAncestorOf(widget) ||
          widget->isAncestorOf(other))
        continue;
      const QRect at = outline(other, window, viewport);
      if (at.top() < title.bottom() - 1) continue;
      if (!next || at.top() < next->top()) next = at;
    }
    if (!next || next->top() < view.fold - 1) continue;
    found << QStringLiteral(
                 "%1 stands at the %2 of %3's view with nothing of what it heads above it: that starts "
                 "%4 px under it, at y %5")
                 .arg(describe(widget), view.faded ? QStringLiteral("fold") : QStringLiteral("edge"), describe(area))
                 .arg(next->top() - view.fold)
                 .arg(next->top());
  }
  return found;
}

QStringList checkMainActions(QWidget* window) {
  QStringList found;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget->window() != window || !Scrolling::isMainAction(widget) || !seen(widget, window)) continue;
    // The action of a part of a page (a sheet in a row of a list) is held
    // in sight while that part is.
    if (const QWidget* part = Scrolling::mainActionOf(widget); part && part != widget) {
      const auto [area, viewport] = holder(part, window);
      if (area &&
          !QRect(part->mapTo(window, QPoint(0, 0)), part->size()).intersects(viewOf(area, viewport, window).rect))
        continue;
    }
    if (const std::optional<QString> away = outOfSight(widget, window))
      found << QStringLiteral("the main action %1 is out of sight at rest: %2").arg(describe(widget), *away);
  }
  return found;
}

bool underFold(const QWidget* widget, const QWidget* window) {
  for (const QWidget* each = widget; each && each != window;) {
    const auto [area, viewport] = holder(each, window);
    if (!area) return false;
    const View view = viewOf(area, viewport, window);
    if (view.faded && widget->mapTo(window, QPoint(0, 0)).y() >= view.fold - 1) return true;
    each = area;
  }
  return false;
}

QStringList checkFocus(QWidget* window, const QString& after) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus || focus->window() != window)
    return {QStringLiteral("nothing in %1 holds the focus %2").arg(describe(window), after)};
  if (const std::optional<QString> away = outOfSight(focus, window))
    return {QStringLiteral("the focus is out of sight %1: %2 shows %3").arg(after, describe(focus), *away)};
  return {};
}

}  // namespace Screens
