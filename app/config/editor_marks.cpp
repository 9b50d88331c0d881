/*
 * Works out the config editor's extra marks. Clash spans and changed-line ranges are cached in
 * members, keyed on their inputs, and returned by reference until a call arrives with different
 * inputs. Notes and hook-mode sudo spans are built fresh on each call by static functions. Each
 * note is paired with the start of its line, found by scanning back to the nearest line
 * terminator.
 */
#include "config/editor_marks.hpp"

#include <algorithm>

namespace {

// The units after which a line ends (see Syntax::lines).
bool endsLine(QChar unit) {
  const char16_t c = unit.unicode();
  return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

const std::vector<Syntax::Span>& EditorMarks::clashed(const QString& text, int revision,
                                                      const std::vector<Syntax::Clash>& clashes) {
  // clashedRevision_ starts empty, so the first call always rebuilds. After that, a repeat call
  // with the same revision and equal clashes returns the cached vector without touching the text.
  if (clashedRevision_ == revision && clashedBy_ == clashes) return clashed_;
  clashed_.clear();
  // In hook mode the cache stays empty, but it is still keyed below, so repeat calls return at
  // once.
  if (!hook_) {
    for (const Syntax::Clash& clash : clashes) {
      if (auto line = Syntax::clashLine(text, clash.range)) clashed_.push_back({*line, Syntax::Ink::clash(clash.note)});
    }
  }
  clashedRevision_ = revision;
  clashedBy_ = clashes;
  return clashed_;
}

std::vector<EditorMarks::Note> EditorMarks::notes(QStringView text, const std::vector<Syntax::Span>& spans) {
  std::vector<Note> out;
  for (const Syntax::Span& span : spans) {
    auto note = span.ink.note();
    if (!note) continue;
    // The line holding the span starts after the last terminator before it;
    // looking back along that one line costs its length, not the text's.
    int start = std::clamp(span.range.location, 0, int(text.size()));
    while (start > 0 && !endsLine(text[start - 1])) --start;
    out.push_back({span.range, *note, start});
  }
  return out;
}

const std::vector<Syntax::Range>& EditorMarks::changedLines(const QString& text, int revision, const QString& disk,
                                                            int diskRevision) {
  const std::pair<int, int> key{revision, diskRevision};
  // changedKey_ is empty before the first call, so that call always runs the diff.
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
    // Only the body is searched, and case matters, so "SUDO" or a terminator is never marked.
    if (text.mid(line.body.location, line.body.length).contains(u"sudo", Qt::CaseSensitive)) {
      out.push_back({line.body, Syntax::Ink::sudo()});
    }
  }
  return out;
}
