/*
 * Counts grapheme clusters with QTextBoundaryFinder, so an accented letter or an emoji counts as
 * one and is never split. A text over 12 clusters keeps five at each end around an ellipsis.
 */
#include "elide.hpp"

#include <QTextBoundaryFinder>

#include <vector>

namespace Elide {

namespace {

constexpr qsizetype kept = 5;
constexpr qsizetype longest = 12;

// Offsets where each grapheme cluster starts, plus the text's length last.
std::vector<qsizetype> clusterStarts(const QString& text) {
  std::vector<qsizetype> starts;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype at = finder.position(); at >= 0; at = finder.toNextBoundary()) starts.push_back(at);
  // Closes the list with the text's length so starts[i+1] always ends cluster i.
  if (starts.empty() || starts.back() != text.size()) starts.push_back(text.size());
  return starts;
}

}  // namespace

QString id(const QString& text) {
  const auto starts = clusterStarts(text);
  const auto clusters = static_cast<qsizetype>(starts.size()) - 1;
  if (clusters <= longest) return text;
  // With 20 clusters, starts has 21 entries: the head ends at starts[5] and the tail begins at
  // starts[15], keeping clusters 15 to 19.
  const qsizetype headEnd = starts[kept];
  const qsizetype tailStart = starts[starts.size() - 1 - kept];
  return text.left(headEnd) + QChar(0x2026) + text.mid(tailStart);
}

}  // namespace Elide
