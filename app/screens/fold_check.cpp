#include "fold_check.hpp"

#include "screen_checks.hpp"
#include "visual/scrolling.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <utility>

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

}  // namespace

QStringList checkFolds(QWidget* window, const QStringList& lists) {
  QStringList found;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget->window() != window || !bearsText(widget) || !seen(widget, window)) continue;
    const auto [area, viewport] = holder(widget, window);
    if (!area || !seen(viewport, window) || lists.contains(area->objectName())) continue;
    // The view, cut by whatever holds the area; and the widget as drawn
    // inside the content, before the view cuts it.
    const QRect view = drawn(viewport, window);
    const QRect whole = drawn(widget, window, viewport);
    const QRect shows = whole & view;
    // A pixel either way is anti-aliasing, not a cut.
    if (shows.width() < 2 || shows.height() < 2) continue;
    if (view.adjusted(-1, -1, 1, 1).contains(whole)) continue;
    found << QStringLiteral("%1 is cut by the edge of %2's view at rest: %3x%4 of its %5x%6 show, at %7,%8")
                 .arg(describe(widget), describe(area))
                 .arg(shows.width())
                 .arg(shows.height())
                 .arg(whole.width())
                 .arg(whole.height())
                 .arg(shows.x())
                 .arg(shows.y());
  }
  return found;
}

}  // namespace Screens
