#pragma once
// What the config editor paints, notes and marks on its rail, worked out
// from Syntax and kept until its inputs change: the marked spans per (text
// revision, clashes) and the changed lines per (text revision, disk
// revision), so scrolling and redraws recompute nothing.

#include "config/syntax.hpp"

#include <QString>

#include <optional>
#include <vector>

class EditorMarks {
 public:
  struct Note {
    Syntax::Range range;
    QString text;
    // Where the line holding the span starts; the note sits above it.
    int lineStart = 0;
    bool operator==(const Note&) const = default;
  };

  // Hook mode is fixed for the editor's life.
  explicit EditorMarks(bool hook) : hook_(hook) {}

  // In hook mode, a sudo span over the body of every line whose body holds
  // "sudo"; otherwise Syntax::marked of the text and the clashes.
  const std::vector<Syntax::Span>& marked(const QString& text, int revision, const std::vector<Syntax::Clash>& clashes);

  // One note per marked span whose ink has one, in span order.
  const std::vector<Note>& notes(const QString& text, int revision, const std::vector<Syntax::Clash>& clashes);

  // The full ranges (terminators included) of the editor's lines whose
  // numbers the diff against `disk` reports, in line order.
  const std::vector<Syntax::Range>& changedLines(const QString& text, int revision, const QString& disk, int diskRevision);

  // The hook-mode spans of a text.
  static std::vector<Syntax::Span> hookMarked(QStringView text);

 private:
  bool hook_;
  std::optional<int> markedRevision_;
  std::vector<Syntax::Clash> markedClashes_;
  std::vector<Syntax::Span> marked_;
  std::vector<Note> notes_;
  std::optional<std::pair<int, int>> changedKey_;
  std::vector<Syntax::Range> changed_;
};
