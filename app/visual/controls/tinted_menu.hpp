#pragma once
// Menu items drawn in a colour of their own: the platform menus have no
// destructive role or coloured item, so an item's words take the colour its
// action carries. A menu shows them once it wears `style()`, which also
// gives a section header a row of an item's height with its words in the
// muted colour, rather than a hairline squeezed against the item above (or
// the menu's top edge).

#include <optional>

#include <QColor>

class QAction;
class QMenu;
class QStyle;

namespace TintedMenu {

// The style a menu wears for its tinted items; it lives for the run.
QStyle& style();
// Gives the action's words `colour` in a menu that wears the style.
void tint(QAction& action, const QColor& colour);
// The colour the action's words take, if any.
std::optional<QColor> tintOf(const QAction& action);

}  // namespace TintedMenu
