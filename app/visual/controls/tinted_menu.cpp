#include "controls/tinted_menu.hpp"

#include <QAction>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

constexpr const char* tintKey = "bramblecotTint";

class TintedStyle : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (element == CE_MenuItem && item && menu) {
      const QAction* action = menu->actionAt(item->rect.center());
      if (const auto colour = action ? TintedMenu::tintOf(*action) : std::nullopt) {
        QStyleOptionMenuItem tinted(*item);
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
  static TintedStyle* style = new TintedStyle;  // menus may outlive any owner
  return *style;
}

void TintedMenu::tint(QAction& action, const QColor& colour) { action.setProperty(tintKey, colour); }

std::optional<QColor> TintedMenu::tintOf(const QAction& action) {
  const QVariant value = action.property(tintKey);
  if (!value.isValid()) return std::nullopt;
  return value.value<QColor>();
}
