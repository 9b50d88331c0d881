#pragma once
// Labels that fit their text to the width they are given rather than
// cutting it mid-letter: one that keeps to a single line and ends in "…"
// when the text is longer, and one that wraps onto as many lines as it
// needs, breaking inside a word only when the word is wider than a line.

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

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
// word only when the word alone is wider than the line, or, for a name,
// ending such a word in "…" instead. Balanced, it lays the text on balanced
// lines (BalancedLines: a title, a tagline, a note or a paragraph ends in a
// line as full as the others, and a hyphenated word stays whole), each line
// placed as the label's alignment says. text() stays what was given.
class WrappedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit WrappedLabel(QWidget* parent = nullptr);
  // Made balanced: `text` in `font`, aligned as given.
  static WrappedLabel* balanced(const QString& text, const QFont& font, Qt::Alignment alignment, QWidget* parent);
  void setBalanced(bool balanced);
  // A word wider than a line ends in "…" rather than breaking.
  void setShortensLongWords(bool shortens);
  // The text as it shows at the label's width now.
  QString shownText() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString shownAt(double room) const;
  // What a height or a width was worked out from: laying the text out is
  // what a long list's layout pays for over and over, each card's labels
  // asked again at the same width whenever the column moves them.
  struct Measure {
    QString text;
    QFont font;
    QMargins margins;
    bool balanced = false;
    bool shortens = false;
    bool operator==(const Measure&) const = default;
  };
  Measure measure() const;
  bool isBalanced = false;
  bool shortensLongWords = false;
  // The last few heights at a width, and the one-line width, with what each
  // was worked out from.
  struct Tall {
    Measure from;
    int width = 0;
    int height = 0;
  };
  mutable std::array<std::optional<Tall>, 2> talls;
  mutable std::size_t nextTall = 0;
  mutable std::optional<std::pair<Measure, int>> wide;
};
