#pragma once
// Wrapped text on balanced lines: laid out at the narrowest width that
// takes no more lines than the room does, so a paragraph or a title ends
// in a line as full as the others rather than in one word under full
// lines. A hyphenated word ("qr-code") is never broken at its hyphen, nor
// does a line open with a dash.
// Every text of the app that wraps onto a few lines is laid out here.

#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <memory>

class QPainter;
class QRectF;

class BalancedLines {
 public:
  // `text` in `font`, wrapped within `room` (at word boundaries, inside a
  // word only when the word alone is wider than the room). No room (0 or
  // less) lays out no line at all.
  BalancedLines(const QString& text, const QFont& font, double room);

  // `text` with a word joiner after each hyphen that joins two letters, and
  // a no-break space for the space before a dash, so no line breaks there.
  static QString kept(const QString& text);
  // Lays `layout` out in lines `width` wide, breaking inside a word only
  // when the word is wider than the line; returns the height taken. A
  // width of 0 or less lays out no line and takes no height.
  static double wrap(QTextLayout& layout, double width);
  // `text` with each word wider than `width` in `font` cut to fit and
  // ended in "…", where a name reads better than broken mid-word.
  static QString shortened(const QString& text, const QFont& font, double width);

  // The width the lines are laid out at: the room's when the text takes
  // one line, else the narrowest that takes no more lines than the room.
  double width() const { return laidWidth; }
  double height() const { return laidHeight; }
  // Each line's words, as shown.
  QStringList lines() const;

  // Draws the lines from the top of `box`, each placed across the box as
  // `alignment` says (left unless centred or right).
  void draw(QPainter& painter, const QRectF& box, Qt::Alignment alignment) const;

 private:
  QFont font;
  std::unique_ptr<QTextLayout> layout;
  double laidWidth = 0;
  double laidHeight = 0;
};
