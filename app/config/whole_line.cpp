/*
 * Finds line ranges with Syntax::lines and returns whole-line copy, cut and paste as values or
 * Edit records, leaving the text itself unchanged.
 */
#include "config/whole_line.hpp"

namespace WholeLine {

namespace {

bool endsLine(QChar c) {
  const char16_t u = c.unicode();
  // The line ends recognised are line feed, carriage return, U+0085, U+2028 and U+2029.
  return u == u'\n' || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The line whose range holds `position`; at the very end, the last line
// when it has no terminator, else an empty range there.
Syntax::Range lineAt(QStringView text, const std::vector<Syntax::Line>& lines, int position) {
  for (const Syntax::Line& line : lines) {
    if (position >= line.range.location && position < line.range.end()) return line.range;
  }
  // At the text's very end, the last line owns the position only if it has no terminator. For
  // "a\nb" at 3 the result is b's range. For "a\n" at 2 it is {2,0}.
  if (!lines.empty() && lines.back().range.end() == position && lines.back().body.end() == position &&
      !endsLine(text[position - 1])) {
    return lines.back().range;
  }
  return {int(text.size()), 0};
}

}  // namespace

Syntax::Range lineRange(QStringView text, Syntax::Range selection) {
  const std::vector<Syntax::Line> lines = Syntax::lines(text);
  const Syntax::Range first = lineAt(text, lines, selection.location);
  if (selection.length == 0) return first;
  // Using end() - 1 means a selection that ends exactly at a line's start does not pull in that
  // line. Selecting "a\n" in "a\nb" gives {0,2}.
  const Syntax::Range last = lineAt(text, lines, selection.end() - 1);
  return {first.location, last.end() - first.location};
}

std::optional<QString> copied(QStringView text, int caret) {
  const Syntax::Range range = lineRange(text, {caret, 0});
  if (range.length == 0) return std::nullopt;
  return text.mid(range.location, range.length).toString();
}

std::optional<Edit> cut(QStringView text, int caret) {
  const Syntax::Range range = lineRange(text, {caret, 0});
  if (range.length == 0) return std::nullopt;
  return Edit{range, {}, range.location};
}

Edit paste(QStringView text, Syntax::Range selection, const QString& line) {
  QString with = line;
  if (!with.endsWith(u'\n')) with += u'\n';
  // The insert has zero length at the line's start, so the selected text stays in place.
  const int at = lineRange(text, {selection.location, 0}).location;
  // For example, the line "x" pasted at 4 becomes "x\n", and the caret goes to 6.
  return {{at, 0}, with, at + int(with.size())};
}

}  // namespace WholeLine
