#pragma once
// How the config editor colours its text: the style of each ink, and the
// marked spans flattened into runs that cover the text with no overlaps,
// a later span winning over an earlier one where they meet.

#include "config/syntax.hpp"
#include "visual/theme.hpp"

#include <QColor>
#include <QStringView>

#include <optional>
#include <vector>

struct InkStyle {
  QColor foreground;
  // The bold face of section headers.
  bool heading = false;
  bool struck = false;
  bool operator==(const InkStyle&) const = default;
};

// The inks of the editor's text, each made to read on every ground the
// words stand on (at least 4.5:1, WCAG 2's measure for body text): the
// scheme's tokens and the tunnel's colour darkened or lightened as far as
// that takes, their hues kept. Each ink is one opaque colour whatever the
// ground, so the editor need not colour its text again as its host's
// ground changes.
struct EditorPalette {
  // The tunnel's colour: the interface header.
  QColor tint;
  QColor warning;
  // Plain text, values and comments.
  QColor label;
  QColor secondary;
  QColor tertiary;
  std::vector<QColor> tunnels;
  // The notes over marked lines: the warning colour, a little faded.
  QColor note;
  // The selection's fill, and the colour of the words on it: selected
  // words take this one colour, whatever their ink.
  QColor selection;
  QColor selected;

  // `grounds`: every opaque colour the words may stand on (none: the
  // scheme's card over its window ground).
  static EditorPalette of(ColorScheme scheme, const QColor& tint, const std::vector<QColor>& grounds = {});

  // Foreground and face for an ink; strike-through comes from the ink.
  InkStyle style(const Syntax::Ink& ink) const;
};

struct PaintRun {
  Syntax::Range range;
  InkStyle style;
  bool operator==(const PaintRun&) const = default;
};

// Runs over the whole text, in order, starting from the label colour.
// Spans of length 0 or reaching past the end are skipped. Colour and face
// of a later span replace the earlier ones; strike-through only adds.
std::vector<PaintRun> paintRuns(int textLength, const std::vector<Syntax::Span>& spans, const EditorPalette& palette);

// Whether a block of `length` units with these spans (counted from its
// start) gets the gap for a note above it: one of them is marked and lies
// within the block.
bool opensGap(int length, const std::vector<Syntax::Span>& spans);
