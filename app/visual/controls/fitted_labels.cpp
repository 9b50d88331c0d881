#include "controls/fitted_labels.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

OneLineLabel::OneLineLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  // Whatever width the layout gives; the text shortens to fit it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void OneLineLabel::setFullText(const QString& text) {
  // Cards set their lines again with every status: an unchanged text would
  // otherwise lay out the whole column of cards again each time.
  if (text == full) return;
  full = text;
  fit();
  updateGeometry();
}

QSize OneLineLabel::sizeHint() const {
  const QFontMetricsF metrics(font());
  const QMargins m = contentsMargins();
  return QSize(int(std::ceil(metrics.horizontalAdvance(full))) + m.left() + m.right(),
               int(std::ceil(metrics.height())) + m.top() + m.bottom());
}

QSize OneLineLabel::minimumSizeHint() const { return QSize(1, sizeHint().height()); }

void OneLineLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void OneLineLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) fit();
}

void OneLineLabel::fit() {
  const QString shown = QFontMetricsF(font()).elidedText(full, Qt::ElideRight, std::max(contentsRect().width(), 0));
  if (shown != text()) setText(shown);
  setToolTip(shown == full ? QString() : full);
}

double wrapLines(QTextLayout& layout, double width) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max(1.0, width));
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

WrappedLabel::WrappedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int WrappedLabel::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  QTextLayout layout(text(), font());
  return int(std::ceil(wrapLines(layout, width - m.left() - m.right()))) + m.top() + m.bottom();
}

QSize WrappedLabel::sizeHint() const {
  // As wide as the text on one line; narrower, it takes more lines.
  const QMargins m = contentsMargins();
  const int wide = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + m.left() + m.right();
  return QSize(wide, heightForWidth(wide));
}

QSize WrappedLabel::minimumSizeHint() const { return QSize(1, heightForWidth(std::max(width(), 1))); }

void WrappedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  const QRect room = contentsRect();
  QTextLayout layout(text(), font());
  const double tall = wrapLines(layout, room.width());
  // Given more height than its lines take, the text stands as a label's
  // does: centred unless aligned otherwise.
  QPointF at = room.topLeft();
  if (alignment() & Qt::AlignVCenter) at.ry() += std::max((room.height() - tall) / 2, 0.0);
  if (alignment() & Qt::AlignBottom) at.ry() += std::max(room.height() - tall, 0.0);
  layout.draw(&painter, at);
}
