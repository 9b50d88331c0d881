/*
 * Makes a menu draw an action's words in the colour stored on that action, and draws section
 * headers as full-height rows of muted text. The colour lives as a dynamic property on the
 * QAction; the proxy style finds the action under each item it paints and swaps its palette. Menus
 * only get this once they wear style().
 */
#include "controls/tinted_menu.hpp"

#include <QAction>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

// The name of the dynamic property that tint() writes and tintOf() reads on the action.
constexpr const char* tintKey = "bramblecotTint";
// A header's words lie this far in from the menu's margin, where the items'
// symbols begin.
constexpr int headerInset = 8;

bool isHeader(const QStyleOptionMenuItem* item) {
  // A header is a separator that carries text; a plain separator stays a hairline.
  return item && item->menuItemType == QStyleOptionMenuItem::Separator && !item->text.isEmpty();
}

class TintedStyle : public QProxyStyle {
 public:
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type == CT_MenuItem && isHeader(item)) {
      // As tall as an item with the same words.
      QStyleOptionMenuItem asItem(*item);
      asItem.menuItemType = QStyleOptionMenuItem::Normal;
      // Sized as a Normal item holding the words, never smaller than the size Qt passed in, so the
      // base style adds an item's own padding.
      const QSize words(item->fontMetrics.horizontalAdvance(item->text), item->fontMetrics.height());
      return QProxyStyle::sizeFromContents(type, &asItem, words.expandedTo(size), widget);
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && isHeader(item)) {
      // Its words where the items' symbols begin, muted and a little bolder.
      QFont font = item->font;
      font.setWeight(QFont::DemiBold);
      painter->save();
      painter->setFont(font);
      painter->setPen(item->palette.color(QPalette::Disabled, QPalette::Text));
      // The same inset on both sides keeps long header words off the right edge too.
      const int inset = pixelMetric(PM_MenuHMargin, option, widget) + headerInset;
      painter->drawText(item->rect.adjusted(inset, 0, -inset, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        item->text);
      painter->restore();
      return;
    }
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (element == CE_MenuItem && item && menu) {
      // The style option carries no action, so the action is looked up under the centre of the
      // item's rect.
      const QAction* action = menu->actionAt(item->rect.center());
      if (const auto colour = action ? TintedMenu::tintOf(*action) : std::nullopt) {
        QStyleOptionMenuItem tinted(*item);
        // All three text roles are set so the colour shows whichever of them the base style paints
        // item words with.
        tinted.palette.setColor(QPalette::Text, *colour);
        tinted.palette.setColor(QPalette::WindowText, *colour);
        tinted.palette.setColor(QPalette::ButtonText, *colour);
        QProxyStyle::drawControl(element, &tinted, painter, widget);
        return;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

}  // namespace

QStyle& TintedMenu::style() {
  // Never deleted, so the reference stays valid for the whole run.
  static TintedStyle* style = new TintedStyle;  // menus may outlive any owner
  return *style;
}

void TintedMenu::tint(QAction& action, const QColor& colour) { action.setProperty(tintKey, colour); }

std::optional<QColor> TintedMenu::tintOf(const QAction& action) {
  const QVariant value = action.property(tintKey);
  // An action that was never tinted has no such property and draws in the style's own colours.
  if (!value.isValid()) return std::nullopt;
  return value.value<QColor>();
}
