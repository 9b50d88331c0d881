#include "visual/balanced_lines.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

constexpr QChar joiner(0x2060);
constexpr QChar unbroken(0x00A0);

bool dash(QChar c) { return c == QChar(0x2013) || c == QChar(0x2014); }

int linesAt(const QString& text, const QFont& font, double width) {
  QTextLayout layout(text, font);
  BalancedLines::wrap(layout, width);
  return layout.lineCount();
}

// The widest run the text cannot break: below it, words break inside.
double widestWord(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  double widest = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(0);
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  return widest;
}

}  // namespace

double BalancedLines::wrap(QTextLayout& layout, double width) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  // No room takes no lines: a width worked out below zero (a layout asking
  // before it has its size, or a text wider than any screen) would
  // otherwise lay the whole text out a character a line.
  while (width > 0) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

QString BalancedLines::shortened(const QString& text, const QFont& font, double width) {
  const QFontMetricsF metrics(font);
  QString out;
  out.reserve(text.size());
  qsizetype at = 0;
  while (at < text.size()) {
    qsizetype end = at;
    const bool space = text[at].isSpace();
    while (end < text.size() && text[end].isSpace() == space) ++end;
    const QString run = text.mid(at, end - at);
    out += !space && metrics.horizontalAdvance(run) > width ? metrics.elidedText(run, Qt::ElideRight, width) : run;
    at = end;
  }
  return out;
}

QString BalancedLines::kept(const QString& text) {
  QString out;
  out.reserve(text.size() + 4);
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A dash set between spaces ends its line rather than opening the
    // next: the space before it does not break.
    if (text[i] == QLatin1Char(' ') && i + 1 < text.size() && dash(text[i + 1])) {
      out += unbroken;
      continue;
    }
    out += text[i];
    if (text[i] == QLatin1Char('-') && i > 0 && i + 1 < text.size() && text[i - 1].isLetter() && text[i + 1].isLetter())
      out += joiner;
  }
  return out;
}

BalancedLines::BalancedLines(const QString& text, const QFont& font, double room) : font(font) {
  if (room <= 0) {
    layout = std::make_unique<QTextLayout>(QString(), font);
    return;
  }
  const QString shown = kept(text);
  double width = room;
  const int count = linesAt(shown, font, width);
  if (count > 1) {
    // The narrowest width that keeps the count, to half a point.
    double lo = std::min(widestWord(shown, font), width);
    double hi = width;
    while (hi - lo > 0.5) {
      const double mid = (lo + hi) / 2;
      if (linesAt(shown, font, mid) <= count) hi = mid;
      else lo = mid;
    }
    width = hi;
  }
  layout = std::make_unique<QTextLayout>(shown, font);
  laidWidth = width;
  laidHeight = wrap(*layout, width);
}

QStringList BalancedLines::lines() const {
  QStringList out;
  const QString& text = layout->text();
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    QString shown = text.mid(line.textStart(), line.textLength()).remove(joiner);
    for (qsizetype k = 0; k + 1 < shown.size(); ++k)
      if (shown[k] == unbroken && dash(shown[k + 1])) shown[k] = QLatin1Char(' ');
    out << shown.trimmed();
  }
  return out;
}

void BalancedLines::draw(QPainter& painter, const QRectF& box, Qt::Alignment alignment) const {
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    double dx = 0;
    if (alignment & Qt::AlignHCenter) dx = (box.width() - line.naturalTextWidth()) / 2;
    if (alignment & Qt::AlignRight) dx = box.width() - line.naturalTextWidth();
    line.draw(&painter, box.topLeft() + QPointF(dx, 0));
  }
}
