#pragma once
// Whole-line copy, cut and paste of the config editor, on the editor's
// exact text. With nothing selected, copy and cut take the caret's whole
// line with its terminator; a line pasted back goes above the caret's line.

#include "config/syntax.hpp"

#include <QString>
#include <QStringView>

#include <optional>

namespace WholeLine {

// An edit of the text: replace `range` with `with`, then put the caret at
// `caret`.
struct Edit {
  Syntax::Range range;
  QString with;
  int caret = 0;
  bool operator==(const Edit&) const = default;
};

// The lines holding `selection`, terminators included: from the start of
// the line holding its start to the end of the line holding its last unit.
// Empty at the end of a text that is empty or ends in a line break.
Syntax::Range lineRange(QStringView text, Syntax::Range selection);

// The caret's whole line to copy; none when its line range is empty.
std::optional<QString> copied(QStringView text, int caret);

// Removes the caret's whole line, leaving the caret at its start; none when
// its line range is empty.
std::optional<Edit> cut(QStringView text, int caret);

// Puts `line`, with a line feed added when it has none at its end, at the
// start of the line where `selection` begins, leaving the selected text in
// place and the caret just after the insert.
Edit paste(QStringView text, Syntax::Range selection, const QString& line);

}  // namespace WholeLine
