#include "settings-update/back_button.hpp"

#include "controls/symbols.hpp"

#include <QFontMetrics>
#include <QPainter>

BareButton* backButton(const QString& accessibleName, std::function<ColorScheme()> scheme, QWidget* parent,
                       Motion::Timeline& timeline) {
  const QString word = QStringLiteral("Back");
  auto* button = new BareButton(
      [scheme, word](QPainter& painter, const QRectF& r) {
        const QColor accent = Theme::accent(scheme());
        Symbols::paint(painter, Symbols::chevronLeft, QPointF(r.left() + 6, r.center().y()), 12, Symbols::Weight::semibold,
                       accent);
        painter.setFont(Theme::cta());
        painter.setPen(accent);
        painter.drawText(r.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, word);
      },
      parent, timeline);
  button->setAccessibleName(accessibleName);
  button->setFixedSize(QSize(int(16 + QFontMetrics(Theme::cta()).horizontalAdvance(word) + 2), 28));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}
