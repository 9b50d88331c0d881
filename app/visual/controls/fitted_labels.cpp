/*
 * OneLineLabel keeps the given text and refits the shown, elided text on each new text, resize or
 * font change. WrappedLabel lays its text either on BalancedLines or as a plain QTextLayout wrap.
 * Both heightForWidth and paintEvent go through shownAt, so the measured text is the drawn text.
 * Heights at a width are cached in a two-slot ring, keyed by a Measure of all they depend on. The
 * one-line width is cached in a single slot.
 */
#include "controls/fitted_labels.hpp"

#include "visual/balanced_lines.hpp"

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

// A width of 1 lets a layout squeeze the label as far as it likes; the text elides instead.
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
  // The text is elided against the content width, clamped at 0 for a label squeezed below its
  // margins.
  const QString shown = QFontMetricsF(font()).elidedText(full, Qt::ElideRight, std::max(contentsRect().width(), 0));
  if (shown != text()) setText(shown);
  // The full text becomes the tooltip only while shortened, and is cleared once it fits.
  setToolTip(shown == full ? QString() : full);
}

WrappedLabel::WrappedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

WrappedLabel* WrappedLabel::balanced(const QString& text, const QFont& font, Qt::Alignment alignment, QWidget* parent) {
  auto* label = new WrappedLabel(parent);
  label->setBalanced(true);
  label->setFont(font);
  label->setAlignment(alignment);
  label->setText(text);
  return label;
}

void WrappedLabel::setBalanced(bool balanced) {
  isBalanced = balanced;
  updateGeometry();
  update();
}

void WrappedLabel::setShortensLongWords(bool shortens) {
  shortensLongWords = shortens;
  updateGeometry();
  update();
}

QString WrappedLabel::shownAt(double room) const {
  // The width is kept at least 1, so shortening is never asked for a zero or negative width.
  return shortensLongWords ? BalancedLines::shortened(text(), font(), std::max(room, 1.0)) : text();
}

QString WrappedLabel::shownText() const { return shownAt(contentsRect().width()); }

WrappedLabel::Measure WrappedLabel::measure() const {
  return {text(), font(), contentsMargins(), isBalanced, shortensLongWords};
}

int WrappedLabel::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  const double room = width - m.left() - m.right();
  // No room shows nothing: the text is not even looked at.
  if (room <= 0) return m.top() + m.bottom();
  Measure from = measure();
  // A hit needs the same width and an equal Measure, so a change of text, font, margins or mode
  // misses.
  for (const std::optional<Tall>& kept : talls) {
    if (kept && kept->width == width && kept->from == from) return kept->height;
  }
  const QString shown = shownAt(room);
  double tall = 0;
  if (isBalanced) {
    tall = BalancedLines(shown, font(), room).height();
  } else {
    QTextLayout layout(shown, font());
    tall = BalancedLines::wrap(layout, room);
  }
  const int height = int(std::ceil(tall)) + m.top() + m.bottom();
  // The newest height overwrites the older slot. Two widths asked in turn, such as 300 and 200,
  // both stay cached; a third evicts the older.
  talls[nextTall] = Tall{std::move(from), width, height};
  nextTall = (nextTall + 1) % talls.size();
  return height;
}

QSize WrappedLabel::sizeHint() const {
  // As wide as the text on one line; narrower, it takes more lines.
  Measure from = measure();
  // The one-line width is worked out again only when something in Measure changed.
  if (!wide || wide->first != from) {
    const QMargins m = contentsMargins();
    wide = std::pair(std::move(from),
                     int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + m.left() + m.right());
  }
  return QSize(wide->second, heightForWidth(wide->second));
}

// The minimum height is the one needed at the present width (1 before the label is laid out), so
// the lines shown now are never clipped.
QSize WrappedLabel::minimumSizeHint() const { return QSize(1, heightForWidth(std::max(width(), 1))); }

void WrappedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  const QRect room = contentsRect();
  const auto standing = [&](double tall) {
    // Given more height than its lines take, the text stands as a label's
    // does: centred unless aligned otherwise.
    QPointF at = room.topLeft();
    // With room 100 high and text 40 high, AlignVCenter moves it down 30; text taller than the
    // room stays at the top.
    if (alignment() & Qt::AlignVCenter) at.ry() += std::max((room.height() - tall) / 2, 0.0);
    if (alignment() & Qt::AlignBottom) at.ry() += std::max(room.height() - tall, 0.0);
    return at;
  };
  // Like heightForWidth, no width draws nothing.
  if (room.width() <= 0) return;
  const QString shown = shownAt(room.width());
  if (isBalanced) {
    const BalancedLines lines(shown, font(), room.width());
    lines.draw(painter, QRectF(standing(lines.height()), QSizeF(room.width(), lines.height())), alignment());
    return;
  }
  QTextLayout layout(shown, font());
  // The height that wrap returns places the laid lines within the room before they are drawn.
  const double tall = BalancedLines::wrap(layout, room.width());
  layout.draw(&painter, standing(tall));
}
