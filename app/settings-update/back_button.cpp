#include "settings-update/back_button.hpp"

#include "controls/symbols.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr double chevronSize = 12;
// Between the chevron's ink and the word.
constexpr double spacing = 4;

}  // namespace

BareButton* backButton(const QString& accessibleName, std::function<ColorScheme()> scheme, QWidget* parent,
                       Motion::Timeline& timeline) {
  const QString word = QStringLiteral("Back");
  // The row starts with the chevron's ink at the button's edge, as the
  // column's other rows start with theirs; the word follows the ink.
  const QRectF ink = Symbols::outline(Symbols::chevronLeft, chevronSize, Symbols::Weight::semibold).boundingRect();
  const double wordLeft = ink.width() + spacing;
  auto* button = new BareButton(
      [scheme, word, ink, wordLeft](QPainter& painter, const QRectF& r) {
        const QColor accent = Theme::accent(scheme());
        Symbols::paint(painter, Symbols::chevronLeft, QPointF(r.left() - ink.left(), r.center().y()), chevronSize,
                       Symbols::Weight::semibold, accent);
        painter.setFont(Theme::cta());
        painter.setPen(accent);
        painter.drawText(r.adjusted(wordLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, word);
      },
      parent, timeline);
  button->setAccessibleName(accessibleName);
  button->setFixedSize(QSize(int(std::ceil(wordLeft + QFontMetricsF(Theme::cta()).horizontalAdvance(word))) + 2, 28));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}
