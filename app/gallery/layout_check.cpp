/*
 * Finds layouts that were left to the style's margins or spacing. checkLayouts installs
 * UnaskedStyle, which answers every layout margin and spacing question with the value unasked. It
 * then builds each widget page in light and dark through shownPage and inspects every QLayout
 * beneath it. fault reports a margin equal to that value outright, but a spacing only when the
 * layout has two items taking room, or in a grid rows or columns to separate, since unused spacing
 * changes nothing. Layouts inside a QMessageBox are excused, and each finding is printed with the
 * layout's parent path.
 */
#include "layout_check.hpp"

#include "gallery.hpp"

#include <QApplication>
#include <QGridLayout>
#include <QLayout>
#include <QMessageBox>
#include <QProxyStyle>

#include <cstdio>

namespace {

// A layout number no layout of the app asks for.
constexpr int unasked = 97;

// Overrides both pixelMetric and layoutSpacing, so whichever way a layout asks the style for a
// default it gets unasked back.
class UnaskedStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    switch (metric) {
      case PM_LayoutLeftMargin:
      case PM_LayoutTopMargin:
      case PM_LayoutRightMargin:
      case PM_LayoutBottomMargin:
      case PM_LayoutHorizontalSpacing:
      case PM_LayoutVerticalSpacing: return unasked;
      default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }
  int layoutSpacing(QSizePolicy::ControlType, QSizePolicy::ControlType, Qt::Orientation, const QStyleOption*,
                    const QWidget*) const override {
    return unasked;
  }
};

// Names the layout by its chain of parents, outermost first, such as QWidget#card > QVBoxLayout,
// adding #objectName only where one is set.
QString where(const QLayout* layout) {
  QStringList path;
  for (const QObject* at = layout; at; at = at->parent()) {
    QString name = at->metaObject()->className();
    if (!at->objectName().isEmpty()) name += "#" + at->objectName();
    path.prepend(name);
  }
  return path.join(" > ");
}

// Spacing counts only between two items that take room (a spacer or a
// hidden widget takes none); in a grid, between two rows or two columns.
struct Spread {
  int items = 0;
  bool rows = false;
  bool columns = false;
};

Spread spread(const QLayout* layout) {
  Spread out;
  const auto* grid = qobject_cast<const QGridLayout*>(layout);
  int firstRow = -1, firstColumn = -1;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (!item || item->isEmpty()) continue;
    ++out.items;
    if (!grid) continue;
    // A grid's spread is judged against its first non-empty item: items at (0,0) and (0,1) set
    // columns but not rows, so only horizontal spacing is checked.
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
    if (firstRow < 0) {
      firstRow = row;
      firstColumn = column;
    }
    out.rows = out.rows || row != firstRow;
    out.columns = out.columns || column != firstColumn;
  }
  return out;
}

// The system's alert lays itself out as the desktop style says: its
// layouts are Qt's, not the app's.
bool systemMade(const QLayout* layout) {
  for (const QWidget* at = layout->parentWidget(); at; at = at->parentWidget())
    if (qobject_cast<const QMessageBox*>(at)) return true;
  return false;
}

QString fault(const QLayout* layout) {
  if (systemMade(layout)) return {};
  const QMargins m = layout->contentsMargins();
  for (int side : {m.left(), m.top(), m.right(), m.bottom()})
    if (side == unasked) return QStringLiteral("margin");
  const Spread items = spread(layout);
  if (const auto* grid = qobject_cast<const QGridLayout*>(layout)) {
    if ((items.columns && grid->horizontalSpacing() == unasked) || (items.rows && grid->verticalSpacing() == unasked))
      return QStringLiteral("spacing");
  } else if (items.items > 1 && layout->spacing() == unasked) {
    return QStringLiteral("spacing");
  }
  return {};
}

}  // namespace

int checkLayouts(const std::vector<GalleryPage>& pages) {
  // The application owns the style it is given.
  QApplication::setStyle(new UnaskedStyle(QApplication::style()->name()));
  int faults = 0;
  for (const auto& page : pages) {
    // Paint-only pages have no widget and so no layouts to check.
    if (!page.widget) continue;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
      const auto widget = shownPage(page, scheme);
      for (const QLayout* layout : widget->findChildren<QLayout*>()) {
        const QString what = fault(layout);
        if (what.isEmpty()) continue;
        ++faults;
        std::printf("%s (%s): %s takes the style's %s\n", qPrintable(page.name),
                    scheme == ColorScheme::light ? "light" : "dark", qPrintable(where(layout)), qPrintable(what));
      }
    }
  }
  return faults;
}
