#pragma once
// Labels that fit their text to the width they are given rather than
// cutting it mid-letter: one that keeps to a single line and ends in "…"
// when the text is longer, and one that wraps onto as many lines as it
// needs, breaking inside a word only when the word is wider than a line.

#include <QLabel>
#include <QString>

class QTextLayout;

// Lays `layout`'s text out in lines `width` wide, breaking inside a word
// only when the word is wider than the line; returns the height taken.
double wrapLines(QTextLayout& layout, double width);

// One line; when the text does not fit, as much as fits followed by "…"
// (U+2026). text() is what shows; fullText() what was given, which is also
// the tooltip while shortened.
class OneLineLabel : public QLabel {
  Q_OBJECT
 public:
  explicit OneLineLabel(QWidget* parent = nullptr);
  void setFullText(const QString& text);
  const QString& fullText() const { return full; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fit();
  QString full;
};

// Plain text wrapped to the label's width: at word boundaries, and inside a
// word only when the word alone is wider than the line.
class WrappedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit WrappedLabel(QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
