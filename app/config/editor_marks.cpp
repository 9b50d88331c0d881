#include "config/editor_marks.hpp"

#include <algorithm>

const std::vector<Syntax::Span>& EditorMarks::marked(const QString& text, int revision,
                                                      const std::vector<Syntax::Clash>& clashes) {
  // Hook mode ignores clashes, so they do not key its results.
  if (markedRevision_ == revision && (hook_ || markedClashes_ == clashes)) return marked_;
  marked_ = hook_ ? hookMarked(text) : Syntax::marked(text, clashes);
  markedRevision_ = revision;
  markedClashes_ = clashes;
  notes_.clear();
  const std::vector<Syntax::Line> lines = Syntax::lines(text);
  for (const Syntax::Span& span : marked_) {
    auto note = span.ink.note();
    if (!note) continue;
    const auto line = std::upper_bound(lines.begin(), lines.end(), span.range.location,
                                       [](int at, const Syntax::Line& l) { return at < l.range.end(); });
    notes_.push_back({span.range, *note, line == lines.end() ? int(text.size()) : line->range.location});
  }
  return marked_;
}

const std::vector<EditorMarks::Note>& EditorMarks::notes(const QString& text, int revision,
                                                         const std::vector<Syntax::Clash>& clashes) {
  marked(text, revision, clashes);
  return notes_;
}

const std::vector<Syntax::Range>& EditorMarks::changedLines(const QString& text, int revision, const QString& disk,
                                                            int diskRevision) {
  const std::pair<int, int> key{revision, diskRevision};
  if (changedKey_ == key) return changed_;
  changed_.clear();
  const std::vector<int> numbers = Syntax::changedLines(text, disk);
  if (!numbers.empty()) {
    const std::vector<Syntax::Line> lines = Syntax::lines(text);
    for (int number : numbers) {
      if (std::size_t(number) < lines.size()) changed_.push_back(lines[std::size_t(number)].range);
    }
  }
  changedKey_ = key;
  return changed_;
}

std::vector<Syntax::Span> EditorMarks::hookMarked(QStringView text) {
  std::vector<Syntax::Span> out;
  for (const Syntax::Line& line : Syntax::lines(text)) {
    if (text.mid(line.body.location, line.body.length).contains(u"sudo", Qt::CaseSensitive)) {
      out.push_back({line.body, Syntax::Ink::sudo()});
    }
  }
  return out;
}
