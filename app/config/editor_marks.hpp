#pragma once
// What the config editor notes and marks on its rail beyond the spans of
// its lines (see block_inks.hpp): the clash spans per (text revision,
// clashes) and the changed lines per (text revision, disk revision), kept
// until their inputs change, so scrolling and redraws recompute nothing.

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

  // One clash span per clash whose line Syntax::clashLine finds, in the
  // order of `clashes`; none in hook mode.
  const std::vector<Syntax::Span>& clashed(const QString& text, int revision,
                                           const std::vector<Syntax::Clash>& clashes);

  // The full ranges (terminators included) of the editor's lines whose
  // numbers the diff against `disk` reports, in line order.
  const std::vector<Syntax::Range>& changedLines(const QString& text, int revision, const QString& disk,
                                                 int diskRevision);

  // One note per span of `text` whose ink has one, in span order.
  static std::vector<Note> notes(QStringView text, const std::vector<Syntax::Span>& spans);

  // The hook-mode spans of a text: a sudo span over the body of every line
  // whose body holds "sudo".
  static std::vector<Syntax::Span> hookMarked(QStringView text);

 private:
  bool hook_;
  std::optional<int> clashedRevision_;
  std::vector<Syntax::Clash> clashedBy_;
  std::vector<Syntax::Span> clashed_;
  std::optional<std::pair<int, int>> changedKey_;
  std::vector<Syntax::Range> changed_;
};
